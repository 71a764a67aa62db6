/*
 * Checks the prompts for a key (SyncKey) and for a login (SyncAuth), first as plain forms and then
 * as they come up inside real runs and connections. RunComputer or vuskConnection triggers a
 * prompt, InstalledDialogs supplies the real form, and ModalScript plays the user in it, one step
 * for each prompt expected. A step must be registered before the call that leads to its prompt,
 * and done() afterwards tells that all steps were used. The last test reads the run's closing
 * message to see that waiting at a prompt is not counted as work.
 */
#include "DialogTestSupport.h"
#include "FtpTestSupport.h"
#include "RunComputer.h"
#include "base/StdHttp.h"
#include "dialogs/SyncAuth.h"
#include "dialogs/SyncKey.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

// Ok is enabled exactly while the box holds something, and Tag tells how the form was closed: "*"
// for Ok, empty for Esc.
TEST(KeyPrompt, OkFollowsTheBoxWhichTakesSixteenHiddenCharacters)
{
    SyncKey form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Verschlüsselung"));
    EXPECT_FALSE(form.vuskButton1->Enabled());
    EXPECT_FALSE(form.Label2->isVisible());
    EXPECT_EQ(form.T_Key->echoMode(), QLineEdit::Password);

    QTest::keyClicks(form.T_Key, QStringLiteral("geheim"));
    EXPECT_TRUE(form.vuskButton1->Enabled());
    // Six characters are there already and thirteen more are typed, but just ten fit: "geheim" and
    // "0123456789" make sixteen, and "abc" is dropped.
    QTest::keyClicks(form.T_Key, QStringLiteral("0123456789abc"));
    EXPECT_EQ(form.T_Key->text(), QStringLiteral("geheim0123456789"));
    // The displayed text consists of mask characters, so it must differ from the real one.
    EXPECT_NE(form.T_Key->displayText(), form.T_Key->text());
    form.T_Key->selectAll();
    QTest::keyClick(form.T_Key, Qt::Key_Backspace);
    EXPECT_FALSE(form.vuskButton1->Enabled());
    // Enter on the disabled Ok does nothing; Esc is Abbrechen.
    QTest::keyClick(form.T_Key, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Tag.isEmpty());
    // Blanks count as a key too: what matters is that the box is not empty, not what it holds.
    QTest::keyClicks(form.T_Key, QStringLiteral("   "));
    EXPECT_TRUE(form.vuskButton1->Enabled());
    QTest::keyClick(form.T_Key, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Tag, QStringLiteral("*"));
    // The same form is used again with Tag still "*" from before; Esc has to clear it, or a
    // cancelled prompt would pass for an accepted one.
    form.show();
    QTest::keyClick(form.T_Key, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Tag, QString());
}

