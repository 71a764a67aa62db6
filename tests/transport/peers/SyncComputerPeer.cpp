// One computer's run in a process of its own, as the scheduler starts the program: load the configuration,
// run it, save the configuration. Tests kill it at any moment or start two at once.
//
//   sync_computer CONFIG [FLAGS] [--wait] [--nolock] [--ignore] [--pause DIR] [--expire]
//
// --expire removes the expired backup sets of the configuration (as -removeexpiredbackups) instead of a run.
// Nobody is asked: the unattended answers decide, except that with --wait a locked exchange folder is
// waited for (Retry) instead of given up, and with --ignore the lock question is answered "Ignorieren".
// --nolock runs as the switch -nolock of a timed task does, without the lock. With --pause the run stands still at
// its first action (before it writes anything for it), or at the first one that names the text of the file DIR/on:
// it makes the file DIR/paused and goes on once DIR/go is there. Prints one line per action ("ACTION
// ..."), error ("ERROR ..."), warning ("WARNING ...") and result ("RESULT kind text"). Exit code 0 when the run
// reported no error, 1 otherwise, 2 when the configuration cannot be read.
#include "base/Prompter.h"
#include "base/StdParameter.h"
#include "core/SyncEngineEvents.h"
#include "transport/SyncEngineTransport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace {

void say(const char* what, const QString& text)
{
    std::printf("%s %s\n", what, text.toUtf8().constData());
    std::fflush(stdout);
}

class Printer : public SyncEngineEvents
{
public:
    int errors = 0;
    void LogResult(const QString& msg, qint16 typ) override
    {
        say("RESULT", QString::number(typ) + QLatin1Char(' ') + msg);
        if (typ == 2)
            ++errors;
    }
    void ListError(const QString& msg) override
    {
        say("ERROR", msg);
        ++errors;
    }
    void ListWarning(const QString& msg) override { say("WARNING", msg); }
    void ListStartAction(const QString& msg) override
    {
        m_action = msg;
        say("ACTION", msg);
        if (pause.isEmpty())
            return;
        QFile on(pause + QStringLiteral("/on"));
        if (on.open(QIODevice::ReadOnly) && !msg.contains(QString::fromUtf8(on.readAll())))
            return;
        QFile(pause + QStringLiteral("/paused")).open(QIODevice::WriteOnly);
        while (!QFileInfo::exists(pause + QStringLiteral("/go")))
            QThread::msleep(20);
        pause.clear();
    }
    QString pause;
    void ListEndAction(const QString& errtxt) override
    {
        if (!errtxt.isEmpty()) {
            say("ERROR", m_action + QStringLiteral(" -> ") + errtxt);
            ++errors;
        }
    }

private:
    QString m_action;
};

// Waits for a locked folder: every lock question is answered Retry after a short pause.
class WaitingPrompter : public Prompter
{
public:
    bool ignore = false;
    Answer message(const Message& message) override
    {
        if (message.buttons != Buttons::AbortRetryIgnore)
            return defaultAnswerOf(message);
        if (ignore)
            return Answer::Ignore;
        QThread::msleep(20);
        return ++m_asked > 1500 ? Answer::Abort : Answer::Retry;
    }
    std::optional<QString> input(const Input&) override { return std::nullopt; }
    QString chooseFile(const FileChoice&) override { return QString(); }

private:
    int m_asked = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const bool wait = args.removeAll(QStringLiteral("--wait")) > 0;
    const bool ignore = args.removeAll(QStringLiteral("--ignore")) > 0;
    QString pause;
    if (const qsizetype at = args.indexOf(QStringLiteral("--pause")); at >= 0 && at + 1 < args.size()) {
        pause = args.at(at + 1);
        args.remove(at, 2);
    }
    const bool expire = args.removeAll(QStringLiteral("--expire")) > 0;
    if (args.removeAll(QStringLiteral("--nolock")) > 0)
        StdParameter::SetParameter(QStringLiteral("nolock"), QString());
    if (args.isEmpty())
        return 64;
    const QString config = args.takeFirst();
    const QString flags = args.isEmpty() ? QString() : args.takeFirst();

    WaitingPrompter waiting;
    waiting.ignore = ignore;
    if (wait || ignore)
        Prompter::install(&waiting);
    if (!QFileInfo::exists(config))
        return 2;
    std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    engine->Settings.Load(config);
    Printer printer;
    printer.pause = pause;
    engine->setOwner(&printer);
    if (expire) {
        engine->DeleteVersions(QStringLiteral("*"));
        return printer.errors == 0 ? 0 : 1;
    }
    engine->Pellvar(flags, QString());
    if (!engine->Settings.Save()) {
        say("ERROR", QStringLiteral("configuration not saved: ") + engine->Settings.LastError);
        return 1;
    }
    return printer.errors == 0 ? 0 : 1;
}
