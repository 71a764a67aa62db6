// The advisor hints: a caption and a text at the right edge, each hint switched off for good by the user's
// choice, kept in the registry and in the ini file.
#include "app/SyncControl.h"

#include "app/SyncAdvisorPanel.h"
#include "base/StdModulText.h"
#include "controls/vuskButton.h"
#include "core/vuskSyncModulePrint.h"
#include "core/vuskSyncModuleSettings.h"

namespace {

const QString Key = QStringLiteral("Ratgeber");

// [Global] "Ratgeber" as a bit mask: its leading decimal digits, 0 without any.
qint64 hiddenMask()
{
    const QString value = vuskSyncModule::GetIniValue(QStringLiteral("Global"), Key, QString());
    qsizetype digits = 0;
    while (digits < value.size() && value.at(digits).isDigit())
        ++digits;
    return value.left(digits).toLongLong();
}

} // namespace

void SyncControl::Ratgeber(const QString& cap, const QString& txt, qint16 nr, QWidget* /*frm*/)
{
    if (vuskSyncModule::GetSetting(Key, QString(), QString()) == QLatin1String("0"))
        return;
    if (vuskSyncModule::GetIniValue(QStringLiteral("Global"), Key, QString()) == QLatin1String("-"))
        return;
    if (vuskSyncModule::GetSetting(Key, QStringLiteral("Msg") + QString::number(nr), QString()) == QLatin1String("0"))
        return;
    if (nr >= 1 && nr <= 62 && (hiddenMask() & (qint64(1) << (nr - 1))) != 0)
        return;
    PicRatgeber->show();
    m_advisorTag = QStringLiteral("Msg") + QString::number(nr);
    Layout();
    vuskSyncModule::PrintTitledText(*PicRatgeber, cap, txt, 600, 300, 100, 900);
}

void SyncControl::AdvisorHideThis()
{
    HideAdvisor();
    vuskSyncModule::SaveSetting(Key, m_advisorTag, QStringLiteral("0"));
    const int nr = m_advisorTag.mid(3).toInt();
    qint64 mask = hiddenMask();
    if (nr >= 1 && nr <= 62)
        mask |= qint64(1) << (nr - 1);
    vuskSyncModule::SetIniValue(QStringLiteral("Global"), Key, QString::number(mask));
}

void SyncControl::AdvisorHideAll()
{
    HideAdvisor();
    vuskSyncModule::SaveSetting(Key, QString(), QStringLiteral("0"));
    vuskSyncModule::SetIniValue(QStringLiteral("Global"), Key, QStringLiteral("-"));
}
