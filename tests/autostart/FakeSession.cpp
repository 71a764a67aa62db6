/*
 * Answers the D-Bus calls of a login manager and a session manager on a given bus and logs them
 * for a test. A worker thread owns the connection and the exported objects, so their slots run in
 * its event loop while the test's thread is blocked. Calls, answers and pipe ends pass between the
 * two through the shared State under its mutex. The constructor waits until the worker has
 * registered its names or failed; the destructor ends the worker before it closes the remaining
 * pipe ends.
 */
#include "FakeSession.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// queryEndSession() finds the worker's connection again by this name. Qt hands back the open
// connection when the name is taken, so two instances alive in one process would share it.
const QString ConnectionName = QStringLiteral("fake-session");
const QString ClientPath = QStringLiteral("/org/gnome/SessionManager/Client1");
const QString ClientInterface = QStringLiteral("org.gnome.SessionManager.ClientPrivate");

} // namespace

struct FakeSession::State
{
    // Not recursive: nothing that locks it may be called while it is held, so the slots call
    // record() before they lock it themselves.
    mutable QMutex mutex;
    QStringList calls;
    QList<bool> responses;
    QList<int> locks; // read ends of the inhibitor pipes
    QSet<QString> failing;
    bool clientRegistered = false;

    void record(const QString& call)
    {
        QMutexLocker lock(&mutex);
        calls << call;
    }
    // True (once) when the method is to fail.
    bool fails(const QString& method)
    {
        QMutexLocker lock(&mutex);
        // remove() tells whether the name was there and uses it up: after failNext("Reboot") the
        // first Reboot fails and the second succeeds. As a set holds a name once, two failNext()
        // calls in a row still give one failure.
        return failing.remove(method);
    }
    // Drops the locks whose holder closed its end; the number still held.
    int held()
    {
        QMutexLocker lock(&mutex);
        // Backwards, because removeAt() shifts the later entries down and a forward walk would
        // skip one.
        for (qsizetype i = locks.size() - 1; i >= 0; --i) {
            pollfd p{locks[i], POLLIN, 0};
            // With a timeout of 0 this looks without waiting. POLLHUP is reported though only
            // POLLIN is asked for; on a pipe it means that the last write end, in whatever
            // process, is closed.
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR))) {
                ::close(locks[i]);
                locks.removeAt(i);
            }
        }
        return int(locks.size());
    }
};

namespace {

// One object of the fake services: it shares the session's state and records each call; a call the test
// asked to fail once answers with the error instead.
class FakeObject : public QObject, protected QDBusContext
{
    // Q_OBJECT also tells the bus that the object is a QDBusContext.
    Q_OBJECT

public:
    explicit FakeObject(std::shared_ptr<FakeSession::State> state)
        : state_(std::move(state))
    {}

protected:
    void answer(const QString& call, const QString& method, QDBusError::ErrorType error, const QString& message)
    {
        // Recorded before the failure is decided, so a refused call appears in calls() too.
        state_->record(call);
        if (state_->fails(method))
            sendErrorReply(error, message);
    }

    std::shared_ptr<FakeSession::State> state_;
};

class FakeLoginManager : public FakeObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    using FakeObject::FakeObject;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        Q_UNUSED(why);
        state_->record(QStringLiteral("Inhibit %1|%2|%3").arg(what, who, mode));
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
            return {};
        }
        // The descriptor object duplicates the write end, so the local one must be closed;
        // otherwise the pipe would never hang up and the lock would count as held for good.
        QDBusUnixFileDescriptor lock(fds[1]);
        ::close(fds[1]);
        QMutexLocker locker(&state_->mutex);
        state_->locks << fds[0];
        return lock;
    }
    void PowerOff(bool interactive) { end(QStringLiteral("PowerOff"), interactive); }
    void Reboot(bool interactive) { end(QStringLiteral("Reboot"), interactive); }

private:
    void end(const QString& method, bool interactive)
    {
        // held() runs while the text is built, before answer() takes the mutex, and drops released
        // locks first. With two locks taken and one closed since, PowerOff(false) is recorded as
        // "PowerOff false locks=1".
        answer(QStringLiteral("%1 %2 locks=%3")
                   .arg(method, interactive ? QStringLiteral("true") : QStringLiteral("false"))
                   .arg(state_->held()),
               method,
               QDBusError::AccessDenied,
               QStringLiteral("Interactive authentication required."));
    }
};

class FakeLoginSession : public FakeObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")

public:
    using FakeObject::FakeObject;

public Q_SLOTS:
    void Terminate()
    {
        answer(QStringLiteral("Terminate"),
               QStringLiteral("Terminate"),
               QDBusError::AccessDenied,
               QStringLiteral("Access denied"));
    }
};

