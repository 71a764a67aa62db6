#include "app/SyncForm.h"
#include "app/SyncCommandLine.h"

#include "app/SyncControl.h"
#include "app/SyncModuleExe.h"
#include "app/SyncStick.h"
#include "app/SyncVersionViews.h"
#include "base/ProfileFile.h"
#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdParameter.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "base/StopSignals.h"
#include "base/VisibleText.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/StdModulWindow.h"
#include "base/ui/StdSysTray.h"
#include "controls/draw/OleColor.h"
#include "core/SyncEngine.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/CommandLine.h"
#include "platform/DriveTable.h"
#include "platform/Processes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSysInfo>

#include <cmath>
#include <cstdio>

namespace {

// The name the configuration gives a local path: below the folder of one of its folder items that item's
// name and the rest ("$Docs/sub/f.txt"), else the path itself.
QString configuredName(SyncDocument& doc, const QString& path)
{
    QString name = path;
    qsizetype longest = -1;
    for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNext(item);) {
        if (item->Key != QLatin1String("Path"))
            continue;
        const QString folder = StdModul::RemoveSeparator(doc.ExtendFile(item->FullFilename(), false));
        if (folder.size() <= longest || !folder.startsWith(QLatin1Char('/')))
            continue;
        if (path == folder || path.startsWith(folder + QLatin1Char('/'))) {
            longest = folder.size();
            name = item->FullFilename() + path.mid(folder.size());
        }
    }
    return name;
}

// A directory variable the configuration declares or uses (or one of the built-in ones).
bool knowsVariable(const SyncDocument& doc, const QString& name)
{
    for (qint32 i = 1; i <= doc.CountDir(); ++i) {
        if (doc.GetDirKey(i).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return !doc.GetDir(name).isEmpty() || doc.IsDirUsed(name);
}

} // namespace

QWidget* MainWindowHandle = nullptr;

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

bool has(const char* name)
{
    return StdParameter::HasParameter(QString::fromLatin1(name));
}

QString parameter(const char* name)
{
    return StdParameter::GetParameter(QString::fromLatin1(name));
}

QString iniValue(const char* section, const char* key, const QString& defaultValue = QString())
{
    return vuskSyncModule::GetIniValue(QString::fromLatin1(section), QString::fromLatin1(key), defaultValue);
}

// The six column layouts: control member, [Layout] key, default, fewest "," accepted (-1: not checked).
struct LayoutSetting
{
    QString SyncControl::*member;
    const char* key;
    const char* defaultValue;
    int fewest;
};

const LayoutSetting Layouts[] = {
    {&SyncControl::LayoutSync, "HeaderSync", "5200,!600R,2500,*", 3},
    {&SyncControl::LayoutFolder, "HeaderFolder", "5200,1300R,2100,!600R,!800e,!*", 5},
    {&SyncControl::LayoutAction, "HeaderAction", "*", -1},
    {&SyncControl::LayoutRestore, "HeaderRestore", "1500,2100,1100,*", 3},
    {&SyncControl::LayoutStart, "HeaderStart", "2500,1200,2500,*", -1},
    {&SyncControl::LayoutLogs, "HeaderLogs", "2700,*,800R,800R,1000R,1200R,1000R,1200R", -1},
};

const LayoutSetting& layoutOf(QString SyncControl::*member)
{
    for (const LayoutSetting& setting : Layouts) {
        if (setting.member == member)
            return setting;
    }
    return Layouts[0];
}

// The old [Global] "Proxy" leaves the ini file once the registry holds it: a proxy password is kept in
// one place only.
void removeIniProxy()
{
    // Whatever the file's line ends (an editor may have left LF alone).
    ProfileFile::DeleteKey(IniFilePath, QStringLiteral("Global"), QStringLiteral("Proxy"));
}

} // namespace

SyncForm::SyncForm(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Tandrel"));
    setGeometry(1065 / 15, 1350 / 15, 12540 / 15, 8205 / 15);
    SyncControl1 = new SyncControl(this);
    SyncControl1->setGeometry(rect());
    connect(SyncControl1, &SyncControl::NewConfiguration, this, [this] {
        SyncStartList& list = SyncControl1->StartList;
        const QString path = vuskSyncModule::CompactConfigPath(SyncControl1->Sync->Settings.filename());
        if (list.ExistDataFile(path) == 0)
            list.Add(path, 0);
    });
    connect(SyncControl1, &SyncControl::ShowOptions, this, &SyncForm::ShowOptions);
    connect(SyncControl1, &SyncControl::SetTitle, this, [this](QString& txt) { setWindowTitle(txt); });
    connect(SyncControl1, &SyncControl::ShowMessage, this, [](QString& msg) {
        // Without a display the error and warning lines of a run also go to stderr.
        if (!SyncModuleExe::HasDisplay())
            std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
    });
    // The form sees every key before the focused control.
    qApp->installEventFilter(this);
}

