// Work handed to a worker thread (packing, encrypting) that throws: the caller gets a failure that says what
// failed and why, never a success, and the program goes on.
#include "transport/OffThread.h"
#include "transport/vuskConnection.h"

#include <QString>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

struct Thrower
{
    const char* what;
    std::function<void()> raise;
    QString reason;
};

const QList<Thrower>& throwers()
{
    static const QList<Thrower> list{
        {"out of memory", [] { throw std::bad_alloc(); }, QStringLiteral("nicht genug Arbeitsspeicher")},
        {"a library's error",
         [] { throw std::runtime_error("zlib: stream error"); },
         QStringLiteral("unerwarteter Fehler (zlib: stream error)")},
        {"no std::exception", [] { throw 42; }, QStringLiteral("unerwarteter Fehler")},
    };
    return list;
}

} // namespace

TEST(OffThread, AWorkThatThrowsEndsWithItsReasonOnEitherThread)
{
    for (const Thrower& t : throwers()) {
        SCOPED_TRACE(t.what);
        QList<qint64> seen;
        const QString away = OffThread::run(
            [&](WorkTicket& ticket) {
                ticket.progress(10, 100);
                t.raise();
            },
            {},
            [&](qint64 done, qint64) { seen << done; });
        EXPECT_EQ(away, t.reason);
        EXPECT_EQ(seen, QList<qint64>{10}); // the bytes told before the throw still showed
        EXPECT_EQ(OffThread::runHere([&](WorkTicket&) { t.raise(); }), t.reason);
    }
    bool ran = false;
    EXPECT_EQ(OffThread::run([&](WorkTicket&) { ran = true; }), QString());
    EXPECT_TRUE(ran);
    EXPECT_EQ(OffThread::runHere([](WorkTicket&) {}), QString());

    // Thrown by the caller's own function while it waits: the worker is stopped and waited for first.
    bool stopped = false;
    const QString waiting = OffThread::run(
        [&](WorkTicket& ticket) {
            ticket.progress(1, 2);
            while (!ticket.cancelled())
                std::this_thread::yield();
            stopped = true;
        },
        {},
        [](qint64, qint64) { throw std::bad_alloc(); });
    EXPECT_EQ(waiting, QStringLiteral("nicht genug Arbeitsspeicher"));
    EXPECT_TRUE(stopped);
}

// Small work runs on the calling thread, large work on a worker: a throw in either is the step's failure in
// the connection's words.
TEST(OffThread, TheConnectionNamesTheStepThatFailed)
{
    vuskConnection connection;
    for (const qint64 bytes : {qint64(1000), vuskConnection::WorkAwayFrom * 2}) {
        for (const Thrower& t : throwers()) {
            SCOPED_TRACE(t.what);
            SCOPED_TRACE(bytes);
            EXPECT_EQ(connection.WorkAway(
                          bytes, QStringLiteral("Verschlüsseln von bericht.pdf"), [&](WorkTicket&) { t.raise(); }),
                      QStringLiteral("Verschlüsseln von bericht.pdf fehlgeschlagen: ") + t.reason);
        }
        int done = 0;
        EXPECT_EQ(connection.WorkAway(bytes, QStringLiteral("Komprimieren von a.txt"), [&](WorkTicket&) { ++done; }),
                  QString());
        EXPECT_EQ(done, 1);
    }
}
