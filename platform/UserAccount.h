#pragma once

#include <QString>

// The account the program runs under, in place of the logged-on Windows user.
namespace UserAccount {

// The login name of the process's user (password database, else $USER or $LOGNAME); "" when none is known.
QString name();

} // namespace UserAccount