SyncForm::~SyncForm()
{
    qApp->removeEventFilter(this);
    if (MainWindowHandle == this)
        MainWindowHandle = nullptr;
}

int SyncForm::ResultStatus() const
{
    return SyncControl1->ResultType == 0 && !SyncControl1->CommandFailed() ? 0 : 1;
}

std::optional<int> SyncForm::FormLoad()
{
    MainWindowHandle = this;
    DialogPrompter::setMainWindow(this);
    if (TrayMode)
        StdSysTray::Install(this, QStringLiteral("Tandrel"));
    FixInstallation();
    const QString position = iniValue("Layout", "Pos");
    if (!position.isEmpty()) {
        StdModul::RestoreWindowPosition(this, position);
        // Unframed yet, the window took the stored outer size as its inner one: every start would add the
        // frame to it again.
        if (!isMaximized() && frameGeometry().size() == size())
            m_storedOuter = size();
    }
    ApplyLayouts();
    // The start list, and once the list of older versions from the ini file: the section goes only when
    // its entries were saved.
    SyncStartList& startList = SyncControl1->StartList;
    startList.Load();
    if (StdParameter::IniSectionExists(IniFilePath, QStringLiteral("SyncFiles"))) {
        if (startList.Import(StdParameter::ReadIniSection(IniFilePath, QStringLiteral("SyncFiles"))))
            StdParameter::WriteIniSection(IniFilePath, QStringLiteral("SyncFiles"), QString());
    }
    // A guest's list opens nothing outside its own place; what it leaves out is said.
    for (const QString& left : startList.LeftOut())
        std::fprintf(stderr,
                     "sync: Die Startliste nennt %s außerhalb von %s: nicht übernommen.\n",
                     QFile::encodeName(left).constData(),
                     QFile::encodeName(SyncStick::GuestPlace()).constData());
    LoadGlobalSettings();
    update();
    QPalette back = palette();
    back.setColor(QPalette::Window, OleColor(OleColors::Rgb(192, 192, 255)));
    setPalette(back);
    setAutoFillBackground(true);

    if (!((has("systray") && TrayMode) || has("minimized"))) {
        show();
        SyncControl1->setGeometry(rect());
        update();
    }
    MigrateAdvisorSettings();

    QString file = StdParameter::GetParameter(QString());
    if (file.isEmpty())
        file = startList.GetAutostart();
    if (file.isEmpty()) {
        SyncControl1->ShowStart();
        SyncControl1->Ratgeber(T(3257), T(3258), 1, this);
    } else {
        // A configuration named relative to the current folder stays the same file whatever the program
        // changes its current folder to later.
        file = QFileInfo(file).absoluteFilePath();
        const bool donogui = parameter("cmd") == QLatin1String("*restore") || has("add");
        SyncControl1->OpenFolder(file, donogui);
    }
    return CarryOutSwitches();
}

void SyncForm::FixInstallation()
{
    if (vuskSyncModule::InstallationId().isEmpty()) {
        QString id;
        const QString host = QSysInfo::machineHostName();
        if (!host.isEmpty()) {
            id = host;
            const QString folder = vuskSyncModule::DataFolder() + host;
            if (QFileInfo(folder).isDir())
                id = StdModul::FileName(StdModul::UniquePathName(folder));
        } else {
            id = StdModul::NewGuid();
        }
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("ID"), id);
    }
    const QString program = vuskSyncModule::ProgramFolder();
    // The program's folder as a directory variable of the configurations: set by a portable program in its own
    // settings, or by one nobody else can change; a stranger's copy never points the user's at its folder.
    if (SyncStick::Runs() || SyncStick::MayRegister())
        vuskSyncModule::SaveSetting(
            QStringLiteral("Path"), QStringLiteral("Tandrel"), StdModul::RemoveSeparator(program));
    // A portable program keeps the data beside itself; any other keeps them in the user's configuration
    // folder, unless the user's settings already name its own folder holding this installation's folder
    // (as earlier versions set it up).
    const QString named = vuskSyncModule::GetSetting(QString(), QStringLiteral("Path"), QString());
    QString dataFolder = program;
    if (!SyncStick::Runs() &&
        !(StdModul::AddSeparator(named) == program && QFileInfo(program + vuskSyncModule::InstallationId()).isDir()))
        dataFolder = StdRegistry::AppDataFolder() + QStringLiteral("Tandrel/");
    vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), dataFolder);
}

