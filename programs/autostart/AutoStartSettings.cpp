// The settings page of AutoStartForm: the page "Allgemein" and the two lists "[start]" and "[shutdown]".

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdRegistry.h"
#include "base/StdTask.h"
#include "base/TextFile.h"
#include "base/ui/Twips.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "controls/vuskMenuBar.h"
#include "platform/RunnerEntry.h"
#include "platform/WindowTitles.h"
#include "programs/autostart/AutoStartForm.h"
#include "programs/autostart/AutoStartModule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString SyncKey = QStringLiteral("Software\\vusk\\Sync");
const QString NewRow = QStringLiteral("neu...");
// The values of "Shutdown" in the order of Combo1's entries.
const QStringList ShutdownChoices = {
    QString(), QStringLiteral("logoff"), QStringLiteral("shutdown"), QStringLiteral("reboot")};

// The number at the start of a text, after leading blanks; 0 when there is none.
int leadingNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    if (end < trimmed.size() && (trimmed.at(end) == u'-' || trimmed.at(end) == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed.at(end).isDigit())
        ++end;
    return trimmed.left(end).toInt();
}

} // namespace

void AutoStartForm::BuildSettingsPage()
{
    Check1 =
        new QCheckBox(QStringLiteral("Dienst beim Systemstart aktivieren (notwendig für Start+Shutdown)"), Picture1);
    Check1->setGeometry(Twips(120, 240, 5295, 255));
    // Grey is only ever set by the page; a click on it ticks the box, as on a two-state box.
    connect(Check1, &QCheckBox::stateChanged, this, [this](int state) {
        if (state != Qt::PartiallyChecked)
            Check1->setTristate(false);
    });
    Check2 = new QCheckBox(QStringLiteral("Dienst jetzt aktivieren (notwendig für Shutdown)"), Picture1);
    Check2->setGeometry(Twips(120, 600, 4335, 255));
    Label2 = new QLabel(QStringLiteral("nach Shutdown-Aktionen:"), Picture1);
    Label2->setGeometry(Twips(120, 1125, 1935, 255));
    Combo1 = new QComboBox(Picture1);
    Combo1->setGeometry(Twips(2040, 1065, 2415, 315));
    Label2->setBuddy(Combo1);
    Label3 = new QLabel(QStringLiteral("Wartezeit vor Start [Sek]:"), Picture1);
    Label3->setGeometry(Twips(120, 1605, 1935, 255));
    Text_Wait = new QLineEdit(Picture1);
    Text_Wait->setGeometry(Twips(2040, 1560, 2415, 285));
    Label3->setBuddy(Text_Wait);

    connect(vuskMenuBar1, &vuskMenuBar::Click, this, [this](int item, int, int, int) { vuskMenuBar1_Click(item); });
    for (int list = 1; list <= 2; ++list)
        connect(vuskSheet2(list), &vuskSheet::DblClick, this, [this, list](qint32 row, qint16) {
            vuskSheet2_DblClick(list, row);
        });
}

