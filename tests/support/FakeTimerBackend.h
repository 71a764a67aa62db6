#pragma once

#include "platform/TaskTimerBackend.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Timers kept in memory, for machines without a user systemd and for tests that must not touch the user's
// timers. Install it with TaskScheduler::installBackend. It keeps what the real timers would be given,
// notes what a user timer cannot honour, and fires a job on demand by starting its argument list as cron
// would (offscreen, with the task's environment and folder).
class FakeTimerBackend : public TaskTimerBackend
{
public:
    QString kind() const override { return QStringLiteral("fake"); }
    bool install(const QString& name, const TaskDefinition& task, QStringList& notes, QString& error) override;
    bool uninstall(const QString& name, QString& error) override;

    // Every later install and uninstall fails with this reason; "" makes them work again.
    void setFailure(const QString& reason) { failure_ = reason; }

    bool has(const QString& name) const { return jobs_.contains(name); }
    TaskDefinition job(const QString& name) const { return jobs_.value(name); }
    QStringList names() const { return jobs_.keys(); }
    // Starts the job now and waits at most timeoutMs for its end: its exit code, or -1 when there is no
    // such job or it did not start or end.
    int fire(const QString& name, int timeoutMs = 30000) const;

private:
    QMap<QString, TaskDefinition> jobs_;
    QString failure_;
};