class FakeSessionManager : public FakeObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")

public:
    using FakeObject::FakeObject;

public Q_SLOTS:
    QDBusObjectPath RegisterClient(const QString& appId, const QString& startupId)
    {
        Q_UNUSED(startupId);
        state_->record(QStringLiteral("RegisterClient ") + appId);
        QMutexLocker lock(&state_->mutex);
        state_->clientRegistered = true;
        return QDBusObjectPath(ClientPath);
    }
    void Logout(uint mode)
    {
        answer(QStringLiteral("Logout %1").arg(mode),
               QStringLiteral("Logout"),
               QDBusError::Failed,
               QStringLiteral("Logout is not possible"));
    }
};

class FakeClient : public FakeObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager.ClientPrivate")

public:
    using FakeObject::FakeObject;

public Q_SLOTS:
    void EndSessionResponse(bool isOk, const QString& reason)
    {
        Q_UNUSED(reason);
        state_->record(QStringLiteral("EndSessionResponse ") + (isOk ? "true" : "false"));
        QMutexLocker lock(&state_->mutex);
        state_->responses << isOk;
    }
};

class ServingThread : public QThread
{
public:
    ServingThread(std::shared_ptr<FakeSession::State> state, const QString& address, bool withSessionManager)
        : state_(std::move(state))
        , address_(address)
        , withSessionManager_(withSessionManager)
    {}

    QSemaphore ready;
    bool serving = false;

protected:
    void run() override
    {
        {
            // Created in run() so that the objects belong to this thread; the block destroys them
            // and this handle before the named connection is closed.
            QDBusConnection bus = QDBusConnection::connectToBus(address_, ConnectionName);
            FakeLoginManager manager(state_);
            FakeLoginSession session(state_);
            FakeSessionManager sessionManager(state_);
            FakeClient client(state_);
            // The objects come before the service name, so a client that sees the name appear can
            // already call them. The chain stops at the first step that fails, such as a name
            // already owned on this bus.
            serving = bus.isConnected() &&
                      bus.registerObject(
                          QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots) &&
                      bus.registerObject(QStringLiteral("/org/freedesktop/login1/session/auto"),
                                         &session,
                                         QDBusConnection::ExportAllSlots) &&
                      bus.registerService(QStringLiteral("org.freedesktop.login1"));
            if (serving && withSessionManager_)
                serving = bus.registerObject(QStringLiteral("/org/gnome/SessionManager"),
                                             &sessionManager,
                                             QDBusConnection::ExportAllSlots) &&
                          bus.registerObject(ClientPath, &client, QDBusConnection::ExportAllSlots) &&
                          bus.registerService(QStringLiteral("org.gnome.SessionManager"));
            // Released on failure too, or the constructor would wait forever. serving must have
            // its final value by now, since the constructor reads it right after.
            ready.release();
            if (serving)
                exec();
        }
        QDBusConnection::disconnectFromBus(ConnectionName);
    }

private:
    std::shared_ptr<FakeSession::State> state_;
    QString address_;
    bool withSessionManager_;
};

} // namespace

FakeSession::FakeSession(const QString& busAddress, bool withSessionManager)
    : state_(std::make_shared<State>())
{
    auto* thread = new ServingThread(state_, busAddress, withSessionManager);
    thread_ = thread;
    thread->start();
    thread->ready.acquire();
    serving_ = thread->serving;
}

FakeSession::~FakeSession()
{
    // Once wait() returns no slot can run, so the locks are closed below without the mutex.
    thread_->quit();
    thread_->wait();
    delete thread_;
    for (const int fd : std::as_const(state_->locks))
        ::close(fd);
}

void FakeSession::failNext(const QString& method)
{
    QMutexLocker lock(&state_->mutex);
    state_->failing.insert(method);
}

QStringList FakeSession::calls() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->calls;
}

int FakeSession::heldLocks() const
{
    // Not a plain read: it also closes and forgets the pipes whose holder has let go.
    return state_->held();
}

QList<bool> FakeSession::responses() const
{
    QMutexLocker lock(&state_->mutex);
    return state_->responses;
}

void FakeSession::queryEndSession()
{
    QDBusMessage signal = QDBusMessage::createSignal(ClientPath, ClientInterface, QStringLiteral("QueryEndSession"));
    signal << uint(0);
    // Returns without waiting for an answer; that arrives later through EndSessionResponse, so a
    // test has to wait for responses() to grow.
    QDBusConnection(ConnectionName).send(signal);
}

#include "FakeSession.moc"