void AutoStartForm::OpenSettings()
{
    // Our own title is out of the search, so only another runner's application window is found.
    bool found = false;
    if (AutoStartModule::AppWindow) {
        AutoStartModule::AppWindow->unregister();
        found = StdTask::CloseWindowByTitle(AutoStartModule::AppTitle);
        AutoStartModule::AppWindow->registerTitle(AutoStartModule::AppTitle);
    } else {
        found = StdTask::CloseWindowByTitle(AutoStartModule::AppTitle);
    }

    Picture1->show();
    vuskMenuBar1->show();
    vuskSheet1->hide();
    vuskButton2->hide();
    vuskButton1->setCaption(QStringLiteral("Schließen"));
    vuskButton1->setDefault(true);

    const QString run = RunnerEntry::read().value_or(QString());
    const int state = RunnerEntry::names(run, AutoStartModule::AppFolder()) ? 1 : run.isEmpty() ? 0 : 2;
    Check1->setTristate(state == 2);
    Check1->setCheckState(state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    Check2->setChecked(found);

    Combo1->clear();
    Combo1->addItems({QStringLiteral("Abfrage-Fenster"),
                      QStringLiteral("Abmelden"),
                      QStringLiteral("Ausschalten"),
                      QStringLiteral("Neu starten")});
    const QString shutdown =
        StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SyncKey, QStringLiteral("Shutdown"));
    Combo1->setCurrentIndex(qMax(0, int(ShutdownChoices.indexOf(shutdown))));

    for (int list = 1; list <= 2; ++list)
        vuskSheet2(list)->Clear();
    const QString path = AutoStartModule::IniPath();
    if (StdModul::FileExists(path)) {
        Text_Wait->clear();
        QString text;
        if (!TextFile::read(path, text))
            AutoStartModule::Log(QStringLiteral("Autostart cannot read %1").arg(path));
        int section = 0; // 1 start, 2 shutdown, 0 none
        bool beforeHeaders = true;
        for (QString line : text.split(u'\n')) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            if (line.left(5).toLower() == u"wait " && section == 0 && beforeHeaders) {
                Text_Wait->setText(line.mid(5));
            } else if (line.startsWith(u'[')) {
                beforeHeaders = false;
                section = line == u"[start]" ? 1 : line == u"[shutdown]" ? 2 : 0;
            } else if (!line.isEmpty() && section > 0) {
                vuskSheet2(section)->AddItem(line, QString(), 0, false, -1, QString(), 2);
            }
        }
    }
    for (int list = 1; list <= 2; ++list)
        vuskSheet2(list)->AddItem(NewRow);

    vuskMenuBar1->setSelected(1);
    vuskMenuBar1_Click(1);
    show();
    activateWindow();
}

void AutoStartForm::vuskMenuBar1_Click(int item)
{
    Picture1->setVisible(item == 1);
    vuskSheet2(1)->setVisible(item == 2);
    vuskSheet2(2)->setVisible(item == 3);
}

void AutoStartForm::vuskSheet2_DblClick(int list, qint32 row)
{
    vuskSheet* sheet = vuskSheet2(list);
    if (row < 1 || row > sheet->Count())
        return;
    if (row == sheet->Count()) {
        const QString answer = Prompter::InputBox(QStringLiteral("Befehlszeile"), QStringLiteral("Neuer Eintrag"));
        if (!answer.isEmpty())
            sheet->AddItem(answer, QString(), 0, false, row, QString(), 2);
        return;
    }
    const SheetRow item = sheet->ListItems(row);
    const QString answer =
        Prompter::InputBox(QStringLiteral("Befehlszeile"), QStringLiteral("Bearbeiten"), item->Text());
    if (!answer.isEmpty()) {
        item->setText(answer);
        sheet->RefreshItem(row);
    }
}

bool AutoStartForm::StoreSettings()
{
    switch (Check1->checkState()) {
    case Qt::Checked:
        if (!RunnerEntry::write(AutoStartModule::AppFolder()))
            AutoStartModule::Log(QStringLiteral("Autostart cannot write its logon entry"));
        break;
    case Qt::Unchecked:
        RunnerEntry::remove();
        break;
    case Qt::PartiallyChecked:
        break;
    }
    if (Combo1->currentIndex() >= 0)
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               SyncKey,
                               QStringLiteral("Shutdown"),
                               ShutdownChoices.at(Combo1->currentIndex()));

    QStringList lines;
    if (leadingNumber(Text_Wait->text()) > 0)
        lines << QStringLiteral("Wait ") + Text_Wait->text().trimmed() << QString();
    lines << QStringLiteral("[start]");
    for (int list = 1; list <= 2; ++list) {
        if (list == 2)
            lines << QString() << QStringLiteral("[shutdown]");
        const vuskSheet* sheet = vuskSheet2(list);
        for (qint32 i = 1; i < sheet->Count(); ++i) {
            const SheetRow row = sheet->ListItems(i);
            if (row->CheckState == 2)
                lines << row->Text();
        }
    }
    // Written beside and renamed over the old file, which stays as it was when anything fails.
    const QString path = AutoStartModule::IniPath();
    if (!TextFile::write(path, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) {
        AutoStartModule::Log(QStringLiteral("Autostart cannot write %1").arg(path));
        Prompter::MsgBox(QStringLiteral("Die Datei %1 kann nicht gespeichert werden.").arg(path),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         AutoStartModule::AppTitle);
        return false;
    }

    if (Check2->isChecked())
        BecomeResident();
    else
        Unload();
    return true;
}
