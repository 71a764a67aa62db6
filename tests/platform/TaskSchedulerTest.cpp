/*
 * Tests how TaskScheduler picks a timer service and how it keeps task files and timers in step.
 * The first test sets an environment variable and a faked user manager and looks at the backend
 * chosen. The second installs in-memory timers and switches their failure on and off while it
 * saves and removes one task. Both the variable and the installed backend outlive a scheduler
 * object, so they are reset at the end of their test.
 */
#include "platform/TaskScheduler.h"

#include "support/FakeTimerBackend.h"
#include "support/TempDir.h"
#include "support/TimerFiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(TaskScheduler, ChoosesTheUserManagerThenCron)
{
    TempDir dir;
    TimerFiles::FakeTools tools(dir.file(QStringLiteral("tools")));
    struct Case
    {
        bool manager;
        const char* forced;
        const char* kind;
    };
    // An empty value leaves the choice to the presence of the user manager; a named backend wins
    // even where detection would choose the other.
    const Case cases[] = {
        {true, "", "systemd"},
        {false, "", "cron"},
        {true, "cron", "cron"},
        {false, "systemd", "systemd"},
    };
    for (const Case& c : cases) {
        tools.setUserManager(c.manager);
        qputenv("VUSK_TASK_BACKEND", c.forced);
        TaskScheduler scheduler;
        const auto backend = scheduler.backend();
        ASSERT_TRUE(backend);
        EXPECT_EQ(backend->kind(), QString::fromLatin1(c.kind)) << c.manager << c.forced;
    }
    // An unknown name is an error and does not fall back to detection.
    qputenv("VUSK_TASK_BACKEND", "at");
    TaskScheduler scheduler;
    EXPECT_FALSE(scheduler.backend());
    EXPECT_EQ(scheduler.lastError(), QStringLiteral("Unbekannter Zeitgeber at"));
    qunsetenv("VUSK_TASK_BACKEND");
}

// The task file is the truth; a timer never outlives its file.
TEST(TaskScheduler, KeepsTheFileWhenTheTimersFail)
{
    QDir(TaskScheduler::folder()).removeRecursively();
    auto timers = std::make_shared<FakeTimerBackend>();
    TaskScheduler::installBackend(timers);
    TaskScheduler scheduler;
    TaskDefinition task;
    task.program = QStringLiteral("/bin/true");
    task.triggers = {TaskTrigger::created(QDate(2026, 1, 1), QTime(6, 0))};
    task.triggers[0].flags = 0;
    // The leading dot hides the file on Unix, yet workItems must list it.
    const QString name = QStringLiteral(".versteckt");

    ASSERT_TRUE(scheduler.newWorkItem(name));
    ASSERT_TRUE(scheduler.save(name, task)) << scheduler.lastError().toStdString();
    EXPECT_TRUE(timers->has(name));
    EXPECT_EQ(scheduler.workItems(), QStringList{name + QStringLiteral(".job")});
    EXPECT_FALSE(scheduler.newWorkItem(name));
    EXPECT_EQ(scheduler.lastErrorNumber(), TaskError::FileExists);

    timers->setFailure(QStringLiteral("manager gone"));
    task.program = QStringLiteral("/bin/false");
    // False does not mean that nothing changed: the file already holds the new program, as the
    // read below shows.
    EXPECT_FALSE(scheduler.save(name, task));
    EXPECT_EQ(scheduler.lastError(), QStringLiteral("manager gone"));
    TaskDefinition stored;
    ASSERT_TRUE(scheduler.activate(name, stored));
    EXPECT_EQ(stored.program, QStringLiteral("/bin/false")) << "the file holds what was asked";

    // A timer that cannot be dropped stops the removal before the file is touched.
    EXPECT_FALSE(scheduler.remove(name));
    EXPECT_TRUE(QFileInfo::exists(scheduler.fileOf(name))) << "still listed, so it can be removed again";
    EXPECT_TRUE(timers->has(name));

    timers->setFailure(QString());
    EXPECT_TRUE(scheduler.remove(name));
    EXPECT_FALSE(QFileInfo::exists(scheduler.fileOf(name)));
    EXPECT_FALSE(timers->has(name));

    // The last name has 300 characters, more than the 255 bytes common Linux file systems allow.
    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral("a\nb"), QString(300, u'x')}) {
        EXPECT_FALSE(scheduler.newWorkItem(bad));
        EXPECT_EQ(scheduler.lastErrorNumber(), TaskError::InvalidName);
    }
    TaskScheduler::installBackend(nullptr);
}
