#include "app/SyncModuleExe.h"
#include "app/SyncAllowanceMigration.h"
#include "app/SyncCommandLine.h"

#include "app/SyncConsolePrompter.h"
#include "app/SyncDesktopFiles.h"
#include "app/SyncEarlierInstallation.h"
#include "app/SyncForm.h"
#include "app/SyncHeadlessGuard.h"
#include "app/SyncProgramFile.h"
#include "app/SyncStartList.h"
#include "app/SyncStick.h"
#include "app/SyncTarget.h"
#include "base/Prompter.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdParameter.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "base/StopSignals.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/HeadlessStart.h"
#include "base/ui/QtTranslations.h"
#include "core/UpdateManifest.h"
#include "core/UpdateRelease.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModulePrompts.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/StdProxy.h"
#include "outlook/vuskConnector_Outlook.h"
#include "platform/UserAccount.h"
#include "services/SchedulerTaskProperties.h"
#include "services/SyncUpdate.h"
#include "transport/FileReplace.h"
#include "transport/SocketModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

bool TrayMode = false;
qint16 RegistryLogLevel = 2;

namespace SyncModuleExe {

namespace {

// The arguments the process was started with, for starting the program again.
QStringList g_arguments;

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

void sayOnStderr(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Puts the process image of program in place of this one with these arguments; returns only when that
// fails (exit status 1).
int execProgram(const QString& program, const QStringList& args)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& arg : args)
        storage.push_back(arg.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : storage)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    // The new image runs no destructor of this one: the private temporary folder goes now.
    vuskSyncModule::ForgetTempPath();
    ::execv(argv.front(), argv.data());
    sayOnStderr(program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    return 1;
}

// "" when the note beside the waiting program holds a manifest signed by the publisher that lists a file of
// the program's name with exactly its bytes, of a release newer than the installed one; else why not. The
// release comes back in release.
QString signedProblem(const QString& pending, const QString& note, const QString& programName, qint64& release)
{
    QFile in(note);
    if (!in.open(QIODevice::ReadOnly) || in.size() > 2 * UpdateManifest::MaxManifestSize)
        return QStringLiteral("nicht von einer signierten Aktualisierung");
    UpdateManifest manifest;
    if (!manifest.ReadCompanion(in.readAll()))
        return manifest.LastError;
    const qint64 installed = std::max(UpdateManifest::ProgramRelease(),
                                      UpdateRelease::Read(UpdateRelease::NoteOf(vuskSyncModule::ProgramFile())));
    if (manifest.Release <= installed)
        return QStringLiteral("Ausgabe ") + QString::number(manifest.Release) +
               QStringLiteral(" ist nicht neuer als die installierte Ausgabe ") + QString::number(installed);
    release = manifest.Release;
    return manifest.CheckProgram(pending, programName);
}

// Puts the waiting new program in place of the running one (keeping the program's access rights) and notes
// its release; "" or the reason of the failure.
QString installPendingProgram()
{
    const QString program = vuskSyncModule::ProgramFile();
    const QString pending = PendingProgramFile();
    const QString note = UpdateManifest::CompanionOf(pending);
    // Only the program a signed update of a newer release left, whole and ours, takes the program's place;
    // anything else goes and the program stays.
    qint64 release = 0;
    QString problem = signedProblem(pending, note, QFileInfo(program).fileName(), release);
    if (problem.isEmpty())
        problem = SyncProgramFile::Problem(pending);
    if (!problem.isEmpty()) {
        QFile::remove(pending);
        QFile::remove(note);
        return pending + QStringLiteral(": ") + problem;
    }
    QFile::remove(note);
    QFile::setPermissions(pending, QFileInfo(program).permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    if (QString error = FileReplace::renameOver(pending, program); !error.isEmpty())
        return error;
    // Without the note an older release could come back; the new program runs all the same.
    if (const QString error = UpdateRelease::Write(UpdateRelease::NoteOf(program), release); !error.isEmpty())
        sayOnStderr(T(2020) + QStringLiteral(": ") + error);
    return {};
}

// The program file replaced by the waiting one, started with the same arguments. Only when the
// replacement fails does this process go on (with the old program).
int handOverToPendingProgram()
{
    const QString error = installPendingProgram();
    if (!error.isEmpty()) {
        sayOnStderr(T(2020) + QStringLiteral(": ") + error);
        return -1;
    }
    return execProgram(vuskSyncModule::ProgramFile(), g_arguments);
}

// "-copy": the waiting program put in place (up to 10 tries, half a second apart, while the old one may
// still be ending), then started with the command line less "-copy".
int copyStep()
{
    const QString pending = PendingProgramFile();
    for (int attempt = 0; attempt < 10; ++attempt) {
        QCoreApplication::processEvents();
        const QString error = installPendingProgram();
        // A refused program is gone already: nothing to wait for.
        if (error.isEmpty() || !QFileInfo::exists(pending)) {
            if (!error.isEmpty())
                sayOnStderr(T(2020) + QStringLiteral(": ") + error);
            break;
        }
        QThread::msleep(500);
    }
    QString file = pending;
    StdModul::DeleteFile(file);
    QFile::remove(UpdateManifest::CompanionOf(pending));
    QStringList args = g_arguments;
    args.removeAll(QStringLiteral("-copy"));
    return execProgram(vuskSyncModule::ProgramFile(), args);
}

// Encrypts or decrypts one file into a side file beside the target, which replaces the target only once
// it is complete; every failure is shown. The status: 0 done, 1 failed or cancelled.
int cipherFile(bool decrypt)
{
    const QString source = StdParameter::GetParameter(decrypt ? QStringLiteral("decrypt") : QStringLiteral("encrypt"));
    // The target of a decryption drops the ".bf" that the encryption adds.
    const QString target =
        decrypt ? source.left(std::max<qsizetype>(0, source.size() - 3)) : source + QStringLiteral(".bf");
    const QString title = decrypt ? T(3077) : T(3190);
    const auto fail = [&title](const QString& text) {
        Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, title);
        return 1;
    };
    // A file that is not there needs no key: that is what is said, not that nobody could enter one.
    if (!QFileInfo(source).isFile())
        return fail(T(4002) + QStringLiteral(": ") + source);
    const QString key = vuskSyncModule::AskKey();
    if (key.isEmpty()) {
        // Cancelled by the user there is nothing to say; without a display nobody was asked.
        if (!HasDisplay())
            sayOnStderr(title + QStringLiteral(": ohne Bildschirm kann niemand den Schlüssel eingeben, ") + source +
                        QStringLiteral(" bleibt unverändert."));
        return 1;
    }
    if (target.isEmpty() || QFileInfo(target).fileName().isEmpty())
        return fail(source + QStringLiteral(": ") + T(4019));

    const QFileInfo targetInfo(target);
    QTemporaryFile side(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!side.open())
        return fail(target + QStringLiteral(": ") + side.errorString());
    side.close();

    QString error;
    const int result = decrypt ? SocketModule::DecryptFile(source, side.fileName(), key, &error)
                               : SocketModule::EncryptFile(source, side.fileName(), key, &error);
    switch (result) {
    case SocketModule::CipherDone:
        break;
    case SocketModule::CipherBadData:
        return fail(T(4017));
    case SocketModule::CipherNoLibrary:
        return fail(decrypt ? T(4016) : T(4055));
    default:
        return fail(error.isEmpty() ? source + QStringLiteral(": ") + T(4020) : error);
    }
    const QString renamed = FileReplace::renameOver(side.fileName(), target);
    if (!renamed.isEmpty())
        return fail(target + QStringLiteral(": ") + renamed);
    side.setAutoRemove(false);
    return 0;
}

// The file-type association when nobody holds it, its program is gone or others could change it, or the
// user's installation takes it over (another living installation's stays); and, when asked for, the
// encrypt and decrypt verbs.
void registerExplorerVerbs()
{
    const QString flags = vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Flags"), QString());
    if (!flags.contains(QStringLiteral("noexplorersync"))) {
        const auto root = StdRegistry::HKEY_CLASSES_ROOT;
        const QString type = StdRegistry::ReadValue(root, QStringLiteral(".sync"), QStringLiteral("@"), QString());
        const QString command = StdRegistry::ReadValue(
            root, type + QStringLiteral("\\shell\\open\\command"), QStringLiteral("@"), QString());
        // Only a program nobody else can change is a home for an association; the one the user's settings
        // name as the user's installation takes it over from any other.
        const QString holder = StdRegistry::ProgramOfCommand(command);
        const QString program = QFileInfo(vuskSyncModule::ProgramFile()).canonicalFilePath();
        const bool gone = type == QLatin1String("syncfile") &&
                          (!SyncStick::IsUsersInstallation(holder) ||
                           (QFileInfo(holder).canonicalFilePath() != program && SyncStick::NotedProgram() == program));
        if (type.isEmpty() || gone)
            StdRegistry::RegisterFileType(QStringLiteral("sync"), QStringLiteral("Pellvar"), QStringLiteral("open"));
    }
    if (flags.contains(QStringLiteral("explorercrypt"))) {
        const QString program = vuskSyncModule::ProgramFile();
        StdRegistry::WriteText(StdRegistry::HKEY_CLASSES_ROOT,
                               QStringLiteral(".bf\\shell\\open\\command"),
                               QString(),
                               program + QStringLiteral(" -decrypt \"%1\""));
        StdRegistry::WriteText(StdRegistry::HKEY_CLASSES_ROOT,
                               QStringLiteral("*\\shell\\Verschlüsseln\\command"),
                               QString(),
                               program + QStringLiteral(" -encrypt \"%1\""));
    }
}

// The answers without a display; it also counts the file choices nobody could make.
SyncConsolePrompter& consolePrompter()
{
    static SyncConsolePrompter console;
    return console;
}

} // namespace

void PrepareDisplay()
{
    HeadlessStart::Prepare();
}

bool HasDisplay()
{
    return HeadlessStart::HasDisplay();
}

void InstallPrompter()
{
    static DialogPrompter dialogs;
    Prompter::install(HasDisplay() ? static_cast<Prompter*>(&dialogs) : &consolePrompter());
}

QString JoinArguments(const QStringList& args)
{
    QStringList parts;
    for (const QString& arg : args) {
        if (arg.isEmpty() || arg.contains(QLatin1Char(' ')) || arg.contains(QLatin1Char('"')) ||
            arg.startsWith(QLatin1Char('\''))) {
            QString quoted = arg;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << arg;
        }
    }
    return parts.join(QLatin1Char(' '));
}

QString PendingProgramFile()
{
    return vuskSyncModule::ProgramFile() + QLatin1Char('~');
}

namespace {

// The configuration of a file-manager action: the start-list entry that holds the action (a choice when
// several do), opened read-only with the clicked file or folder as the task. False when there is none or
// the choice was cancelled.
bool takeStartListAction()
{
    const QString action = StdParameter::GetParameter(QStringLiteral("action"));
    SyncStartList list;
    list.Load();
    QStringList files;
    for (qint32 i = 1; i <= list.Count(); ++i)
        if (list.GetAction(i) == action)
            files << list.Item(i, QStringLiteral("DataFile"));
    if (files.isEmpty()) {
        Prompter::MsgBox(T(3341), Prompter::Buttons::Ok, Prompter::Icon::Critical, action);
        return false;
    }
    // Without a display nobody can choose: that counts as cancelled.
    const QString chosen =
        files.size() == 1 ? files.first() : (HasDisplay() ? SyncTarget::Choose(files, action) : QString());
    if (chosen.isEmpty())
        return false;
    const QString target = StdParameter::GetParameter(QString());
    StdParameter::SetParameter(QStringLiteral("readonly"), QString());
    if (StdParameter::HasParameter(QStringLiteral("backup"))) {
        StdParameter::SetParameter(QStringLiteral("add"), target);
        StdParameter::SetParameter(QStringLiteral("exitmessage"), QString());
    } else if (StdParameter::HasParameter(QStringLiteral("restorefile"))) {
        StdParameter::SetParameter(QStringLiteral("cmd"), QStringLiteral("*restorefile"));
        StdParameter::SetParameter(QStringLiteral("restorefile"), target);
    } else {
        StdParameter::SetParameter(QStringLiteral("cmd"), QStringLiteral("*restore"));
    }
    StdParameter::SetParameter(QStringLiteral("curdir"),
                               StdModul::FileExists(target) ? StdModul::ParentPath(target)
                                                            : StdModul::AddSeparator(target));
    StdParameter::SetParameter(QString(), vuskSyncModule::ExtendConfigPath(chosen));
    TrayMode = false;
    return true;
}

// "update": only the update window, which ends the program when it is left; "silent" runs the check and
// the update without showing it, "minimized" shows it minimised while it runs them.
int runUpdateWindow()
{
    const QString location = StdParameter::GetParameter(QStringLiteral("update"));
    if (!HasDisplay() && !StdParameter::HasParameter(QStringLiteral("silent")) &&
        !StdParameter::HasParameter(QStringLiteral("minimized"))) {
        sayOnStderr(QStringLiteral("sync: Das Aktualisierungsfenster braucht einen Bildschirm (DISPLAY oder "
                                   "WAYLAND_DISPLAY ist nicht gesetzt); ohne Bildschirm: sync -update ") +
                    location + QStringLiteral(" -silent"));
        return 1;
    }
    SyncUpdate window;
    bool ende = true;
    window.Update(location, location, ende);
    const bool silent = StdParameter::HasParameter(QStringLiteral("silent"));
    if (silent || StdParameter::HasParameter(QStringLiteral("minimized"))) {
        if (!silent)
            window.showMinimized();
        window.RunSilent();
        const QString status = window.Label_Status->text();
        window.Unload();
        // Nobody read the window: the outcome and what failed are said where the caller looks.
        if (window.ExitStatus() != 0) {
            for (const QString& line : window.Run().FailureLines(status))
                sayOnStderr(T(2020) + QStringLiteral(": ") + line);
        }
        return window.ExitStatus();
    }
    window.show();
    QCoreApplication::exec();
    return window.ExitStatus();
}

// A switch that takes no value took the next word all the same: "sync -sync Büro.sync -exit" names the
// configuration after the switch. Without another configuration on the line that word is the
// configuration; otherwise the line is refused as a whole (false, said on stderr), since a word of it
// would be left undone.
bool takeConfigurationFromSwitch()
{
    QStringList taken;
    QString word;
    for (const SyncCommandLine::Switch& flag : SyncCommandLine::Switches()) {
        if (flag.kind != SyncCommandLine::Switch::Flag)
            continue;
        const QString name = QString::fromLatin1(flag.name);
        const QString value = StdParameter::GetParameter(name);
        if (value.isEmpty())
            continue;
        taken << QLatin1Char('-') + name + QStringLiteral(" „") + value + QStringLiteral("“");
        word = value;
        StdParameter::SetParameter(name, QString());
    }
    if (taken.isEmpty())
        return true;
    if (taken.size() == 1 && StdParameter::GetParameter(QString()).isEmpty()) {
        StdParameter::SetParameter(QString(), word);
        return true;
    }
    sayOnStderr(
        QStringLiteral("sync: Diese Schalter nehmen keinen Wert: ") + taken.join(QStringLiteral(", ")) +
        QStringLiteral(". Nichts ausgeführt; die Konfiguration steht zuerst: sync KONFIGURATION.sync -sync -exit"));
    return false;
}

// Whether the command line asks for something that needs nobody at the screen.
bool asksForWork()
{
    for (const SyncCommandLine::Switch& s : SyncCommandLine::Switches()) {
        if (s.work && StdParameter::HasParameter(QString::fromLatin1(s.name)))
            return true;
    }
    return false;
}

// A settings file the user cannot write (a portable program on a disk the user cannot write, a file named
// by -ini): the settings (window, layouts, hints) would be lost at every start without a word.
void warnWhenSettingsCannotBeSaved()
{
    const QFileInfo ini(IniFilePath);
    const QByteArray folder = QFile::encodeName(ini.absolutePath());
    const bool writable =
        ::access(folder.constData(), W_OK | X_OK) == 0 &&
        (!ini.exists() || (ini.isFile() && ::access(QFile::encodeName(ini.absoluteFilePath()).constData(), W_OK) == 0));
    if (!writable)
        sayOnStderr(
            QStringLiteral("sync: Die Einstellungen können nicht in ") + ini.absoluteFilePath() +
            QStringLiteral(" gespeichert werden (keine Schreibrechte). Eine Einstellungsdatei, "
                           "die Sie schreiben dürfen, mit -ini angeben, z. B. -ini ~/.config/tandrel-sync.ini"));
}

// Settings others could have changed or planted: nothing runs, and the user learns why and what to do.
int refuseSettings(const QString& why)
{
    const QString text = QStringLiteral("Die Einstellungen werden nicht gelesen, denn nicht nur Sie können sie "
                                        "ändern: ") +
                         why +
                         QStringLiteral(". Nichts ausgeführt. Erlauben Sie das Schreiben in diese Ordner nur sich "
                                        "selbst (etwa chmod 700 ~/.config) und sehen Sie nach, ob jemand darin "
                                        "etwas ersetzt hat.");
    sayOnStderr(QStringLiteral("sync: ") + text);
    if (HasDisplay()) {
        Prompter::Message message;
        message.text = text;
        message.title = QStringLiteral("Tandrel");
        message.icon = Prompter::Icon::Critical;
        Prompter::current().message(message);
    }
    return 1;
}

// A stop signal that came is said where the caller looks, and the program does not end with 0: what it
// was asked is not all done.
int stoppedOr(int result)
{
    const QString stopped = StopSignals::StoppedText();
    if (stopped.isEmpty())
        return result;
    StdLog::WriteLog(stopped, 1, StdLog::LogKind::Error);
    sayOnStderr(QStringLiteral("sync: ") + stopped);
    return result != 0 ? result : 1;
}

} // namespace

int Main(const QStringList& args)
{
    g_arguments = args;
    // A shutdown or `systemctl stop` ends the work at its next safe step, which gives back the folder's lock;
    // the window's event loop ends once the step under way returns to it.
    StopSignals::Install();
    QObject::connect(&StopSignals::instance(), &StopSignals::stopRequested, qApp, [] { QCoreApplication::exit(1); });
    // The registration of the MAPI wrapper has nothing to register here: no such component exists.
    const QList<StdParameter::Word> line = StdParameter::SplitCommandLine(JoinArguments(args));
    StdParameter::SetParameters(line);
    // A word the program would not understand: nothing runs, rather than something else than was asked.
    if (const QStringList problems = SyncCommandLine::Problems(line); !problems.isEmpty()) {
        for (const QString& problem : problems)
            sayOnStderr(QStringLiteral("sync: ") + problem);
        sayOnStderr(QStringLiteral("sync: Nichts ausgeführt; sync -h zeigt die Schalter."));
        return 1;
    }
    const QString ini = StdParameter::GetParameter(QStringLiteral("ini"));
    // The user's settings are read only where nobody else could have put them: their allowed commands,
    // proxy and programs would be another user's otherwise. A portable program keeps its own beside itself.
    UserAccount::makeBaseFolders();
    if (!SyncStick::IsPortableFolder(vuskSyncModule::ProgramFolder())) {
        if (const QString why = SyncStick::WhySettingsAreNotTheUsers(ini); !why.isEmpty())
            return refuseSettings(why);
    }
    // Whose settings first: a portable program's lie beside it, any other's are the user's.
    SyncStick::KeepSettingsOnStick();
    IniFilePath = ini.isEmpty() ? SyncStick::DefaultIniFile() : ini;
    UserPlaces::SetUsersConfigurationTest(&SyncStick::IsUsersConfiguration);
    UserPlaces::SetOwnSettingsTest(&SyncStick::IsGuestsOwn);
    StdRes::LoadLanguage(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Language"), QString()));
    InstallQtTranslations(StdRes::CurrentLanguage());
    // After the translations: the question about an earlier installation answers "Ja" or "Nein".
    if (ini.isEmpty())
        SyncEarlierInstallation::TakeOver(HasDisplay());
    RegistryLogLevel =
        qint16(std::lround(StdModul::LeadingNumber(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER,
                                                                          QStringLiteral("Software\\KAVOR AG\\Tandrel"),
                                                                          QStringLiteral("LogLevel"),
                                                                          QStringLiteral("2")))));

    if (StdParameter::HasParameter(QStringLiteral("copy")))
        return copyStep();
    if (StdModul::FileExists(PendingProgramFile())) {
        const int status = handOverToPendingProgram();
        if (status >= 0)
            return status;
    }
    if (StdParameter::HasParameter(QStringLiteral("decrypt")))
        return cipherFile(true);
    if (StdParameter::HasParameter(QStringLiteral("encrypt")))
        return cipherFile(false);

    // From here on, a menu or a modal window without a display is refused rather than waited for.
    std::optional<SyncHeadlessGuard> guard;
    if (!HasDisplay())
        guard.emplace();
    const auto status = [&guard](int result) {
        return guard && (guard->Refused() > 0 || consolePrompter().Refused() > 0) ? 1 : result;
    };

    if (SyncStick::MayRegister()) {
        registerExplorerVerbs();
        SyncDesktopFiles::Mirror();
    }
    SyncStick::TellWhenNotRegistered(HasDisplay());
    SyncEarlierInstallation::TellWhatWasTakenOver(HasDisplay());
    if (SyncStick::MayRegister())
        SyncAllowanceMigration::Run(HasDisplay());
    if (HasDisplay())
        StdProxy::Install();

    if (StdParameter::HasParameter(QStringLiteral("update")))
        return stoppedOr(status(runUpdateWindow()));
    if (StdParameter::HasParameter(QStringLiteral("action"))) {
        if (!takeStartListAction())
            return 1;
    }
    if (!takeConfigurationFromSwitch())
        return 1;
    if (!HasDisplay() && !asksForWork()) {
        sayOnStderr(QStringLiteral("sync: Das Hauptfenster braucht einen Bildschirm (DISPLAY oder WAYLAND_DISPLAY ist "
                                   "nicht gesetzt). Ohne Bildschirm führt sync Aufträge aus, z. B.: "
                                   "sync KONFIGURATION.sync -sync -exit"));
        return 1;
    }
    warnWhenSettingsCannotBeSaved();

    vuskConnector_Outlook::Register();
    SchedulerTaskProperties::Install();
    TrayMode = StdParameter::HasParameter(QStringLiteral("systray"));
    SyncForm form;
    if (const std::optional<int> ended = form.FormLoad())
        return stoppedOr(status(*ended));
    // Nobody can use or close the window: what the command line asked is done, and the program ends as
    // "-exit" would end it.
    if (!HasDisplay()) {
        vuskSyncModule::DeleteTempFiles(QString());
        return stoppedOr(status(form.ResultStatus()));
    }
    QCoreApplication::exec();
    return stoppedOr(form.ExitStatus());
}

void RestartForUpdate()
{
    if (!StdModul::FileExists(PendingProgramFile()))
        return;
    if (Prompter::MsgBox(T(3141), Prompter::Buttons::OkCancel, Prompter::Icon::Question, T(2020)) !=
        Prompter::Answer::Ok)
        return;
    // Only a failed replacement comes back; the next start tries again.
    handOverToPendingProgram();
}

void TraceHook(const QString& /*source*/, int /*level*/, const QString& /*text*/) {}

void CleanupHook() {}

} // namespace SyncModuleExe
