#pragma once

#include "app/SyncModuleExe.h"
#include "base/StdParameter.h"
#include "base/TextFile.h"
#include "controls/sheet/vuskSheet.h"
#include "core/SyncEngine.h"
#include "core/SyncEngineEvents.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The texts of the list's rows, top to bottom.
inline QStringList rowTexts(const vuskSheet& sheet)
{
    QStringList rows;
    for (qint32 i = 1; i <= sheet.Count(); ++i)
        rows << sheet.ListItems(i)->Text();
    return rows;
}

// Writes a file (and its folders) and gives it the modification time when one is given.
inline void writeFileAt(const QString& file, const QByteArray& bytes, const QDateTime& when = {})
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.flush();
    if (when.isValid())
        out.setFileTime(when, QFileDevice::FileModificationTime);
}

// The process-wide settings of the main program in a folder of one test: its own registry file, ini file
// and an empty command line; restored afterwards.
struct AppWorld
{
    TempDir root;

    AppWorld()
    {
        RegistryStore::instance().setLocation(root.file(QStringLiteral("registry.txt")));
        IniFilePath = root.file(QStringLiteral("sync.ini"));
        StdParameter::ClearParameters();
        RegistryLogLevel = 2;
        TrayMode = false;
    }
    ~AppWorld()
    {
        StdParameter::ClearParameters();
        IniFilePath.clear();
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    }
    // The command line of the program, as Main parses it.
    static void commandLine(const QStringList& args)
    {
        StdParameter::ParseCommandLine(SyncModuleExe::JoinArguments(args));
    }
};

// One computer of a scenario: a folder of documents and the configuration "Büro.sync" that synchronises
// it with an exchange folder, an ini file beside it, and its own home folder for the program's settings.
struct Computer
{
    QString folder;
    QString docs;
    QString config;
    QString ini;
    QString home;

    Computer(const TempDir& root, const QString& name, const QString& exchange, const QString& extraHeader = {})
        : folder(root.file(name) + QLatin1Char('/'))
        , docs(folder + QStringLiteral("docs"))
        , config(folder + QStringLiteral("Büro.sync"))
        , ini(folder + QStringLiteral("sync.ini"))
        , home(folder + QStringLiteral("home"))
    {
        QDir().mkpath(docs);
        QDir().mkpath(home);
        writeConfig(exchange, extraHeader);
    }

    void writeConfig(const QString& exchange, const QString& extraHeader = {}) const
    {
        const QString text = QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=") + exchange +
                             QStringLiteral("\r\nFilePattern=[SUBPATH][FILE][EXT]\r\nReconnect=1/0\r\n") + extraHeader +
                             QStringLiteral("\r\n$Docs=") + docs + QStringLiteral("\r\n\r\nPath=$Docs, scan\r\n");
        QFile out(config);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(TextFile::encode(text));
    }

    void write(const QString& relative, const QByteArray& bytes, const QDateTime& when = {}) const
    {
        writeFileAt(docs + QLatin1Char('/') + relative, bytes, when);
    }
    QByteArray read(const QString& relative) const
    {
        QFile in(docs + QLatin1Char('/') + relative);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QDateTime modified(const QString& relative) const
    {
        return QFileInfo(docs + QLatin1Char('/') + relative).lastModified();
    }
    QString log() const
    {
        QFile in(folder + QStringLiteral("Büro.log"));
        return in.open(QIODevice::ReadOnly) ? TextFile::decode(in.readAll()) : QString();
    }
};

// Sits between an engine and its owner: passes every event on, then tells which one it was.
class EventTap : public SyncEngineEvents
{
public:
    explicit EventTap(SyncEngine& engine)
        : m_engine(engine)
        , m_inner(engine.owner())
    {
        engine.setOwner(this);
    }
    ~EventTap() override { m_engine.setOwner(m_inner); }
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    std::function<void(const QString& event)> after;

    void StatusText(const QString& txt) override
    {
        pass("StatusText", [&] { m_inner->StatusText(txt); });
    }
    void ProgressBytes(qint64 a, qint64 b) override
    {
        pass("ProgressBytes", [&] { m_inner->ProgressBytes(a, b); });
    }
    void ProgressFiles(qint32 a, qint32 b) override
    {
        pass("ProgressFiles", [&] { m_inner->ProgressFiles(a, b); });
    }
    void NoCancel() override
    {
        pass("NoCancel", [&] { m_inner->NoCancel(); });
    }
    void LogResult(const QString& msg, qint16 typ) override
    {
        pass("LogResult", [&] { m_inner->LogResult(msg, typ); });
    }
    void
    ListSyncStatus(const QString& a, const QString& b, qint32 c, const QString& d, const QString& e, qint16 f) override
    {
        pass("ListSyncStatus", [&] { m_inner->ListSyncStatus(a, b, c, d, e, f); });
    }
    void ListAction(const QString& a, const QString& b) override
    {
        pass("ListAction", [&] { m_inner->ListAction(a, b); });
    }
    void ListError(const QString& msg) override
    {
        pass("ListError", [&] { m_inner->ListError(msg); });
    }
    void ListWarning(const QString& msg) override
    {
        pass("ListWarning", [&] { m_inner->ListWarning(msg); });
    }
    void ListOk(const QString& msg) override
    {
        pass("ListOk", [&] { m_inner->ListOk(msg); });
    }
    void ListStartAction(const QString& msg) override
    {
        pass("ListStartAction", [&] { m_inner->ListStartAction(msg); });
    }
    void ListEndAction(const QString& msg) override
    {
        pass("ListEndAction", [&] { m_inner->ListEndAction(msg); });
    }
    void ListActionsUndone(const QStringList& a, const QString& b) override
    {
        pass("ListActionsUndone", [&] { m_inner->ListActionsUndone(a, b); });
    }
    void ListVersion(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e) override
    {
        pass("ListVersion", [&] { m_inner->ListVersion(a, b, c, d, e); });
    }
    void ListRestore(const QString& verz) override
    {
        pass("ListRestore", [&] { m_inner->ListRestore(verz); });
    }
    void ListFolder(const QString& a, const QString& b, const QString& c, qint16 d) override
    {
        pass("ListFolder", [&] { m_inner->ListFolder(a, b, c, d); });
    }
    void ListInfo(const QString& a, const QString& b) override
    {
        pass("ListInfo", [&] { m_inner->ListInfo(a, b); });
    }

private:
    template <typename F>
    void pass(const char* event, F forward)
    {
        if (m_inner)
            forward();
        if (after)
            after(QString::fromLatin1(event));
    }

