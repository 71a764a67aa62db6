#pragma once

#include <QString>

class QObject;

// vuskSyncModule: the prompts of the core, shown through the installed SyncDialogs.
namespace vuskSyncModule {

// Asks for the encryption key: the entered key without surrounding blanks, padded with blanks or cut to
// 16 characters; "" when cancelled or blank.
QString AskKey();

// Asks for a folder (folders only); "" when cancelled.
QString SelectPath(QObject* owner, const QString& caption, const QString& startPath);

} // namespace vuskSyncModule
