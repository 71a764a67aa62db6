#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

// What a worker shares with the thread that waits for it: plain values, no object of Qt's.
class WorkTicket
{
public:
    // Asked by the work between its steps, at least every few hundred milliseconds.
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    // The work's bytes done so far of `total`.
    void progress(qint64 done, qint64 total)
    {
        m_total.store(total, std::memory_order_relaxed);
        m_done.store(done, std::memory_order_relaxed);
    }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{-1};
};

// Packing, encrypting and sending a body take seconds for a large file: they run on a thread of their own
// while the calling thread keeps handling its events (the window repaints, "Abbrechen" is heard). Every
// decision stays with the calling thread.
namespace OffThread {

// Runs work(ticket) on a new thread and returns when it has ended. Meanwhile the calling thread handles its
// events, cancels the ticket once `cancelled` says so, and hands each change of the ticket's progress to
// `progress` (either may be empty). Returns "" when the work ended normally; otherwise why it did not, in
// words for the user ("nicht genug Arbeitsspeicher"): the work threw, or no thread could be started. What
// the work made before it threw is unknown and must not be used.
QString run(const std::function<void(WorkTicket&)>& work,
            const std::function<bool()>& cancelled = {},
            const std::function<void(qint64 done, qint64 total)>& progress = {});

// The same work on the calling thread (too little of it to be worth a thread): an exception ends the work,
// never the program.
QString runHere(const std::function<void(WorkTicket&)>& work);

} // namespace OffThread