// Computer a fills the exchange with a key it already has, b first types a wrong key and then the
// right one, and c gives up. The three share the exchange folder and nothing else.
TEST(KeyPrompt, AnEncryptedExchangeAsksUntilTheKeyFitsAndAbbrechenEndsTheAsking)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    RunComputer b(root, QStringLiteral("b"), exchange);
    RunComputer c(root, QStringLiteral("c"), exchange);
    // All three need the same settings, since b and c have to undo what a did to the files.
    for (RunComputer* computer : {&a, &b, &c}) {
        computer->settings().EncryptExtension = QStringLiteral(".bf");
        computer->settings().flags = QStringLiteral("zip encrypt");
    }
    // Set for a alone, so a runs before any dialogs are installed, while b and c have to ask.
    a.settings().SavedKey = QStringLiteral("geheim");
    QByteArray binary;
    // The values run from 0 to 250 and repeat after 251 bytes, so the data holds zero bytes and
    // bytes above 127, which treating it as text would spoil.
    for (int i = 0; i < 70000; ++i)
        binary.append(char(i * 7 % 251));
    a.write(QStringLiteral("secret.txt"), "nobody reads this");
    a.write(QStringLiteral("deep/data.bin"), binary);
    a.run();
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    // Either name will do: the test asks for a zipped and encrypted file, not for how the original
    // extension is handled.
    EXPECT_TRUE(QFile::exists(exchange + QStringLiteral("/secret.txt.zip.bf")) ||
                QFile::exists(exchange + QStringLiteral("/secret.zip.bf")))
        << filesBelow(exchange).join(u' ').toStdString();
    QFile index(exchange + QStringLiteral("/index.dat"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    // The exchange must carry its keytest entry before the other two computers are asked for a
    // key.
    ASSERT_TRUE(index.readAll().contains("Type=keytest"));

    InstalledDialogs dialogs;
    {
        ModalScript script;
        // The prompt asks again where it stood, as large as it was: the warning has its room from the start.
        QRect first;
        // Both steps hold first by reference: the first one stores the geometry, the second
        // compares with it. It therefore has to live until b.run() has returned.
        script
            .then<SyncKey>([&first](SyncKey* form) {
                EXPECT_TRUE(form->T_Key->text().isEmpty());
                EXPECT_FALSE(form->Label2->isVisible());
                // Moved aside by the user: the prompt asked again stands there too, not back in the middle.
                form->move(form->pos() + QPoint(40, 30));
                first = form->geometry();
                QTest::keyClicks(form->T_Key, QStringLiteral("falsch"));
                click(form->vuskButton1);
            })
            .then<SyncKey>([&first](SyncKey* form) {
                EXPECT_EQ(form->geometry(), first);
                EXPECT_TRUE(form->Label2->isVisible());
                EXPECT_EQ(form->Label2->text(), QStringLiteral("falscher Schlüssel!"));
                EXPECT_EQ(form->T_Key->text(), QStringLiteral("falsch"));
                SaveScreenshot(form, QStringLiteral("dialogs/key-wrong"));
                // The wrong key is selected where the typing goes: the right key typed next replaces it.
                EXPECT_TRUE(form->T_Key->hasFocus());
                EXPECT_EQ(form->T_Key->selectedText(), QStringLiteral("falsch"));
                QTest::keyClicks(form->T_Key, QStringLiteral("geheim"));
                EXPECT_EQ(form->T_Key->text(), QStringLiteral("geheim"));
                QTest::keyClick(form->T_Key, Qt::Key_Return);
            });
        // Both prompts are played inside this call.
        b.run();
        EXPECT_TRUE(script.done());
    }
    EXPECT_EQ(b.read(QStringLiteral("secret.txt")), QByteArray("nobody reads this"));
    // The comparison covers the whole way through zipping, encrypting and back, for a file in a
    // subfolder as well.
    EXPECT_EQ(b.read(QStringLiteral("deep/data.bin")), binary);

    {
        ModalScript script;
        script.then<SyncKey>([](SyncKey* form) {
            QTest::keyClicks(form->T_Key, QStringLiteral("falsch"));
            // In this form vuskButton2 is Abbrechen and vuskButton1 is Ok. The key typed before
            // must not be tried, and with one step in the script no further prompt may come.
            click(form->vuskButton2);
        });
        c.run();
        EXPECT_TRUE(script.done());
    }
    // Without the key nothing may arrive under the real names, not even unreadable data.
    EXPECT_FALSE(c.exists(QStringLiteral("secret.txt")));
    EXPECT_FALSE(c.exists(QStringLiteral("deep/data.bin")));
}

TEST(LoginPrompt, AnFtpLocationWithAQuestionMarkAsksOnceForThePassword)
{
    TempDir root;
    const QString served = root.file(QStringLiteral("ftp"));
    QDir().mkpath(served + QStringLiteral("/ex"));
    PeerProcess server;
    // The colon also separates user and password in an address, and the blanks need care there
    // too, so this password shows whether the typed answer passes through unharmed.
    const QString password = QStringLiteral(u"Wald: und Wiese");
    ASSERT_TRUE(server.start(QStringLiteral("/usr/bin/python3"),
                             {peerScript(QStringLiteral("ftp_server.py")),
                              QStringLiteral("--root"),
                              served,
                              QStringLiteral("--user"),
                              QStringLiteral("anna"),
                              QStringLiteral("--password"),
                              password},
                             QStringLiteral("READY ")));
    const QByteArray out = server.output();
    // The server names its port itself, in a line such as "READY 2121". Six is the length of
    // "READY "; what follows up to the line's end is the number, and text that is none gives 0,
    // which the next line refuses.
    const int port = out.mid(out.indexOf("READY ") + 6).split('\n').value(0).trimmed().toInt();
    ASSERT_GT(port, 0);
    // The "?" in the password's place is what makes the connection ask. The user name is written
    // into the address scrambled and has to appear in the prompt as plain "anna".
    const QString location =
        QStringLiteral("ftp://%1:?@127.0.0.1:%2/ex/").arg(StdHttp::ScramblePassword(QStringLiteral("anna"))).arg(port);
    RunComputer a(root, QStringLiteral("a"), location);
    a.write(QStringLiteral("one.txt"), "first");

    InstalledDialogs dialogs;
    {
        ModalScript script;
        script.then<SyncAuth>([&](SyncAuth* form) {
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Authentifizierung"));
            EXPECT_EQ(form->T_User->text(), QStringLiteral("anna"));
            EXPECT_TRUE(form->T_Passwd->text().isEmpty());
            EXPECT_EQ(form->T_Passwd->echoMode(), QLineEdit::Password);
            // The user is known from the address, so the typing can go straight to the password.
            EXPECT_EQ(form->focusWidget(), form->T_Passwd);
            QTest::keyClicks(form->T_Passwd, password);
            SaveScreenshot(form, QStringLiteral("dialogs/login"));
            QTest::keyClick(form->T_Passwd, Qt::Key_Return);
        });
        a.run();
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
        // The file has reached the served folder, so the login was accepted and the transfer done,
        // not just the prompt closed.
        EXPECT_TRUE(QFile::exists(served + QStringLiteral("/ex/one.txt")))
            << filesBelow(served).join(u' ').toStdString();
    }

    // The answer holds for the connection: connecting again asks nothing (an unexpected prompt fails).
    vuskConnection connection;
    // This new connection object does not have the answer given during the run, so it asks once.
    // The script holds one step for its two calls of Connect.
    ModalScript again;
    again.then<SyncAuth>([&](SyncAuth* form) {
        QTest::keyClicks(form->T_Passwd, password);
        click(form->vuskButton1);
    });
    ASSERT_TRUE(connection.Connect(location, QString())) << connection.LastError.toStdString();
    EXPECT_TRUE(again.done());
    // Disconnecting must not forget the password, or the next Connect would ask again.
    connection.Disconnect();
    EXPECT_TRUE(connection.Connect(location, QString())) << connection.LastError.toStdString();
    connection.Disconnect();
}

TEST(LoginPrompt, TheFocusGoesToTheFirstEmptyBoxAndClosingKeepsTheBoxes)
{
    // With a user given, the password is the first empty box; without one it is the user's box.
    // The two cases also cover both ways of closing, Return and Esc.
    const struct
    {
        const char* user;
        bool focusOnPassword;
        Qt::Key close;
    } cases[] = {{"anna", true, Qt::Key_Return}, {"", false, Qt::Key_Escape}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.user);
        SyncAuth form;
        form.T_User->setText(QString::fromUtf8(test.user));
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(form.focusWidget(), test.focusOnPassword ? form.T_Passwd : form.T_User);
        // Sent to whichever box has the focus, so the key must close the form from either one.
        QTest::keyClick(QApplication::focusWidget(), test.close);
        EXPECT_FALSE(form.isVisible());
        // The form leaves its boxes alone on closing, also after Esc; whoever opened it can still
        // read them.
        EXPECT_EQ(form.T_User->text(), QString::fromUtf8(test.user));
        EXPECT_EQ(form.T_Passwd->text(), QString());
    }
}

