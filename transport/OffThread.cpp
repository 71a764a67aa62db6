#include "transport/OffThread.h"

#include "transport/SocketModule.h"

#include <QCoreApplication>

#include <thread>

namespace OffThread {

bool run(const std::function<void(WorkTicket&)>& work,
         const std::function<bool()>& cancelled,
         const std::function<void(qint64, qint64)>& progress)
{
    WorkTicket ticket;
    std::atomic<bool> finished{false};
    std::atomic<bool> threw{false};
    QCoreApplication* const app = QCoreApplication::instance();
    std::thread worker([&] {
        try {
            work(ticket);
        } catch (...) {
            threw = true;
        }
        finished = true;
        // Wakes the waiting thread at once instead of at its next look.
        if (app)
            QMetaObject::invokeMethod(
                app, [] {}, Qt::QueuedConnection);
    });
    qint64 shownDone = -1;
    qint64 shownTotal = -1;
    const auto show = [&] {
        const qint64 total = ticket.total();
        const qint64 done = ticket.done();
        if (progress && total >= 0 && (done != shownDone || total != shownTotal)) {
            shownDone = done;
            shownTotal = total;
            progress(done, total);
        }
    };
    while (!finished) {
        if (app)
            SocketModule::PumpMessage(20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (cancelled && !ticket.cancelled() && cancelled())
            ticket.cancel();
        show();
    }
    worker.join();
    show();
    return !threw;
}

} // namespace OffThread
