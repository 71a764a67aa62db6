// A second engine in a process of its own, for the test of two engines on one exchange folder.
//
//   engine_lock_peer FOLDER hold SIGNALS   takes the lock, adds a record, creates SIGNALS/held, waits for
//                                          SIGNALS/release, saves, unlocks, creates SIGNALS/released
//   engine_lock_peer FOLDER look SIGNALS   as hold, but saves nothing: only unlocks (exit 0 when the lock went)
//   engine_lock_peer FOLDER retry SIGNALS  takes the lock answering every lock question with Retry (the first
//                                          question's text in SIGNALS/asked), then prints "taken"
//                                          and the number of records it loaded, saves and unlocks
//   engine_lock_peer FOLDER gap SIGNALS    waits for SIGNALS/go, then tries once to take the lock: creates
//                                          SIGNALS/held when it has it (else SIGNALS/refused and ends), waits for
//                                          SIGNALS/release, saves, unlocks, creates SIGNALS/released
// Exit code 0 when the engine did what the mode says.
#include "base/Prompter.h"
#include "core/SyncEngine.h"
#include "transport/vuskConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

QString signalsFolder;

void touch(const QString& name)
{
    QFile file(signalsFolder + QLatin1Char('/') + name);
    file.open(QIODevice::WriteOnly);
}

bool waitFor(const QString& name, int seconds)
{
    const QDeadlineTimer deadline(seconds * 1000);
    while (!QFile::exists(signalsFolder + QLatin1Char('/') + name)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Answers every lock question with Retry after a short pause, and gives up after about half a minute; with
// once, answers Abort at once.
class RetryPrompter : public Prompter
{
public:
    int asked = 0;
    bool once = false;
    Answer message(const Message& message) override
    {
        ++asked;
        // The first question's text appears whole under its name: written aside, then renamed.
        const QString first = signalsFolder + QStringLiteral("/asked");
        if (!QFile::exists(first)) {
            QFile file(first + QStringLiteral(".part"));
            if (file.open(QIODevice::WriteOnly))
                file.write(message.text.toUtf8() + '\n');
            file.close();
            QFile::rename(first + QStringLiteral(".part"), first);
        }
        if (once)
            return Answer::Abort;
        QThread::msleep(50);
        return asked > 600 ? Answer::Abort : Answer::Retry;
    }
    std::optional<QString> input(const Input&) override { return std::nullopt; }
    QString chooseFile(const FileChoice&) override { return QString(); }
};

class PeerEngine : public SyncEngine
{
public:
    PeerEngine()
        : SyncEngine(std::make_unique<vuskConnection>())
    {}
    SyncDatabase& index() { return m_index; }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 64;
    const QString folder = args.at(1);
    const QString mode = args.at(2);
    signalsFolder = args.at(3);

    PeerEngine engine;
    engine.Settings.SyncFolder = folder;
    RetryPrompter prompter;
    Prompter::install(&prompter);

    if (mode == QLatin1String("hold")) {
        if (!engine.ConnectAndLoad(QString(), QString(), true))
            return 2;
        touch(QStringLiteral("held"));
        if (!waitFor(QStringLiteral("release"), 60))
            return 4;
        // The record goes in only now, so an engine that read the index without waiting for the lock would
        // miss it.
        engine.index().Add(QStringLiteral("ID={A}|Type=file|Text=a.txt"));
        engine.SaveAndDisconnect(true);
        touch(QStringLiteral("released"));
        return prompter.asked == 0 ? 0 : 5;
    }

    if (mode == QLatin1String("look")) {
        if (!engine.ConnectAndLoad(QString(), QString(), true))
            return 2;
        touch(QStringLiteral("held"));
        if (!waitFor(QStringLiteral("release"), 60))
            return 4;
        const bool unlocked = engine.ReleaseFolder(folder);
        engine.Disconnect();
        touch(QStringLiteral("released"));
        return unlocked ? 0 : 7;
    }

    if (mode == QLatin1String("gap")) {
        // The front waits for one of the two signals: every way out leaves one.
        if (!waitFor(QStringLiteral("go"), 600)) {
            touch(QStringLiteral("refused"));
            return 4;
        }
        prompter.once = true;
        if (!engine.ConnectAndLoad(QString(), QString(), true)) {
            touch(QStringLiteral("refused"));
            return 2;
        }
        touch(QStringLiteral("held"));
        if (!waitFor(QStringLiteral("release"), 600))
            return 4;
        const bool saved = engine.SaveAndDisconnect(true);
        touch(QStringLiteral("released"));
        return saved ? 0 : 6;
    }

    if (mode == QLatin1String("retry")) {
        if (!engine.ConnectAndLoad(QString(), QString(), true))
            return 3;
        const bool found = !engine.Find(QStringLiteral("ID"), QStringLiteral("{A}")).isEmpty();
        std::printf("taken %s\n", found ? "after-save" : "before-save");
        std::fflush(stdout);
        touch(QStringLiteral("taken"));
        engine.SaveAndDisconnect(true);
        return 0;
    }
    return 64;
}
