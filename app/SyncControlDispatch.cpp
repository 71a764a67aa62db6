// The dispatcher: every command of the bars, the keys and the command line, decided by the command and the
// view state; and the commands of a document folder.
#include "app/SyncControl.h"

#include "app/SyncModuleExe.h"
#include "base/Prompter.h"
#include "base/StdDialoge.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskMenuBar.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSaveFile>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

QString filterAllFiles()
{
    return T(3238) + QStringLiteral("|*.*");
}

// The record ID of a document-folder row: its tag is the record's type, ":" and the ID.
QString recordId(const SheetRow& row)
{
    QString tag = row->Tag;
    StdModul::GetToken(tag, QStringLiteral(":"));
    return tag;
}

} // namespace

QString SyncControl::CellText(const QString& text, int col)
{
    if (col <= 0)
        return text;
    return text.section(QLatin1Char('\t'), col - 1, col - 1);
}

void SyncControl::DoCommand(const QString& command, int shift, int x, int y)
{
    m_lastCommand = command;
    const bool cancel = command == T(2007);
    // Every command but "Abbrechen" ends the logging of the view before it; a view that logs opens the
    // log again. "Abbrechen" leaves the log of the running command open.
    if (!cancel)
        StdLog::OpenLog(QString(), 0);

    SyncDocument& doc = Sync->Settings;
    const auto is = [&](qint16 number) { return command == T(number); };

    if (is(3013)) {
        NewFolder();
    } else if (is(3316)) {
        if (doc.typ == QLatin1String("directsync")) {
            m_viewState = 12;
            ShowFileList();
            SetCommandBar(-1);
        } else {
            ShowPopup(PopupMenu(QStringLiteral("menu_cfg")), x, y);
        }
    } else if (is(3030)) {
        if (m_viewState != 12)
            m_viewState = 11;
        ShowFileList();
        SetCommandBar(-1);
    } else if (is(3239) || is(2032)) {
        QString name;
        AddConfigItem(is(3239) ? QStringLiteral("Path") : QStringLiteral("File"), name, true);
    } else if (is(3114)) {
        ShowIndexList();
        RefreshMenuBar();
    } else if (is(3200) || is(3198)) {
        const QString extra =
            shift != 0 || flags().contains(QStringLiteral("noscanpreview")) ? QString() : QStringLiteral("scanadd");
        RunConfiguration(false, extra);
    } else if (is(3100) || is(3041) || is(3170)) {
        const QString extra =
            shift != 0 || flags().contains(QStringLiteral("noscanaction")) ? QString() : QStringLiteral("scanadd");
        RunConfiguration(true, extra);
        SyncModuleExe::RestartForUpdate();
    } else if (is(3160)) {
        const SheetRow row = vuskSheet1->Selected();
        if (!row)
            return;
        m_viewState = 32;
        SetCommandBar(-1);
        m_selectedVersion = row->Tag;
        BrowseSet(3165, false);
    } else if (is(2024)) {
        m_restoreMenuTag = QStringLiteral("1");
        ShowPopup(PopupMenu(QStringLiteral("menu_restore")), x, y);
        vuskMenuBar1->Refresh();
    } else if (is(3115)) {
        StdModul::SetReadyCursor(false);
        ExpandTickedFolders();
        QString files;
        for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
            const SheetRow row = vuskSheet1->ListItems(i);
            if (row->Icon() == QLatin1String("file") && row->CheckState == 2)
                files += BackupRowPath(i) + QLatin1Char('\n');
        }
        m_viewState = 34;
        SetView(QStringLiteral("Folder"), 1, 260);
        LogRunHeader(T(3164));
        Sync->BrowseFileVersions(files);
        SetCommandBar(-1);
        StdModul::SetReadyCursor(true);
    } else if (is(3040)) {
        const SheetRow row = vuskSheet1->Selected();
        if (!row)
            return;
        m_viewState = 32;
        m_selectedVersion = row->Tag;
        BrowseSet(3163, true);
    } else if (is(3161)) {
        if (m_viewState == 31) {
            m_restoreMenuTag = QStringLiteral("2");
            ShowPopup(PopupMenu(QStringLiteral("menu_restore")), x, y);
        } else if (m_viewState == 33) {
            SetView(QStringLiteral("Action"), 0, 100);
            LogRunHeader(T(3161));
            Sync->Restore(m_selectedVersion, QStringLiteral("readonly"), m_restoreTarget);
            m_viewState = 35;
            SetCommandBar(-1);
        }
    } else if (is(2030)) {
        CommandBack();
    } else if (is(3099)) {
        m_progressFilesTotal = 0;
        RunConfiguration(true, QString());
        SyncModuleExe::RestartForUpdate();
    } else if (is(2023)) {
        if (SourceCount() > 0)
            ShowPopup(menu_sourcex, x, y);
        else
            Prompter::MsgBox(T(3102) + QLatin1Char('.'), Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(2023));
    } else if (is(2038)) {
        MenuEntry(QStringLiteral("menu_protocollevel"))->setChecked(RegistryLogLevel == 3);
        ShowPopup(PopupMenu(QStringLiteral("menu_helpmenu")), x, y, true);
    } else if (is(3076)) {
        ShowPopup(PopupMenu(QStringLiteral("menu_options")), x, y, true);
    } else if (is(3183)) {
        UploadRecord();
    } else if (is(3074)) {
        DownloadRecords();
    } else if (is(2017)) {
        CommandDelete(x, y);
    } else if (is(3016)) {
        if (!doc.Name.isEmpty()) {
            const SheetRow row = vuskSheet1->Selected();
            if (!row)
                return;
            QString file;
            QString id = recordId(row);
            Sync->Brannock(QStringLiteral("open"), file, id);
        } else {
            MenuEntry(QStringLiteral("menu_open_selected"))->setEnabled(vuskSheet1->SelectedIndex() > 0);
            ShowPopup(PopupMenu(QStringLiteral("popup_open")), x, y);
        }
    } else if (is(3043)) {
        EditRecord();
    } else if (is(3169)) {
        SaveRecord();
    } else if (command == T(3013) + QStringLiteral("...")) {
        NewFolder();
    } else if (command == T(2035) + QStringLiteral("...")) {
        OpenConfigurationFile();
    } else if (command.isEmpty()) {
        // Nothing: the log is off now.
    } else if (cancel) {
        if (m_cancelState == 1) {
            Sync->setCancel(true);
            vuskMenuBar1->Refresh();
            // The step under way stops within a block; until then the area says so.
            DrawProgress();
        }
    } else if (command == T(2039) + QStringLiteral("...")) {
        SaveLog();
    } else if (is(3246)) {
        ShowPopup(PopupMenu(QStringLiteral("menu_filter")), x, y);
    } else if (is(2013)) {
        EditProperties();
        if (!doc.flags.contains(QStringLiteral("noadmin"))) {
            SetNavigationBar(1, false, 2);
            ShowConfigurationPage();
        } else {
            SetNavigationBar(1, false, 0);
            DoCommand(QStringLiteral("*sync"), 0, 0, 0);
        }
    } else if (is(2003)) {
        ShowSchedulerMenu(x, y);
    } else if (is(3342)) {
        const QString& folder = doc.SyncFolder;
        // A folder of the file system: a network share, a drive path, a relative or (here) an absolute path.
        const bool local = folder.startsWith(QStringLiteral("\\\\")) || folder.mid(1, 2) == QLatin1String(":\\") ||
                           folder.startsWith(QStringLiteral("..")) || folder.startsWith(QLatin1Char('/'));
        MenuEntry(QStringLiteral("menu_crosscheck"))->setEnabled(local && !doc.flags.contains(QStringLiteral("path")));
        ShowPopup(PopupMenu(QStringLiteral("menu_extras")), x, y);
    } else if (command == QLatin1String("*restore")) {
        SelectNavigationItem(QStringLiteral("undo,download"));
        SetView(QString(), 0, 0);
        SetCommandBar(2);
        if (ViewGroup(m_viewState) == 10)
            Sync->RemoveIndex(doc);
        m_viewState = 31;
        StdModul::SetReadyCursor(false);
        SetCommandBar(-1);
        ShowBackupSets();
        SetCommandBar(-1);
        StdModul::SetReadyCursor(true);
        if (doc.IsSync() || doc.IsBackup())
            Ratgeber(T(3265), T(3266), 5, this);
    } else if (command == QLatin1String("*restorefile")) {
        ShowFileVersionsOfSwitch();
    } else if (command == QLatin1String("*sync")) {
        ShowSyncOverview();
    } else if (command == QLatin1String("*properties")) {
        if (doc.IsSync() || doc.IsBackup()) {
            Sync->RemoveIndex(doc);
            m_viewState = 10;
            SetCommandBar(-1);
            SetView(QString(), 0, 0);
            ShowConfigurationPage();
        } else {
            // A document folder or a program update has no page: its header opens in the wizard, and the
            // window shows what the wizard left.
            EditProperties();
            RefreshSyncControl();
        }
    } else if (command == QLatin1String("Keywd")) {
        EditKeywords();
    } else {
        // A navigation caption: "#" and the caption after an item's first "#".
        const int count = vuskMenuBar2->Count();
        for (int n = 1; n <= count; ++n) {
            QString entry = vuskMenuBar2->GetItem(n);
            const QString caption = entry.contains(QLatin1Char('#')) ? entry.section(QLatin1Char('#'), 1) : entry;
            if (QLatin1Char('#') + caption == command) {
                vuskMenuBar2->setSelected(n);
                OnNavigationBarClick(n);
                return;
            }
        }
        ReportUnknownCommand(command);
    }
}

