#include "FakeSession.h"
#include "autostart/Runner.h"
#include "base/StdRegistry.h"
#include "base/StdTask.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "programs/autostart/AutoStartForm.h"
#include "programs/autostart/AutoStartForm1.h"
#include "programs/autostart/AutoStartModule.h"
#include "support/ActiveWindow.h"
#include "support/PrivateBus.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

const QString SyncKey = "Software\\vusk\\Sync";

// A session of the test's own: a private bus that stands for both the system and the session bus, with
// logind and the session manager on it. Each test runs in a process of its own, so the process's buses
// are this one. The runner's list starts stand-ins from the test's folder.
class AutoStartSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bus = std::make_unique<PrivateBus>(busDir.file("bus"));
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        AutoStartModule::SetAppFolder(dir.path());
        AutoStartModule::ActiveSection.clear();
        AutoStartModule::EndingSession = false;
        StdTask::CancelFlag = false;
        bin = writeStandIns(dir);
    }
    void TearDown() override
    {
        AutoStartModule::SetAppFolder(QString());
        const qint64 sleeper = dir.read("bin/pid.txt").trimmed().toLongLong();
        if (sleeper > 0)
            ::kill(static_cast<pid_t>(sleeper), SIGKILL);
    }

    void writeIni(const QStringList& lines) { dir.write("autostart.ini", lines.join("\r\n").toUtf8() + "\r\n"); }
    void setChoice(const QString& value)
    {
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SyncKey, "Shutdown", value);
    }
    QString choice() const { return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SyncKey, "Shutdown"); }

    // A resident runner in this process, asked by the session manager.
    std::unique_ptr<AutoStartForm> residentRunner()
    {
        auto form = std::make_unique<AutoStartForm>();
        form->Load();
        form->Timer1->setInterval(20);
        form->Timer3->setInterval(20);
        AutoStartModule::ConnectSessionEnd(*form);
        form->BecomeResident();
        return form;
    }

    // The lines the stand-in was started with.
    QStringList started() const { return QString::fromUtf8(dir.read("bin/args.txt")).split('\n', Qt::SkipEmptyParts); }

    // A limit for a busy machine, where the runner may take many seconds to start.
    static bool waitFor(const std::function<bool()>& condition, int ms = 30000)
    {
        return QTest::qWaitFor(condition, ms);
    }

    TempDir busDir;
    std::unique_ptr<PrivateBus> bus;
    TempDir dir;
    QString bin;
    ScriptedPrompter prompter;
};

} // namespace