void SyncForm::ApplyLayouts()
{
    for (const LayoutSetting& setting : Layouts)
        SyncControl1->*setting.member = iniValue("Layout", setting.key, QString::fromLatin1(setting.defaultValue));
    for (QString SyncControl::*member :
         {&SyncControl::LayoutFolder, &SyncControl::LayoutRestore, &SyncControl::LayoutSync}) {
        const LayoutSetting& setting = layoutOf(member);
        if (CountSeparators(SyncControl1->*member, QStringLiteral(",")) < setting.fewest)
            SyncControl1->*member = QString::fromLatin1(setting.defaultValue);
    }
    // The protocol's layout that earlier versions wrote unchanged at every exit had no column that grows
    // with the window: it gives way to the one that has.
    if (SyncControl1->LayoutLogs == QLatin1String("2000,4800,800R,800R,1000R,1000R,1000R,1200R"))
        SyncControl1->LayoutLogs = QString::fromLatin1(layoutOf(&SyncControl::LayoutLogs).defaultValue);
    // An older form began with the header texts.
    for (QString SyncControl::*member : {&SyncControl::LayoutSync,
                                         &SyncControl::LayoutRestore,
                                         &SyncControl::LayoutAction,
                                         &SyncControl::LayoutFolder}) {
        QString& layout = SyncControl1->*member;
        if (!layout.isEmpty() && layout.at(0).unicode() > 64)
            layout = SyncControl::RemoveTextFromColumn(layout);
    }
}

qint32 SyncForm::CountSeparators(const QString& text, const QString& separator)
{
    return separator.isEmpty() ? 0 : qint32(text.count(separator));
}

void SyncForm::LoadGlobalSettings()
{
    const QString key = QStringLiteral("Software\\vusk");
    QString proxy = StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("Proxy"), QString());
    if (proxy.isEmpty()) {
        // The registry store keeps the proxy's login scrambled, as the options dialog writes it.
        proxy = StdHttp::ScrambleProxy(iniValue("Global", "Proxy"));
        if (!proxy.isEmpty()) {
            StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("Proxy"), proxy);
            if (StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("Proxy"), QString()) ==
                proxy)
                removeIniProxy();
        }
    } else if (!iniValue("Global", "Proxy").isEmpty()) {
        // A line an earlier start left behind: the store's value counts, the clear one goes.
        removeIniProxy();
    }
    SyncControl1->LogVerboseLevel =
        qint16(std::lround(StdModul::LeadingNumber(iniValue("Log", "VerboseLevel", QStringLiteral("2")))));
    SyncControl1->setDiffPgm(iniValue("Externals", "Diff"));
    SyncControl1->setFlags(iniValue("Global", "Flags"));
    SyncControl1->setProxy(proxy);
}

void SyncForm::MigrateAdvisorSettings()
{
    if (!iniValue("Global", "Ratgeber").isEmpty())
        return;
    int hidden = 0;
    for (int i = 1; i <= 6; ++i) {
        if (vuskSyncModule::GetSetting(QStringLiteral("Ratgeber"),
                                       QStringLiteral("Msg") + QString::number(i),
                                       QString()) == QLatin1String("0"))
            hidden |= 1 << (i - 1);
    }
    vuskSyncModule::SetIniValue(QStringLiteral("Global"), QStringLiteral("Ratgeber"), QString::number(hidden));
}