void SyncControl::ReportUnknownCommand(const QString& command)
{
    Prompter::MsgBox(T(4039) + QStringLiteral(":\n\n") + command, Prompter::Buttons::Ok, Prompter::Icon::None);
}

void SyncControl::ShowSyncOverview()
{
    if (ViewGroup(m_viewState) == 10)
        Sync->RemoveIndex(Sync->Settings);
    m_viewState = 0;
    SetView(QString(), 0, 0);
    RefreshMenuBar();
    const SyncDocument& doc = Sync->Settings;
    if (doc.IsSync())
        Ratgeber(T(3254), T(3262), 3, this);
    else if (doc.IsBackup())
        Ratgeber(T(3263), T(3264), 4, this);
    ShowOverview();
}

void SyncControl::CommandBack()
{
    switch (m_viewState) {
    case 0:
        Sync->RemoveIndex(Sync->Settings);
        RefreshSyncControl();
        break;
    case 1:
        RefreshSyncControl();
        RunConfiguration(m_lastRunMode, QString());
        break;
    case 11:
    case 12:
        m_viewState = 10;
        ShowConfigurationPage();
        SetCommandBar(-1);
        break;
    case 32:
    case 33:
    case 35:
        StdModul::SetReadyCursor(false);
        SetView(QStringLiteral("Restore"), 2, 100);
        m_viewState = 31;
        SetCommandBar(-1);
        ShowBackupSets();
        SetCommandBar(-1);
        StdModul::SetReadyCursor(true);
        break;
    case 34:
        m_viewState = 32;
        BrowseSet(2024, true);
        break;
    default:
        break;
    }
}