TEST_F(AutoStartSessionTest, RefusesTheEndRunsTheListAndEndsTheSessionAsStored)
{
    struct Case
    {
        const char* choice;
        bool sessionManager;
        QString ending; // the call that ends the session
    };
    const QList<Case> cases = {
        {"shutdown", true, "PowerOff false locks=0"},
        {"reboot", true, "Reboot false locks=0"},
        {"logoff", true, "Logout 1"},
        {"logoff", false, "Terminate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.choice) + (c.sessionManager ? "" : " without a session manager"));
        QFile::remove(dir.file("bin/args.txt"));
        AutoStartModule::EndingSession = false;
        FakeSession session(bus->address(), c.sessionManager);
        ASSERT_TRUE(session.serving());
        setChoice(c.choice);
        writeIni({"Wait 1", "", "[start]", "[shutdown]", bin + "/stand-in \"" + dir.file("x.sync") + "\" -exitok"});

        std::unique_ptr<AutoStartForm> runner = residentRunner();
        EXPECT_EQ(session.heldLocks(), 1);
        if (c.sessionManager)
            session.queryEndSession();
        else
            EXPECT_FALSE(runner->QueryUnload(AutoStartForm::CloseKind::SessionEnd));
        ASSERT_TRUE(waitFor([&] { return session.calls().contains(c.ending); }));

        // The list ran in the window (its wait line first), then the window went away.
        EXPECT_EQ(started(), QStringList({dir.file("x.sync"), "-exitok"}));
        EXPECT_EQ(QString(runner->vuskSheet1->ListItems(1)->Text()).remove(u'\n'),
                  bin + "/stand-in \"" + dir.file("x.sync") + "\" -exitok");
        EXPECT_EQ(runner->vuskSheet1->ListItems(1)->Icon(), "ok");
        EXPECT_TRUE(runner->isHidden());
        EXPECT_EQ(AutoStartModule::ActiveSection, "shutdown");
        QStringList expected = {"Inhibit shutdown|Tandrel Scheduler|block", c.ending};
        if (c.sessionManager) {
            expected.insert(1, "EndSessionResponse false");
            expected.prepend("RegisterClient autostart");
            // Our own end comes back as a query, which is let through: the runner ends with the session.
            session.queryEndSession();
            ASSERT_TRUE(waitFor([&] { return session.responses().size() == 2; }));
            EXPECT_EQ(session.responses(), QList<bool>({false, true}));
            expected << "EndSessionResponse true";
            EXPECT_TRUE(runner->Unloaded());
        }
        EXPECT_EQ(session.calls(), expected);
    }
}

TEST_F(AutoStartSessionTest, AFailedEndIsNoticedAndTheNextEndRunsTheListAgain)
{
    FakeSession session(bus->address());
    setChoice("shutdown");
    writeIni({"[shutdown]", bin + "/stand-in \"" + dir.file("y.sync") + "\""});
    std::unique_ptr<AutoStartForm> runner = residentRunner();
    session.failNext("PowerOff");
    prompter.answer(Prompter::Answer::Ok);

    session.queryEndSession();
    ASSERT_TRUE(waitFor([&] { return prompter.messages.size() == 1; }));
    // Why, in German (the service's own text is English).
    EXPECT_EQ(prompter.messages[0].text,
              "Die Sitzung konnte nicht beendet werden.\n\nDas System erlaubt es nicht (keine Berechtigung).");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
    EXPECT_FALSE(AutoStartModule::EndingSession);
    EXPECT_FALSE(runner->Unloaded());
    // Resident again, and holding shutdowns up again.
    EXPECT_TRUE(waitFor([&] { return session.heldLocks() == 1; }));

    session.queryEndSession();
    ASSERT_TRUE(waitFor([&] { return session.calls().count("PowerOff false locks=0") == 2; }));
    EXPECT_EQ(session.responses(), QList<bool>({false, false}));
    EXPECT_EQ(started(), QStringList({dir.file("y.sync"), dir.file("y.sync")}));
}

TEST_F(AutoStartSessionTest, CancellingTheListKeepsTheSessionAndAFurtherRequestStartsNoSecondRun)
{
    FakeSession session(bus->address());
    setChoice("shutdown");
    writeIni({"[shutdown]", bin + "/sleeper", bin + "/stand-in \"" + dir.file("z.sync") + "\""});
    std::unique_ptr<AutoStartForm> runner = residentRunner();

    // The list runs inside the event handling of the waits below, so the user acts from a timer.
    int step = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        const bool programRuns = !dir.read("bin/pid.txt").isEmpty();
        if (step == 0 && programRuns) {
            EXPECT_TRUE(runner->isVisible());
            EXPECT_EQ(runner->vuskButton1->caption(), "Abbrechen");
            EXPECT_TRUE(runner->vuskButton2->isVisible());
            SaveScreenshot(runner.get(), "autostart-shutdown-list");
            // A second request while the list runs: refused, nothing more runs.
            session.queryEndSession();
            step = 1;
        } else if (step == 1 && session.responses().size() == 2) {
            QTest::mouseClick(runner->vuskButton1, Qt::LeftButton);
            step = 2;
        } else if (step == 3 && programRuns) {
            // "Windows beenden" is the button Enter presses.
            QTest::keyClick(runner->vuskSheet1, Qt::Key_Return);
            step = 4;
        }
    });
    user.start(10);

    session.queryEndSession();
    ASSERT_TRUE(waitFor([&] { return step == 2 && runner->isHidden(); }));
    EXPECT_EQ(session.responses(), QList<bool>({false, false}));
    EXPECT_FALSE(QFile::exists(dir.file("bin/args.txt")));
    EXPECT_FALSE(session.calls().join(',').contains("PowerOff"));
    EXPECT_EQ(session.heldLocks(), 1);
    EXPECT_FALSE(runner->Unloaded());

    // The next end runs the list again; "Windows beenden" ends the session at once and leaves the
    // program of the list running.
    const qint64 first = dir.read("bin/pid.txt").trimmed().toLongLong();
    QFile::remove(dir.file("bin/pid.txt"));
    step = 3;
    session.queryEndSession();
    ASSERT_TRUE(waitFor([&] { return session.calls().contains("PowerOff false locks=0"); }));
    EXPECT_EQ(step, 4);
    const qint64 second = dir.read("bin/pid.txt").trimmed().toLongLong();
    EXPECT_EQ(::kill(static_cast<pid_t>(second), 0), 0);
    ::kill(static_cast<pid_t>(first), SIGKILL);
    EXPECT_FALSE(QFile::exists(dir.file("bin/args.txt")));
}

// The session is ended only when what the list's "execute" lines started has run to its end: the end of
// the session would end it. Meanwhile the window says what it waits for.
TEST_F(AutoStartSessionTest, TheSessionEndsOnlyWhenWhatTheListExecutedHasEnded)
{
    FakeSession session(bus->address());
    setChoice("shutdown");
    const QString go = dir.file("go");
    writeIni({"[shutdown]",
              "execute /bin/sh -c \"n=0; while [ ! -e '" + go + "' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); " +
                  "done; echo fertig >> '" + dir.file("out.txt") + "'\""});
    std::unique_ptr<AutoStartForm> runner = residentRunner();

    // The list runs inside the event handling of the waits below, so the test looks from a timer.
    bool waiting = false;
    QStringList callsWhileWaiting;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        const SheetRow first = runner->vuskSheet1->ListItems(1);
        if (waiting || !first || first->Text() != "warte auf das Ende gestarteter Programme")
            return;
        waiting = true;
        callsWhileWaiting = session.calls();
        EXPECT_TRUE(runner->isVisible());
        SaveScreenshot(runner.get(), "autostart-shutdown-waits-for-execute");
        dir.write("go", "");
    });
    look.start(10);

    session.queryEndSession();
    ASSERT_TRUE(waitFor([&] { return session.calls().contains("PowerOff false locks=0"); }));
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(callsWhileWaiting.join(',').contains("PowerOff"));
    EXPECT_EQ(dir.read("out.txt"), QByteArray("fertig\n"));
    EXPECT_EQ(runner->vuskSheet1->ListItems(1)->Icon(), "ok");
}

