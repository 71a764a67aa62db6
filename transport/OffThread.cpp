/*
 * Runs a piece of work on a worker thread while the calling thread keeps handling events, or
 * directly on the calling thread, and turns exceptions into a text for the user. In run, the
 * ticket carries cancellation to the worker and progress back; the finished flag ends the waiting
 * loop, and the join comes before the result is read.
 */
#include "transport/OffThread.h"

#include "transport/SocketModule.h"

#include <QCoreApplication>

#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace OffThread {

namespace {

// Why the work ended by the exception in flight, in words for the user.
QString reasonOf(const std::exception_ptr& thrown)
{
    try {
        // Rethrown only to sort it by type; bad_alloc must be caught before its base class
        // std::exception.
        std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("nicht genug Arbeitsspeicher");
    } catch (const std::exception& e) {
        return QStringLiteral("unerwarteter Fehler (") + QString::fromLocal8Bit(e.what()) + QLatin1Char(')');
    } catch (...) {
    }
    return QStringLiteral("unerwarteter Fehler");
}

} // namespace

QString run(const std::function<void(WorkTicket&)>& work,
            const std::function<bool()>& cancelled,
            const std::function<void(qint64, qint64)>& progress)
{
    // The worker refers to these locals, so no path may leave the function before a started thread
    // is joined.
    WorkTicket ticket;
    std::atomic<bool> finished{false};
    std::exception_ptr thrown;
    QCoreApplication* const app = QCoreApplication::instance();
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                work(ticket);
            } catch (...) {
                thrown = std::current_exception();
            }
            // Set after thrown is stored, and on both outcomes, or the loop below would never end.
            finished = true;
            // Wakes the waiting thread at once instead of at its next look.
            if (app)
                QMetaObject::invokeMethod(
                    app, [] {}, Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        return QStringLiteral("kein weiterer Thread möglich (") + QString::fromLocal8Bit(e.what()) + QLatin1Char(')');
    } catch (...) {
        return reasonOf(std::current_exception());
    }
    qint64 shownDone = -1;
    qint64 shownTotal = -1;
    const auto show = [&] {
        const qint64 total = ticket.total();
        const qint64 done = ticket.done();
        // The total starts at -1, so nothing is reported until the work has named one.
        if (progress && total >= 0 && (done != shownDone || total != shownTotal)) {
            shownDone = done;
            shownTotal = total;
            progress(done, total);
        }
    };
    try {
        while (!finished) {
            if (app)
                SocketModule::PumpMessage(20);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Cancelling only asks: the loop goes on until the work returns. Work that stops
            // normally on request yields an empty text, as success does.
            if (cancelled && !ticket.cancelled() && cancelled())
                ticket.cancel();
            show();
        }
        worker.join();
        // Reports progress made between the last look and the end.
        show();
    } catch (...) {
        // Thrown while waiting (by a caller's function): a thread left running would end the program, so the
        // work stops and is waited for first.
        ticket.cancel();
        // Already joined when the last progress call was what threw.
        if (worker.joinable())
            worker.join();
        return reasonOf(std::current_exception());
    }
    return thrown ? reasonOf(thrown) : QString();
}

QString runHere(const std::function<void(WorkTicket&)>& work)
{
    WorkTicket ticket;
    try {
        work(ticket);
    } catch (...) {
        return reasonOf(std::current_exception());
    }
    return QString();
}

} // namespace OffThread