void SyncControl::BrowseSet(qint16 textNumber, bool withBar)
{
    SetView(QStringLiteral("Folder"), 2, 260);
    LogRunHeader(T(textNumber));
    vuskSheet1->setRedraw(false);
    Sync->BrowseVersion(m_selectedVersion);
    vuskSheet1->setRedraw(true);
    if (withBar)
        SetCommandBar(-1);
}

void SyncControl::ShowFileVersionsOfSwitch()
{
    SelectNavigationItem(QStringLiteral("undo,download"));
    SetView(QString(), 0, 0);
    SetCommandBar(2);
    StdModul::SetReadyCursor(false);
    m_viewState = 36;
    SetView(QStringLiteral("Folder"), 1, 260);
    LogRunHeader(T(3164));
    Sync->BrowseFileVersions(Sync->Settings.CompactFile(StdParameter::GetParameter(QStringLiteral("restorefile"))));
    SetCommandBar(-1);
    StdModul::SetReadyCursor(true);
}

void SyncControl::CommandDelete(int x, int y)
{
    const SyncDocument& doc = Sync->Settings;
    if (m_viewState == 2) {
        const bool exists = StdModul::FileExists(doc.LogFile());
        for (const char* name : {"menu_protocol_deleteall", "menu_protocol_deletedate", "menu_protocol_deletelevel"})
            MenuEntry(QString::fromLatin1(name))->setEnabled(exists);
        ShowPopup(PopupMenu(QStringLiteral("menu_protocol")), x, y);
    } else if (ViewGroup(m_viewState) == 30) {
        const SheetRow selected = vuskSheet1->Selected();
        MenuEntry(QStringLiteral("menu_restoredelselected"))
            ->setEnabled(vuskSheet1->SelectedCount() > 0 && !(selected && selected->Text() == T(3147)));
        bool expired = false;
        for (qint32 i = 1; i <= vuskSheet1->Count() && !expired; ++i)
            expired = vuskSheet1->ListItems(i)->GetSubText(3) == T(3026);
        MenuEntry(QStringLiteral("menu_restoredelexpired"))->setEnabled(expired);
        ShowPopup(PopupMenu(QStringLiteral("menu_restoredel")), x, y);
    } else if (doc.IsFolder()) {
        if (Prompter::MsgBox(T(3203), Prompter::Buttons::YesNo, Prompter::Icon::Question, T(3006)) !=
            Prompter::Answer::Yes)
            return;
        QString ids;
        for (qint32 i = 1; i <= vuskSheet1->Count(); ++i) {
            const SheetRow row = vuskSheet1->ListItems(i);
            if (row->Selected)
                ids += recordId(row) + QLatin1Char('\n');
        }
        QString file;
        Sync->Brannock(QStringLiteral("delete"), file, ids);
        RunConfiguration(true, QString());
    } else {
        StdModul::SetReadyCursor(false);
        for (const char* name : {"menu_del_sync", "menu_del_nj", "menu_del_jj", "menu_del_syncall", "menu_del_allall"})
            MenuEntry(QString::fromLatin1(name))->setVisible(m_viewState == 12);
        StdModul::SetReadyCursor(true);
        ShowPopup(PopupMenu(QStringLiteral("menu_del")), x, y);
    }
}

