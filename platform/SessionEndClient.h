#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The query a desktop's session manager sends before the user's session ends (log-off, shutdown,
// restart), over the GNOME session manager's client protocol (org.gnome.SessionManager on the session
// bus: RegisterClient, then the client's QueryEndSession / EndSession / Stop, answered by
// EndSessionResponse). Desktops without that service deliver nothing here; X11 session managers reach the
// program through Qt's own session management instead.
class SessionEndClient : public QObject
{
    Q_OBJECT

public:
    // Answers whether the session may end now. Called once per query; it must not wait for the user.
    using MayEnd = std::function<bool()>;

    explicit SessionEndClient(QObject* parent = nullptr);
    ~SessionEndClient() override;

    // Registers the program as a client under its application id (the startup id the session manager
    // gave it in $DESKTOP_AUTOSTART_ID is passed on and removed from the environment). False when no
    // session manager answers.
    bool registerClient(const QString& appId, MayEnd mayEnd);
    bool isRegistered() const { return !m_clientPath.isEmpty(); }

Q_SIGNALS:
    // The session ends now (EndSession or Stop): the program should end.
    void sessionEnding();

private Q_SLOTS:
    void queryEndSession(uint flags);
    void endSession(uint flags);
    void stop();

private:
    void respond(bool ok, const QString& reason);

    MayEnd m_mayEnd;
    QString m_clientPath;
};
