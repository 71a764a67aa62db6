#include "platform/CronTimerBackend.h"

#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

TaskDefinition task(const QString& days, int hour)
{
    TaskDefinition t;
    t.program = QStringLiteral("/usr/bin/sync");
    t.parameters = QStringLiteral("\"/home/u/a.sync\" -sync");
    TaskTrigger trigger;
    trigger.beginYear = 2026;
    trigger.beginMonth = 1;
    trigger.beginDay = 1;
    trigger.startHour = quint16(hour);
    trigger.triggerType = days.isEmpty() ? TaskTrigger::Daily : TaskTrigger::Weekly;
    trigger.typeWords[1] = quint16(days.toUInt());
    t.triggers = {trigger};
    return t;
}

QString stateFile(const TempDir& dir, const QString& name, const char* suffix)
{
    return dir.file(QStringLiteral("status/") + name + QString::fromLatin1(suffix));
}

// The job line after the time fields, noting its start and exit status in the test's status folder.
QByteArray job(const TempDir& dir, const QString& name)
{
    return "date +\\%Y\\%m\\%d\\%H\\%M >'" + stateFile(dir, name, ".last").toUtf8() +
           "'; QT_QPA_PLATFORM=offscreen '/usr/bin/sync' '/home/u/a.sync' '-sync' >/dev/null 2>&1; echo $? >'" +
           stateFile(dir, name, ".exit").toUtf8() + "'\n";
}

// The task's line that catches up a run missed while the computer was off.
QByteArray catchUp(const TempDir& dir, const QString& name)
{
    return "# vusk-task " + name.toUtf8() + "\n@reboot " +
           CronTimerBackend::catchUpTest(stateFile(dir, name, ".last"), stateFile(dir, name, ".due")).toUtf8() +
           " || exit 0; " + job(dir, name);
}

} // namespace

TEST(CronTimerBackend, KeepsForeignLinesAndReplacesItsOwnInPlace)
{
    TempDir dir;
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    CronTimerBackend backend(dir.file(QStringLiteral("tools/crontab")), dir.file(QStringLiteral("status")));
    const QByteArray Job = job(dir, QStringLiteral("Daten"));
    QStringList notes;
    QString error;

    // No table yet.
    ASSERT_TRUE(backend.install(QStringLiteral("Daten"), task(QString(), 6), notes, error)) << error.toStdString();
    EXPECT_EQ(tools.crontabTable().toUtf8(), "# vusk-task Daten\n0 6 * * * " + Job + catchUp(dir, "Daten"));

    // The user's own lines, one right after ours and the last without a line end, stay byte for byte.
    const QByteArray foreign = "MAILTO=\"\"\r\n# my backup\n0 3 * * * /usr/local/bin/backup --all %daily\n";
    const QByteArray table = "# vusk-task Daten\n0 6 * * * " + Job + "@reboot /usr/bin/foreign\n" + foreign +
                             "# vusk-task Daten 0001\n5 5 * * * old\n\t\n*/5 * * * * tail-without-end";
    dir.write(QStringLiteral("tools/crontab.table"), table);

    ASSERT_TRUE(backend.install(QStringLiteral("Daten"), task(QStringLiteral("34"), 18), notes, error));
    ASSERT_TRUE(backend.install(QStringLiteral("Neu"), task(QString(), 7), notes, error));
    const QByteArray expected = "# vusk-task Daten\n0 18 * * 1,5 " + Job + catchUp(dir, "Daten") +
                                "@reboot /usr/bin/foreign\n" + foreign +
                                "# vusk-task Daten 0001\n5 5 * * * old\n\t\n*/5 * * * * tail-without-end\n" +
                                "# vusk-task Neu\n0 7 * * * " + job(dir, QStringLiteral("Neu")) + catchUp(dir, "Neu");
    EXPECT_EQ(tools.crontabTable().toUtf8(), expected);

    ASSERT_TRUE(backend.uninstall(QStringLiteral("Daten"), error));
    ASSERT_TRUE(backend.uninstall(QStringLiteral("Daten 0001"), error));
    ASSERT_TRUE(backend.uninstall(QStringLiteral("Neu"), error));
    EXPECT_EQ(tools.crontabTable().toUtf8(),
              "@reboot /usr/bin/foreign\n" + foreign + "\t\n*/5 * * * * tail-without-end\n");

    // The real crontab accepts what we wrote.
    ASSERT_TRUE(backend.install(QStringLiteral("Daten"), task(QStringLiteral("127"), 0), notes, error));
    QProcess check;
    check.start(QStringLiteral("crontab"), {QStringLiteral("-n"), dir.file(QStringLiteral("tools/crontab.table"))});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().constData();
}

