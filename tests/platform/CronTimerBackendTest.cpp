#include "platform/CronTimerBackend.h"

#include "support/TempDir.h"
#include "support/TimerFiles.h"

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

// The job line after the time fields, noting its exit status in the test's status folder.
QByteArray job(const TempDir& dir, const QString& name)
{
    return "QT_QPA_PLATFORM=offscreen '/usr/bin/sync' '/home/u/a.sync' '-sync' >/dev/null 2>&1; echo $? >'" +
           dir.file(QStringLiteral("status/") + name + QStringLiteral(".exit")).toUtf8() + "'\n";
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
    EXPECT_EQ(tools.crontabTable().toUtf8(), "# vusk-task Daten\n0 6 * * * " + Job);

    // The user's own lines, one right after ours and the last without a line end, stay byte for byte.
    const QByteArray foreign = "MAILTO=\"\"\r\n# my backup\n0 3 * * * /usr/local/bin/backup --all %daily\n";
    const QByteArray table = "# vusk-task Daten\n0 6 * * * " + Job + "@reboot /usr/bin/foreign\n" + foreign +
                             "# vusk-task Daten 0001\n5 5 * * * old\n\t\n*/5 * * * * tail-without-end";
    dir.write(QStringLiteral("tools/crontab.table"), table);

    ASSERT_TRUE(backend.install(QStringLiteral("Daten"), task(QStringLiteral("34"), 18), notes, error));
    ASSERT_TRUE(backend.install(QStringLiteral("Neu"), task(QString(), 7), notes, error));
    const QByteArray expected = "# vusk-task Daten\n0 18 * * 1,5 " + Job + "@reboot /usr/bin/foreign\n" + foreign +
                                "# vusk-task Daten 0001\n5 5 * * * old\n\t\n*/5 * * * * tail-without-end\n" +
                                "# vusk-task Neu\n0 7 * * * " + job(dir, QStringLiteral("Neu"));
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