std::optional<int> SyncForm::CarryOutSwitches()
{
    SyncEngine& engine = *SyncControl1->Sync;
    SyncDocument& doc = engine.Settings;

    // A word of the line that does not fit this configuration: nothing runs.
    const auto refuse = [](const QString& text) {
        std::fprintf(stderr, "sync: %s\n", qUtf8Printable(text));
        return 1;
    };
    if (has("var")) {
        QList<std::pair<QString, QString>> pairs;
        SyncDocument::DirPairs(parameter("var"), pairs);
        for (const auto& [name, folder] : std::as_const(pairs)) {
            if (!knowsVariable(doc, name))
                return refuse(
                    QStringLiteral("-var: die Konfiguration hat keine Variable „%1“. Nichts ausgeführt").arg(name));
        }
        // A folder that is not there (a stick not plugged in) is not written into the configuration.
        doc.SetDirs(parameter("var"), true);
    }

    QString quick;
    for (const SyncCommandLine::Switch& s : SyncCommandLine::Switches()) {
        if (s.quick && has(s.name))
            quick = QString::fromLatin1(s.name);
    }
    if (!quick.isEmpty()) {
        doc.Name = quick;
        doc.typ = quick == QLatin1String("plauvin") ? QStringLiteral("update") : quick;
        doc.SyncFolder = StdParameter::GetParameter(quick);
        doc.flags = parameter("flags");
        engine.Pellvar(QStringLiteral("preview scanadd"), QString());
        SyncControl1->RefreshSyncControl();
    }

    if (has("add")) {
        // A set of items for this session only: the configuration is not saved with it. A path in one of the
        // configuration's folders keeps the name the configuration gives it, so its file meets its own
        // record, and a file keeps its state.
        const QString path = QFileInfo(parameter("add")).absoluteFilePath();
        const QString name = configuredName(doc, path);
        const bool file = StdModul::FileExists(path);
        const vuskSync_ItemPtr known = file ? doc.GetItem(QStringLiteral("File"), name) : nullptr;
        if (!QFileInfo::exists(path))
            return refuse(
                QStringLiteral("-add %1: nicht gefunden. Nichts ausgeführt").arg(VisibleText::Shown(path, 4096)));
        // Recorded under its whole path, a file of no item would reach the other computers as a path they
        // may not have.
        if (name == path && !known)
            return refuse(QStringLiteral("-add %1: liegt in keinem Ordner der Konfiguration; nur was ihre "
                                         "Einträge enthalten, läuft einzeln. Nichts ausgeführt")
                              .arg(VisibleText::Shown(path, 4096)));
        if (!has("sync") && !has("backup") && !has("restore") && !has("removeexpiredbackups") &&
            parameter("cmd").isEmpty())
            return refuse(QStringLiteral("-add braucht -sync (oder -backup, -cmd), z. B. sync KONFIGURATION.sync "
                                         "-add DATEI -sync -exit. Nichts ausgeführt"));
        const QString id = known ? known->ParameterID() : QString();
        const QString version = known ? known->ParameterVersion() : QString();
        doc.ClearItems();
        doc.AddFilePath(file ? QStringLiteral("File") : QStringLiteral("Path"), name);
        if (const vuskSync_ItemPtr added = known ? doc.GetItem(QStringLiteral("File"), name) : nullptr) {
            added->SetParameterID(id);
            added->SetParameterVersion(version);
        }
        doc.readonly = true;
    }
    if (has("deletevanished")) {
        const QString folder = QDir::cleanPath(QFileInfo(parameter("deletevanished")).absoluteFilePath());
        if (configuredName(doc, folder) == folder)
            return refuse(QStringLiteral("-deletevanished %1: liegt in keinem Ordner der Konfiguration. Nichts "
                                         "ausgeführt")
                              .arg(VisibleText::Shown(folder, 4096)));
        if (!has("sync") && parameter("cmd").isEmpty())
            return refuse(QStringLiteral("-deletevanished braucht -sync, z. B. sync KONFIGURATION.sync -sync "
                                         "-deletevanished ORDNER -exit. Nichts ausgeführt"));
        engine.DeleteVanishedIn = {folder};
    }
    if (has("readonly"))
        doc.readonly = true;
    if (has("curdir")) {
        const QString curdir = parameter("curdir");
        QString folder = doc.SyncFolder;
        // A Linux folder has no drive in its path: "?:\" stays, the path is the folder without its root and
        // the drive is the letter of the mount that holds it.
        StdModul::ReplaceText(folder, QStringLiteral("%PATH%"), curdir.mid(1));
        const QChar drive = DriveTable::driveHolding(curdir).letter;
        StdModul::ReplaceText(folder, QStringLiteral("%DRIVE%"), drive.isNull() ? QString() : QString(drive));
        doc.SyncFolder = folder;
    }

    QString commands = parameter("cmd");
    if (has("sync"))
        commands = T(3100);
    if (has("restore"))
        commands = T(2024);
    if (has("backup"))
        commands = T(3041);
    // A stop signal ends the line after the command it stopped: the commands after it are not begun.
    while (!commands.isEmpty() && StopSignals::Received() == 0)
        SyncControl1->DoCommandOfSwitch(StdModul::GetTrimmedToken(commands, QStringLiteral(";")));
    const bool expire = has("removeexpiredbackups");
    if (StopSignals::Received() != 0 && (!commands.trimmed().isEmpty() || expire))
        StopSignals::NoteWorkLeft();

    if (expire && StopSignals::Received() == 0 &&
        SyncControl1->ConfigurationOpenFor(QStringLiteral("-removeexpiredbackups")))
        SyncControl1->Versions().RemoveExpiredBackups();
    // Stopped, the program ends here: the window would wait for a close that the signal already asked for.
    if (StopSignals::Received() != 0) {
        vuskSyncModule::DeleteTempFiles(QString());
        return StopSignals::WorkLeft() ? 1 : ResultStatus();
    }

    // The unattended ends stop the program at once: no layouts kept, no "launch"; only the temporary
    // files (decrypted copies among them) go.
    if (has("exit")) {
        vuskSyncModule::DeleteTempFiles(QString());
        return ResultStatus();
    }
    if (has("exitok")) {
        if (ResultStatus() == 0) {
            vuskSyncModule::DeleteTempFiles(QString());
            return 0;
        }
        // A failed run must reach someone: the window comes up; without a display the status says it.
        if (!SyncModuleExe::HasDisplay()) {
            vuskSyncModule::DeleteTempFiles(QString());
            return 1;
        }
        m_exitStatus = 1;
        show();
        raise();
        return std::nullopt;
    }
    if (has("exitmessage")) {
        hide();
        Prompter::MsgBox(StdModul::RunLineShown(SyncControl1->ResultText),
                         Prompter::Buttons::Ok,
                         SyncControl1->ResultType == 0 ? Prompter::Icon::Information : Prompter::Icon::Critical,
                         windowTitle());
        vuskSyncModule::DeleteTempFiles(QString());
        return ResultStatus();
    }
    return std::nullopt;
}