    SyncEngine& m_engine;
    SyncEngineEvents* m_inner;
};

// A run of the real program in a process of its own.
struct ProgramRun
{
    int status = -1;
    QString out;
    QString err;
};

// Starts the program with the arguments, without a display, with home and settings folders below home, any
// further variables given (and in the working folder, when one is given); waits at most a minute. A wrapper
// (a command and its arguments) starts the program in its place.
// The environment of a run of the program: without a display, with home and settings folders below home
// (made, the user's alone) and the further variables given.
inline QProcessEnvironment programEnvironment(const QString& home, const QMap<QString, QString>& variables = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VUSK_REGISTRY_FILE"})
        env.remove(QString::fromLatin1(name));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(name), dir);
    }
    for (auto it = variables.begin(); it != variables.end(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

inline ProgramRun runProgram(const QString& program,
                             const QStringList& args,
                             const QString& home,
                             const QMap<QString, QString>& variables = {},
                             const QString& workingFolder = {},
                             const QStringList& wrapper = {})
{
    QProcess process;
    process.setProcessEnvironment(programEnvironment(home, variables));
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    if (wrapper.isEmpty())
        process.start(program, args);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{program} + args);
    ProgramRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("timed out: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// A wrapper for runProgram: the program run under a small python parent that reports the largest resident size
// of its child (in KB) on stderr as "PEAK n" (peakKilobytes).
inline QStringList peakMeasured()
{
    return {QStringLiteral("/usr/bin/python3"),
            QStringLiteral("-c"),
            QStringLiteral("import resource, subprocess, sys\n"
                           "status = subprocess.call(sys.argv[1:])\n"
                           "peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss\n"
                           "print('PEAK %d' % peak, file=sys.stderr)\n"
                           "sys.exit(status if status >= 0 else 128 - status)\n")};
}

inline qint64 peakKilobytes(const ProgramRun& run)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("PEAK (\\d+)")).match(run.err);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// The program copied without its debugging data (a tenth of the bytes), or whole where objcopy cannot.
inline void copyStripped(const QString& program, const QString& copy)
{
    QProcess strip;
    strip.start(QStringLiteral("objcopy"), {QStringLiteral("--strip-debug"), program, copy});
    if (!strip.waitForFinished(120000) || strip.exitCode() != 0) {
        QFile::remove(copy);
        QFile::copy(program, copy);
    }
}

// Folders made as a user's umask makes them, only their owner may write them, while the object lives
// (the WebDAV peer, for one, sets another).
struct UsersUmask
{
    const mode_t before = ::umask(022);
    UsersUmask() = default;
    UsersUmask(const UsersUmask&) = delete;
    UsersUmask& operator=(const UsersUmask&) = delete;
    ~UsersUmask() { ::umask(before); }
};

// The user nobody, for runs as a user whom rights stop.
constexpr uint kNobody = 65534;
// The wrapper that starts a program as nobody, without further groups.
inline QStringList asNobody()
{
    return {QStringLiteral("setpriv"),
            QStringLiteral("--reuid=%1").arg(kNobody),
            QStringLiteral("--regid=%1").arg(kNobody),
            QStringLiteral("--clear-groups"),
            QStringLiteral("--")};
}

// Gives nobody what the test made; what is nobody's already is left alone (a change of owner is a change of
// the file to a run that looks at its finer state).
inline void chownTreeToNobody(const QString& folder)
{
    const auto own = [](const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        struct stat st;
        if (::lstat(name.constData(), &st) == 0 && st.st_uid != kNobody)
            ::lchown(name.constData(), kNobody, kNobody);
    };
    own(folder);
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}

// An immutable file while the object lives (root cannot replace it either).
struct Immutable
{
    QString file;
    bool ok;
    explicit Immutable(const QString& path)
        : file(path)
        , ok(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0)
    {}
    ~Immutable()
    {
        if (ok)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), file});
    }
};

// The program of a computer's run: its configuration first, then its ini file and the switches.
inline ProgramRun
runSync(const Computer& computer, const QStringList& switches, const QString& program = QStringLiteral(SYNC_PROGRAM))
{
    return runProgram(
        program, QStringList{computer.config, QStringLiteral("-ini"), computer.ini} + switches, computer.home);
}

// A run's status, its error output and the computer's log, for the message of a failed expectation.
inline std::string shown(const ProgramRun& run, const Computer& computer)
{
    const QString text = QStringLiteral("status ") + QString::number(run.status) + QStringLiteral("\nstderr: ") +
                         run.err + QStringLiteral("\nlog:\n") + computer.log();
    return text.toStdString();
}
