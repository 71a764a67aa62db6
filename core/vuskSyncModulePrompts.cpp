/*
 * Passes two questions to the current SyncDialogs and returns the answers as plain strings.
 */
#include "core/vuskSyncModulePrompts.h"

#include "base/StdModulText.h"
#include "core/SyncDialogs.h"

namespace vuskSyncModule {

QString AskKey()
{
    constexpr qsizetype KeyLength = 16;
    SyncKeyFields dialog;
    SyncDialogs::Current().ShowKey(dialog);
    QString key = dialog.Tag == QLatin1String("*") ? StdModul::TrimBlanks(dialog.T_Key) : QString();
    // An empty key stays empty: padding it would turn a cancelled prompt into a key of 16 blanks.
    if (!key.isEmpty())
        key = key.leftJustified(KeyLength, QLatin1Char(' '), true);
    return key;
}

QString SelectPath(QObject* owner, const QString& caption, const QString& startPath)
{
    return SyncDialogs::Current().SelectPath(owner, caption, startPath, QString());
}

} // namespace vuskSyncModule