// ---- Configuration files and the log.

void SyncControl::OpenConfigurationFile()
{
    const QString chosen = StdDialoge::OpenFileDialog(window(),
                                                      QString(),
                                                      LastConfigFolder,
                                                      QString(),
                                                      T(3012) + QStringLiteral("|*.sync|") + filterAllFiles(),
                                                      QStringLiteral("sync"));
    if (chosen.isEmpty())
        return;
    OpenFolder(LastConfigFolder + chosen, false);
}

void SyncControl::SaveLog()
{
    const QString chosen = StdDialoge::SaveFileDialog(window(),
                                                      T(3245),
                                                      LastConfigFolder,
                                                      QString(),
                                                      T(2036) + QStringLiteral("|*.log|") + filterAllFiles(),
                                                      QStringLiteral("log"));
    if (chosen.isEmpty())
        return;
    const QString target = LastConfigFolder + chosen;
    const QString log = Sync->Settings.LogFile();
    // The copy replaces the target only when it is complete: a failed one keeps what was there.
    QString failure;
    QByteArray bytes;
    if (StdModul::FileExists(log)) {
        QFile in(log);
        if (in.open(QIODevice::ReadOnly))
            bytes = in.readAll();
        if (in.error() != QFileDevice::NoError)
            failure = log + QStringLiteral(": ") + in.errorString();
    }
    if (failure.isEmpty()) {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            failure = target + QStringLiteral(": ") + out.errorString();
    }
    if (!failure.isEmpty())
        Prompter::MsgBox(
            T(9040) + QStringLiteral(":\n\n") + failure, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, T(9041));
}

