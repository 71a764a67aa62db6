/*
 * Checks the text form of a task definition in both directions. One test fills a definition with
 * values that are hard to keep in a line-based file, saves it, loads it into a fresh object and
 * compares the two, then looks at permissions and raw bytes on disk. The other gives byte strings
 * straight to TaskFile::read and expects either an error that names the line or a read that skips
 * what it does not know.
 */
#include "platform/TaskFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The mask drops the file type and keeps the permission bits; -1 for a failed stat can never equal
// an expected mode.
int mode(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

} // namespace

TEST(TaskFile, KeepsEveryFieldThroughTheFile)
{
    TaskDefinition task;
    task.program = QStringLiteral("/opt/Pro gramme/sync");
    task.parameters = QStringLiteral("\"/home/u/Büro \\\"neu\\\".sync\" -sync -exit");
    task.workingDirectory = QStringLiteral("/home/u");
    // The last part is a backslash and the letter n as text, which must not come back as a line
    // break, so the file has to tell the two apart.
    task.comment = QStringLiteral("two\nlines\r\nand a \\ backslash, a = and \\n as text");
    task.creator = QStringLiteral("Tandrel Scheduler");
    task.account = QStringLiteral("anna");
    task.environment = {QStringLiteral("XDG_DATA_HOME=/tmp/a b"), QStringLiteral("EMPTY=")};
    task.flags = 0xffffffff;
    task.errorRetryCount = 65535;
    task.errorRetryInterval = 7;
    task.idleMinutes = 1;
    task.deadlineMinutes = 2;
    task.maxRunTime = 3;
    task.priority = 0x40;
    TaskTrigger weekly;
    weekly.beginYear = 2026;
    weekly.beginMonth = 12;
    weekly.beginDay = 13;
    weekly.endYear = 2027;
    weekly.endMonth = 1;
    weekly.endDay = 31;
    weekly.startHour = 18;
    weekly.startMinute = 30;
    weekly.minutesDuration = 120;
    weekly.minutesInterval = 15;
    weekly.flags = TaskTrigger::HasEndDate;
    weekly.triggerType = TaskTrigger::Weekly;
    weekly.typeWords[0] = 2;
    weekly.typeWords[1] = 34;
    weekly.typeWords[2] = 0xfff; // left from an earlier monthly type
    weekly.typeWords[3] = 9;
    weekly.randomMinutesInterval = 5;
    TaskTrigger monthly;
    monthly.triggerType = TaskTrigger::MonthlyDate;
    monthly.typeWords[0] = 0x4001; // days 1 and 15
    monthly.typeWords[1] = 0x4000; // day 31
    task.triggers = {weekly, monthly};

    TempDir dir;
    const QString path = dir.file(QStringLiteral("tasks/Daten.job"));
    QString error;
    ASSERT_TRUE(TaskFile::save(path, task, error)) << error.toStdString();
    TaskDefinition back;
    ASSERT_TRUE(TaskFile::load(path, back, error)) << error.toStdString();
    EXPECT_EQ(back, task);
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(dir.file(QStringLiteral("tasks"))), 0700);
    EXPECT_FALSE(dir.read(QStringLiteral("tasks/Daten.job")).contains("lines\r\n")) << "a value left its line";
}

TEST(TaskFile, RefusesWhatIsNoTaskFile)
{
    struct Case
    {
        QByteArray bytes;
        const char* error;
    };
    // Lines count from 1. 65536 is one more than 16 bits hold, and -1 is refused rather than
    // wrapped. The ELF bytes need the explicit length 10, as a zero byte would end the string, and
    // the split literal, as E would be read as another hex digit.
    const Case cases[] = {
        {"Program=/bin/true\nFlags=abc\n", "Zeile 2: ungültige Zahl für Flags"},
        {"Flags=-1\n", "Zeile 1: ungültige Zahl für Flags"},
        {"[Trigger]\nStartHour=65536\n", "Zeile 2: ungültige Zahl für StartHour"},
        {"Program=/bin/true\njust some text\n", "Zeile 2: keine Zeile einer Aufgabendatei"},
        {QByteArray("\x7f"
                    "ELF\x02\x01\x01\0\0\0",
                    10),
         "Zeile 1: keine Zeile einer Aufgabendatei"},
    };
    for (const Case& c : cases) {
        TaskDefinition task;
        QString error;
        EXPECT_FALSE(TaskFile::read(c.bytes, task, error)) << c.error;
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
    TaskDefinition task;
    QString error;
    // The carriage return before the line feed must not end up in the program path.
    EXPECT_TRUE(TaskFile::read("# a comment\n\nUnknown=kept out\nProgram=/bin/true\r\n", task, error));
    EXPECT_EQ(task.program, QStringLiteral("/bin/true"));
}
