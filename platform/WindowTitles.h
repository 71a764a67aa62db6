#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// Finding a window of our own programs by its title and asking it to close, across processes. Each
// visible top-level window registers its title as a local socket in a private folder under
// $XDG_RUNTIME_DIR: the window exists while a connection to its socket succeeds, and a "close" message
// asks it to close. Only the user's own processes can reach the sockets.
namespace WindowTitles {

// The folder of the sockets (created with mode 0700 when needed).
QString folder();

// True when a window of exactly this title (case-sensitive) is registered and answers.
bool exists(const QString& title);

// The same for the windows of other processes only.
bool existsElsewhere(const QString& title);

// Asks the most recently activated window of exactly this title to close and waits, handling events,
// until it has handled the request (at most timeoutMs). True when such a window was found.
bool close(const QString& title, int timeoutMs = 10000);

// Asks every registered window of the process to close; the number of windows asked.
int closeWindowsOf(qint64 pid, int timeoutMs = 10000);

} // namespace WindowTitles

// The registration of one window. While registered, closeRequested is emitted for each close message;
// the sender's answer goes back when the connected slots have run.
class WindowTitleServer : public QObject
{
    Q_OBJECT

public:
    explicit WindowTitleServer(QObject* parent = nullptr);
    ~WindowTitleServer() override;

    // Registers under the title, replacing an earlier registration of this object; false when the
    // socket cannot be made.
    bool registerTitle(const QString& title);
    void unregister();
    bool isRegistered() const;
    QString title() const { return m_title; }

    // Marks the window as the most recently activated of its title.
    void activated();

Q_SIGNALS:
    void closeRequested();

private:
    void answer();

    QLocalServer* m_server = nullptr;
    QString m_title;
    QString m_path;
};