TEST(CronTimerBackend, WritesNothingWhenTheTableCannotBeRead)
{
    TempDir dir;
    const QString crontab = dir.file(QStringLiteral("crontab"));
    ASSERT_TRUE(TimerFiles::writeScript(crontab,
                                        "[ \"$1\" = - ] && { cat > \"$(dirname \"$0\")/written\"; exit 0; }\n"
                                        "echo 'crontab: cannot open /var/spool/cron/crontabs' >&2; exit 1\n"));
    CronTimerBackend backend(crontab);
    QStringList notes;
    QString error;
    EXPECT_FALSE(backend.install(QStringLiteral("Daten"), task(QString(), 6), notes, error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot open"))) << error.toStdString();
    EXPECT_FALSE(backend.uninstall(QStringLiteral("Daten"), error));
    EXPECT_TRUE(dir.read(QStringLiteral("written")).isNull());
}

// The catch-up after the computer was off: at cron's start the job runs when a time the triggers name lies
// after its last start and not after now. Each row: the last start the job noted and the minute of the
// start, whether the job runs.
TEST(CronTimerBackend, CatchesUpARunMissedWhileTheComputerWasOff)
{
    TempDir dir;
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    CronTimerBackend backend(dir.file(QStringLiteral("tools/crontab")), dir.file(QStringLiteral("status")));
    // Mondays and Fridays at 18:30, and every day at 08:00, 09:30 and 11:00 (from 8 o'clock every 90
    // minutes for four hours).
    TaskDefinition t = task(QStringLiteral("34"), 18);
    t.triggers[0].startMinute = 30;
    TaskTrigger repeated = t.triggers[0];
    repeated.triggerType = TaskTrigger::Daily;
    repeated.typeWords[0] = 1;
    repeated.startHour = 8;
    repeated.startMinute = 0;
    repeated.minutesInterval = 90;
    repeated.minutesDuration = 240;
    t.triggers << repeated;

    const QByteArray due = CronTimerBackend::dueTimes(t, QDate(2026, 12, 13), QDate(2026, 12, 31));
    EXPECT_TRUE(due.startsWith("M1 0800 0930 1100\nM2 0800 0930 1100 1830\n20261213 M1\n20261214 M2\n"
                               "20261215 M1\n"))
        << due.constData();
    dir.write(QStringLiteral("status/Daten.due"), due);

    struct Case
    {
        const char* last; // nullptr: no last start noted
        const char* now;
        bool runs;
    };
    const Case cases[] = {
        {"202612140800", "202612140900", false}, // the next time is still ahead
        {"202612140800", "202612140930", true},  // now is that time
        {"202612140930", "202612150759", true},  // 11:00 was missed the same day
        {"202612141830", "202612150759", false}, // the last of the day ran
        {"202612101200", "202612131100", true},  // days off
        {"202612141100", "202612141829", false},
        {nullptr, "202612150759", false}, // never started: the count begins at the install
        {"kaputt", "202612150759", false},
    };
    const QByteArray test = TimerFiles::cronCommand(
        "@reboot " + CronTimerBackend::catchUpTest(dir.file(QStringLiteral("status/Daten.last")),
                                                   dir.file(QStringLiteral("status/Daten.due")))
                         .toUtf8());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.last ? c.last : "-") + " " + c.now);
        QFile::remove(dir.file(QStringLiteral("status/Daten.last")));
        if (c.last)
            dir.write(QStringLiteral("status/Daten.last"), QByteArray(c.last) + '\n');
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("date() { echo %1; }; %2").arg(QLatin1String(c.now), test)});
        ASSERT_TRUE(sh.waitForFinished(30000));
        EXPECT_EQ(sh.exitCode() == 0, c.runs) << sh.readAllStandardError().constData();
    }

    // The first install notes the start of the count, a later one keeps it; the due times reach from the
    // last start on, and an uninstall removes the task's files.
    QStringList notes;
    QString error;
    ASSERT_TRUE(backend.install(QStringLiteral("Neu"), t, notes, error)) << error.toStdString();
    const QByteArray started = dir.read(QStringLiteral("status/Neu.last")).trimmed();
    EXPECT_LE(qAbs(QDateTime::fromString(QString::fromLatin1(started), QStringLiteral("yyyyMMddHHmm"))
                       .secsTo(QDateTime::currentDateTime())),
              120);
    dir.write(QStringLiteral("status/Neu.last"), "202001010000\n");
    ASSERT_TRUE(backend.install(QStringLiteral("Neu"), t, notes, error)) << error.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("status/Neu.last")), QByteArray("202001010000\n"));
    EXPECT_TRUE(dir.read(QStringLiteral("status/Neu.due")).contains("\n20260101 M1\n"));
    ASSERT_TRUE(backend.uninstall(QStringLiteral("Neu"), error));
    EXPECT_TRUE(QDir(dir.file(QStringLiteral("status"))).entryList({QStringLiteral("Neu.*")}).isEmpty());
}

// The commands of a table's job lines as /bin/sh gets their words: variables, comments and the time left
// out, quotes and backslashes taken off, "%" ending the command, redirections and lists split off.
TEST(CronTimerBackend, GivesTheWordsOfEachCommandOfTheUsersJobLines)
{
    const QByteArray table = "# Abgleich\nSHELL=/bin/sh\n MAILTO = ich\n"
                             "*/5 * * * 1-5 ~/bin/sync 'Mein Büro.sync' -sync -exit >/dev/null 2>&1\n"
                             "@reboot cd /x && DISPLAY=:0 \"$HOME/bin/sync\" a\\ b.sync; echo fertig # Notiz\n"
                             "0 3 * * * /opt/sync \"x\\\"y\" 100\\%x% rest of input\n"
                             "@daily nice -n 5 /opt/sync -ini '' z.sync|tee 2>>log\n";
    const QList<QStringList> expected{
        {QStringLiteral("~/bin/sync"),
         QStringLiteral("Mein Büro.sync"),
         QStringLiteral("-sync"),
         QStringLiteral("-exit")},
        {QStringLiteral("cd"), QStringLiteral("/x")},
        {QStringLiteral("DISPLAY=:0"), QStringLiteral("$HOME/bin/sync"), QStringLiteral("a b.sync")},
        {QStringLiteral("echo"), QStringLiteral("fertig")},
        {QStringLiteral("/opt/sync"), QStringLiteral("x\"y"), QStringLiteral("100%x")},
        {QStringLiteral("nice"),
         QStringLiteral("-n"),
         QStringLiteral("5"),
         QStringLiteral("/opt/sync"),
         QStringLiteral("-ini"),
         QString(),
         QStringLiteral("z.sync")},
        {QStringLiteral("tee")},
    };
    EXPECT_EQ(CronTimerBackend::jobCommands(table), expected);
}