// The run's figures count its work: four seconds at the key prompt make neither the duration longer nor the
// rate smaller.
TEST(KeyPrompt, TheTimeAtThePromptIsNoPartOfTheRunsDurationOrRate)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange"));
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    a.settings().EncryptExtension = QStringLiteral(".bf");
    // Encrypting without zipping leaves the amount of data at 400000 bytes, the 390,6 KB of the
    // message. No key is saved, so the run has to ask.
    a.settings().flags = QStringLiteral("encrypt");
    QByteArray data;
    for (int i = 0; i < 400000; ++i)
        data.append(char(i * 13 % 251));
    a.write(QStringLiteral("gross.bin"), data);

    InstalledDialogs dialogs;
    ModalScript script;
    script.then<SyncKey>([](SyncKey* form) {
        // Waits with the event loop running, so the prompt stays alive while the time passes.
        QTest::qWait(4000);
        QTest::keyClicks(form->T_Key, QStringLiteral("geheim"));
        QTest::keyClick(form->T_Key, Qt::Key_Return);
    });
    // The run's own time is what the whole run took beside the prompt's four seconds, however slow the machine.
    QElapsedTimer whole;
    whole.start();
    a.run();
    // If the whole call takes 4300 ms, 0.3 seconds remain as work. The typing at the prompt is
    // still contained, so this is an upper bound.
    const double workSeconds = double(whole.elapsed() - 4000) / 1000;
    EXPECT_TRUE(script.done());
    const QStringList succeeded = a.recorder.results.filter(QStringLiteral("erfolgreich abgeschlossen"));
    ASSERT_EQ(succeeded.size(), 1) << a.recorder.events.join(u'\n').toStdString();
    // "(1/1 Dateien, 390,6 KB, 0:00:01, 1,2 MB/s)": the duration and the rate behind it.
    const QStringList parts = succeeded.first().section(QLatin1Char('('), -1).chopped(1).split(QStringLiteral(", "));
    ASSERT_GE(parts.size(), 4) << succeeded.first().toStdString();
    // Counted from the end: the rate is last and the duration stands before it, whatever comes
    // earlier.
    const QStringList hms = parts.at(parts.size() - 2).split(QLatin1Char(':'));
    ASSERT_EQ(hms.size(), 3) << succeeded.first().toStdString();
    // The message gives whole seconds, hence the one second to spare. With 0.3 seconds of work
    // 0:00:01 passes, while a duration including the prompt would be 4 or more and fail.
    EXPECT_LE(hms.at(0).toInt() * 3600 + hms.at(1).toInt() * 60 + hms.at(2).toInt(), workSeconds + 1)
        << succeeded.first().toStdString() << " after " << workSeconds << " s of work";
    // 390 KB in the seconds of work, not in the four and more the prompt stood open.
    const QStringList rate = parts.last().split(QLatin1Char(' '));
    ASSERT_EQ(rate.size(), 2) << succeeded.first().toStdString();
    // Brings the rate to bytes per second: "1,2 MB/s" counts as 1.2 times 1048576. Any other unit
    // is taken as plain bytes.
    const double factor = rate.at(1) == QLatin1String("MB/s")   ? 1024 * 1024
                          : rate.at(1) == QLatin1String("KB/s") ? 1024
                                                                : 1;
    EXPECT_GT(QString(rate.at(0)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble() * factor,
              400000.0 / (workSeconds + 1.5))
        << succeeded.first().toStdString() << " after " << workSeconds << " s of work";
}