// ---- Document folders.

void SyncControl::UploadRecord()
{
    QString chosen = StdDialoge::OpenFileDialog(
        window(), T(3183), m_fileDialogFolder, QString(), filterAllFiles(), QStringLiteral("txt"));
    if (chosen.isEmpty())
        return;
    QString file = StdModul::AddSeparator(m_fileDialogFolder) + chosen;
    QString id;
    Sync->Brannock(QStringLiteral("upload"), file, id);
    RunConfiguration(true, QString());
}

void SyncControl::DownloadRecords()
{
    // The rows are taken first: a download lets window messages through.
    QList<SheetRow> rows;
    for (qint32 i = 1; i <= vuskSheet1->Count(); ++i)
        if (vuskSheet1->ListItems(i)->Selected)
            rows << vuskSheet1->ListItems(i);
    for (const SheetRow& row : std::as_const(rows)) {
        const QString chosen = StdDialoge::SaveFileDialog(
            window(), T(3074), m_fileDialogFolder, CellText(row->Text(), 1), filterAllFiles(), QStringLiteral("txt"));
        if (chosen.isEmpty())
            return;
        QString file = StdModul::AddSeparator(m_fileDialogFolder) + chosen;
        QString id = recordId(row);
        Sync->Brannock(QStringLiteral("downloadunzip"), file, id);
    }
}

void SyncControl::EditRecord()
{
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    m_viewState = 1;
    SetCommandBar(-1);
    Text1->setPlainText(QString());
    Text1->setVisible(true);
    vuskSheet1->setVisible(false);
    QString tag = row->Tag;
    const QString type = StdModul::GetToken(tag, QStringLiteral(":"));
    QString id = tag;
    const QString temp = vuskSyncModule::NewTempFile(
        type == QLatin1String("file") ? StdModul::FileName(CellText(row->Text(), 1)) : QString(), QString());
    m_text1Tag = type + QLatin1Char('|') + temp + QLatin1Char('|') + id;
    QString text;
    Sync->Brannock(QStringLiteral("downloadtxt"), text, id);
    RunConfiguration(true, QString());
    Text1->setPlainText(text);
}

void SyncControl::SaveRecord()
{
    QString tag = m_text1Tag;
    const QString type = StdModul::GetToken(tag, QStringLiteral("|"));
    QString temp = StdModul::GetToken(tag, QStringLiteral("|"));
    QString id = tag;
    QString text = Text1->toPlainText();
    if (type == QLatin1String("file")) {
        // The text goes back as it stands: no line end is added. Only a copy written whole is uploaded.
        QSaveFile out(temp);
        const QByteArray bytes = text.toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            Prompter::MsgBox(T(9040) + QStringLiteral(":\n\n") + temp + QStringLiteral(": ") + out.errorString(),
                             Prompter::Buttons::Ok,
                             Prompter::Icon::Exclamation,
                             T(9041));
            return;
        }
        Sync->Brannock(QStringLiteral("upload"), temp, id);
    } else {
        Sync->Brannock(QStringLiteral("uploadtxt"), text, id);
    }
    RunConfiguration(true, QString());
    RefreshSyncControl();
    RunConfiguration(false, QString());
}