void SyncForm::FormUnload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (TrayMode)
        StdSysTray::Uninstall();
    if (windowState() == Qt::WindowNoState && (x() < 0 || y() < 0))
        move(std::max(0, x()), std::max(0, y()));
    vuskSyncModule::SetIniValue(QStringLiteral("Layout"), QStringLiteral("Pos"), StdModul::WindowPosition(this));
    for (const LayoutSetting& setting : Layouts)
        vuskSyncModule::SetIniValue(
            QStringLiteral("Layout"), QString::fromLatin1(setting.key), SyncControl1->*setting.member);
    vuskSyncModule::DeleteTempFiles(QString());
    const QString launch = parameter("launch");
    if (!launch.isEmpty())
        Processes::start(CommandLine::split(launch));
}

void SyncForm::SysTrayMenu()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
}

void SyncForm::closeEvent(QCloseEvent* event)
{
    FormUnload();
    QWidget::closeEvent(event);
}

void SyncForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    SyncControl1->setGeometry(rect());
    FitStoredSize();
}

void SyncForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    FitStoredSize();
}

void SyncForm::FitStoredSize()
{
    if (!m_storedOuter.isValid() || !isVisible())
        return;
    const QSize frame = frameGeometry().size() - size();
    if (frame.isNull())
        return;
    const QSize inner = (m_storedOuter - frame).expandedTo(QSize(0, 0));
    m_storedOuter = QSize();
    resize(inner);
}

void SyncForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // In tray mode a minimised window lives on behind the tray icon.
    if (event->type() == QEvent::WindowStateChange && TrayMode && isMinimized())
        hide();
}

bool SyncForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        // A key that nobody takes travels up the parents; it is one key press all the same.
        const bool onItsWay =
            event == m_keyEvent && m_keyAt && static_cast<QWidget*>(m_keyAt)->parentWidget() == watched;
        m_keyEvent = event;
        m_keyAt = watched;
        if (!onItsWay) {
            const auto* key = static_cast<QKeyEvent*>(event);
            KeyDown(key->key(), key->modifiers());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SyncForm::KeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (key == Qt::Key_Escape) {
        SyncControl1->DoCommand(SyncCommand::Cancel);
        return;
    }
    if (key < Qt::Key_F1 || key > Qt::Key_F10 || (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return;
    if (key == Qt::Key_F1)
        SyncControl::OpenHelpFile();
    else if (key == Qt::Key_F2)
        SyncControl1->ShowStart();
    else
        SyncControl1->DoMenuClick(key - Qt::Key_F3 + 1, 0);
}
