#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QThread;

// logind and the GNOME session manager as far as the runner speaks to them, served on a bus of the test
// from a thread of their own, so they answer while the test (or a runner in it) waits:
// org.freedesktop.login1: Manager.Inhibit (a real pipe; the lock is held while its write end is open),
// Manager.PowerOff, Manager.Reboot, Session.Terminate on ".../session/auto";
// org.gnome.SessionManager: RegisterClient, Logout, the client's EndSessionResponse, and the signals
// QueryEndSession and EndSession sent on request of the test.
class FakeSession
{
public:
    explicit FakeSession(const QString& busAddress, bool withSessionManager = true);
    ~FakeSession();
    FakeSession(const FakeSession&) = delete;
    FakeSession& operator=(const FakeSession&) = delete;

    bool serving() const { return serving_; }

    // The next call of this method ("PowerOff", "Reboot", "Logout", "Terminate") answers an error.
    void failNext(const QString& method);

    // The calls in order: "Inhibit what|who|mode", "PowerOff false locks=N" (N = locks still held when the
    // call came), "Reboot false locks=N", "Terminate", "RegisterClient appid", "Logout mode",
    // "EndSessionResponse true|false".
    QStringList calls() const;
    // Inhibitor locks whose descriptor is still open.
    int heldLocks() const;
    // The answers to QueryEndSession, in order.
    QList<bool> responses() const;

    // Asks every registered client whether the session may end.
    void queryEndSession();

    struct State;

private:
    std::shared_ptr<State> state_;
    QThread* thread_;
    bool serving_ = false;
};
