#include "core/vuskSyncModulePrompts.h"

#include "core/SyncDialogs.h"

namespace vuskSyncModule {

namespace {

QString trimBlanks(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && text.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && text.at(to - 1) == QLatin1Char(' '))
        --to;
    return text.mid(from, to - from);
}

} // namespace

QString AskKey()
{
    constexpr qsizetype KeyLength = 16;
    SyncKeyFields dialog;
    SyncDialogs::Current().ShowKey(dialog);
    QString key = dialog.Tag == QLatin1String("*") ? trimBlanks(dialog.T_Key) : QString();
    if (!key.isEmpty())
        key = key.leftJustified(KeyLength, QLatin1Char(' '), true);
    return key;
}

QString SelectPath(QObject* owner, const QString& caption, const QString& startPath)
{
    return SyncDialogs::Current().SelectPath(owner, caption, startPath, QString());
}

} // namespace vuskSyncModule