TEST_F(AutoStartSessionTest, AListOfWaitLinesHoldsNothingUp)
{
    FakeSession session(bus->address());
    writeIni({"Wait 5", "[shutdown]", "wait 3"});
    std::unique_ptr<AutoStartForm> runner = residentRunner();
    EXPECT_EQ(session.heldLocks(), 0);

    session.queryEndSession();
    ASSERT_TRUE(waitFor([&] { return session.responses().size() == 1; }));
    EXPECT_EQ(session.responses(), QList<bool>({true}));
    EXPECT_TRUE(runner->Unloaded());
    EXPECT_EQ(session.calls(), QStringList({"RegisterClient autostart", "EndSessionResponse true"}));
}

TEST_F(AutoStartSessionTest, WithoutAStoredChoiceTheUserChoosesInTheWindow)
{
    struct Case
    {
        const char* stored;
        bool store;     // "als Standard festlegen" ticked
        QString button; // "reboot", "logoff" or "" for Esc
        QString ending; // the call that ends the session
        QString afterwards;
    };
    const QList<Case> cases = {
        {"Reboot", true, "reboot", "Reboot false locks=0", "reboot"},
        {"", false, "logoff", "Logout 1", ""},
        {"irgendwas", false, "", "", "irgendwas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        FakeSession session(bus->address());
        setChoice(c.stored);
        writeIni({"[shutdown]", bin + "/stand-in \"" + dir.file("w.sync") + "\""});
        AutoStartModule::EndingSession = false;
        std::unique_ptr<AutoStartForm> runner = residentRunner();

        session.queryEndSession();
        ASSERT_TRUE(waitFor([&] { return runner->ChoiceWindow() && runner->ChoiceWindow()->isVisible(); }));
        AutoStartForm1* window = runner->ChoiceWindow();
        EXPECT_EQ(window->size(), QSize(314, 200));
        ASSERT_TRUE(waitForActiveWindow(window));
        if (c.store) {
            window->Check1->setFocus();
            QTest::keyClick(window->Check1, Qt::Key_Space);
            SaveScreenshot(window, "autostart-windows-beenden");
        }
        if (c.button == "reboot")
            QTest::mouseClick(window->Command3, Qt::LeftButton);
        else if (c.button == "logoff")
            QTest::mouseClick(window->Command1, Qt::LeftButton);
        else
            QTest::keyClick(window, Qt::Key_Escape);

        if (!c.ending.isEmpty()) {
            ASSERT_TRUE(waitFor([&] { return session.calls().contains(c.ending); }));
            EXPECT_TRUE(AutoStartModule::EndingSession);
        } else {
            ASSERT_TRUE(waitFor([&] { return !runner->ChoiceWindow(); }));
            EXPECT_FALSE(AutoStartModule::EndingSession);
            EXPECT_EQ(session.heldLocks(), 1);
            EXPECT_EQ(session.calls().size(), 3); // registered, the lock, the refusal
            EXPECT_FALSE(runner->Unloaded());
        }
        EXPECT_EQ(choice(), c.afterwards);
    }
}

TEST_F(AutoStartSessionTest, AResidentRunnerProcessRunsItsListAtTheSessionEnd)
{
    FakeSession session(bus->address());
    setChoice("shutdown");
    QDir().mkpath(dir.file("Programm"));
    const QString program = dir.file("Programm/autostart");
    ASSERT_TRUE(QFile::copy(AUTOSTART_PROGRAM, program));
    dir.write("Programm/autostart.ini",
              ("[start]\r\n[shutdown]\r\n" + bin + "/stand-in \"" + dir.file("p.sync") + "\"\r\n").toUtf8());

    QProcess runner;
    runner.setProcessChannelMode(QProcess::ForwardedChannels);
    runner.start(program, {"-load"});
    ASSERT_TRUE(runner.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return session.calls().contains("Inhibit shutdown|Tandrel Scheduler|block"); }));
    EXPECT_EQ(session.heldLocks(), 1);

    session.queryEndSession();
    ASSERT_TRUE(waitFor([&] { return session.calls().contains("PowerOff false locks=0"); }));
    EXPECT_EQ(started(), QStringList({dir.file("p.sync")}));
    // The session manager asks again, as our own end makes it do: the runner lets it through and ends.
    // Its answer has reached the session manager before it ended.
    session.queryEndSession();
    EXPECT_TRUE(runner.waitForFinished(60000));
    EXPECT_EQ(runner.exitCode(), 0);
    EXPECT_EQ(session.responses(), QList<bool>({false, true}));
}
