#pragma once

#include "services/Schedule.h"
#include "support/FakeTimerBackend.h"

#include <QDir>
#include <gtest/gtest.h>

// An empty task folder and the in-memory timers for each test.
class SchedulerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(TaskScheduler::folder()).removeRecursively();
        timers = std::make_shared<FakeTimerBackend>();
        TaskScheduler::installBackend(timers);
    }
    void TearDown() override { TaskScheduler::installBackend(nullptr); }

    // The task as a fresh list reads it from its file.
    std::shared_ptr<SchedulerTask> stored(const QString& name)
    {
        reader = std::make_unique<Schedule>();
        reader->Refresh();
        return reader->Job(name);
    }

    std::shared_ptr<FakeTimerBackend> timers;
    std::unique_ptr<Schedule> reader;
};
