#pragma once

#include "core/SyncEngine.h"
#include "support/RecordingOwner.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// The answer code that deletes on both sides: a file deleted on one computer goes on the others too.
inline const QString kDeleteBothWays = QStringLiteral("scanadd ?=ABaaaABABbC");

// The events of a run as lines "Event(args)", in the order they came, status texts left out.
class RunRecorder : public RecordingOwner
{
public:
    RunRecorder()
        : RecordingOwner({QStringLiteral("LogResult"),
                          QStringLiteral("ListSyncStatus"),
                          QStringLiteral("ListError"),
                          QStringLiteral("ListWarning"),
                          QStringLiteral("ListOk"),
                          QStringLiteral("ListStartAction"),
                          QStringLiteral("ListEndAction")})
    {}

    // Set on the n-th ListStartAction (1-based), or on the first one whose text begins with triggerOn, to
    // do something in the middle of a run; with triggerAtEnd at the end of that action instead (once its
    // writes are done).
    int triggerAt = 0;
    QString triggerOn;
    bool triggerAtEnd = false;
    std::function<void()> trigger;

    void ListStartAction(const QString& msg) override
    {
        RecordingOwner::ListStartAction(msg);
        ++started;
        if (trigger && (started == triggerAt || (!triggerOn.isEmpty() && msg.startsWith(triggerOn)))) {
            if (triggerAtEnd)
                endTriggers = true;
            else
                std::exchange(trigger, nullptr)();
        }
    }
    void ListEndAction(const QString& errtxt) override
    {
        RecordingOwner::ListEndAction(errtxt);
        if (std::exchange(endTriggers, false) && trigger)
            std::exchange(trigger, nullptr)();
    }

    void clear()
    {
        RecordingOwner::clear();
        started = 0;
        byteSteps.clear();
    }

    // The byte bar's figures (done, total), kept apart from the events.
    QList<QPair<qint64, qint64>> byteSteps;
    // Called with each step of the byte bar: something to do while a transfer is under way.
    std::function<void()> duringTransfer;
    void ProgressBytes(qint64 bytes, qint64 total) override
    {
        RecordingOwner::ProgressBytes(bytes, total);
        byteSteps.append({bytes, total});
        if (duringTransfer)
            duringTransfer();
    }

private:
    int started = 0;
    bool endTriggers = false;
};

// One computer of a scenario: its own folder of documents and its own configuration, synchronised with an
// exchange folder that several computers share, through an engine on the real connection and connector.
class RunComputer
{
public:
    RunComputer(const TempDir& root, const QString& name, const QString& exchange);
    // The same with an engine made by the caller (on a connection set up for the test).
    RunComputer(const TempDir& root, const QString& name, const QString& exchange, std::unique_ptr<SyncEngine> engine);

    // The folder of documents, with "/" at its end.
    QString docs() const { return m_docs; }
    QString path(const QString& relative) const { return m_docs + relative; }
    void write(const QString& relative, const QByteArray& bytes, const QDateTime& when = {}) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;
    QDateTime modified(const QString& relative) const;

    // The exchange folder moved (a server that came back under another port).
    void setExchange(const QString& exchange);
    // The item of a file below the folder, or null.
    vuskSync_ItemPtr item(const QString& relative);

    // One run with the configuration's flags and these; the events are in recorder afterwards.
    void run(const QString& flags = QStringLiteral("scanadd"));

    SyncEngine& engine() { return *m_engine; }
    SyncDocument& settings() { return m_engine->Settings; }
    RunRecorder recorder;

private:
    QString m_docs;
    std::unique_ptr<SyncEngine> m_engine;
};

// The files below a folder (relative names, sorted), without the lock.
QStringList filesBelow(const QString& folder);

// A result line of the run says it failed ("nicht erfolgreich").
bool reportedFailure(const RunComputer& c);
