#pragma once

#include <QString>

// The built-in German texts of the system, by number.
namespace Translate {

// The German text of a number, "" for a number that has none.
QString DefaultText(qint16 number);

} // namespace Translate
