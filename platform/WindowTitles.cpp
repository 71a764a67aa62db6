/*
 * Uses a folder of local sockets as the list of open windows. registerTitle() listens on a socket
 * whose file name holds the title's hash and the process id; registrations() reads the folder
 * back, and the lookups connect to what it found. A close request travels as one line:
 * requestClose() writes it, answer() takes it at the other end, emits closeRequested() and sends a
 * line back, on which the sender stops waiting. No state is shared between processes but the
 * socket files and their modification times.
 */
#include "platform/WindowTitles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <QPointer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray CloseMessage = "close\n";
const QByteArray ClosedAnswer = "closed\n";

// Socket names: the title's hash (socket paths are short), the process id and a serial number.
QString titleKey(const QString& title)
{
    // Half of the 64 hex digits are kept. Hex has no '-', so the name "hash-pid-serial" always
    // splits into three parts.
    return QString::fromLatin1(QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

// One socket file as found in the folder; whether its window still lives shows only on connecting.
struct Registration
{
    QString path;
    qint64 pid = 0;
    qint64 activated = 0; // nanoseconds
};

QList<Registration> registrations(const QString& keyOrEmpty)
{
    QList<Registration> result;
    const QDir dir(WindowTitles::folder());
    // Sockets are listed by Qt as system files, so QDir::Files alone would not find them.
    const QStringList names = dir.entryList(QDir::System | QDir::Files);
    for (const QString& name : names) {
        const QStringList parts = name.split(u'-');
        if (parts.size() != 3 || (!keyOrEmpty.isEmpty() && parts.at(0) != keyOrEmpty))
            continue;
        Registration r;
        r.path = dir.filePath(name);
        r.pid = parts.at(1).toLongLong();
        struct stat st;
        if (::lstat(QFile::encodeName(r.path).constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
            continue;
        // The modification time serves as the time of the last activation, since activated()
        // touches the file. The sort below puts the latest first, which is why close() reaches the
        // most recently used window.
        r.activated = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        result.append(r);
    }
    std::sort(result.begin(), result.end(), [](const Registration& a, const Registration& b) {
        return a.activated > b.activated;
    });
    return result;
}

// Connects; a socket whose window is gone (its process died) is removed on the way.
bool connectTo(QLocalSocket& socket, const QString& path)
{
    socket.connectToServer(path);
    if (socket.waitForConnected(1000))
        return true;
    // Only a refused connection shows that nobody listens any more; after a timeout the file
    // stays, as the window may just be busy.
    if (socket.error() == QLocalSocket::ConnectionRefusedError)
        QFile::remove(path);
    return false;
}

bool requestClose(const QString& path, int timeoutMs)
{
    QLocalSocket socket;
    if (!connectTo(socket, path))
        return false;
    socket.write(CloseMessage);
    socket.flush();
    // The window may be in this very process, so events go on while we wait for its answer.
    QDeadlineTimer deadline(timeoutMs);
    QByteArray reply;
    while (!reply.contains('\n') && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        socket.waitForReadyRead(10);
        reply += socket.readAll();
    }
    // True means that the request went out, even if the time ran out before an answer came.
    return true;
}

// Keeps the names apart when one process registers several windows of the same title.
int serial = 0;

} // namespace

namespace WindowTitles {

QString folder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString path = runtime + QStringLiteral("/vusk-windows");
    if (!QFileInfo::exists(path)) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return path;
}

bool exists(const QString& title)
{
    for (const Registration& r : registrations(titleKey(title))) {
        QLocalSocket socket;
        if (connectTo(socket, r.path))
            return true;
    }
    return false;
}

bool existsElsewhere(const QString& title)
{
    const qint64 self = QCoreApplication::applicationPid();
    for (const Registration& r : registrations(titleKey(title))) {
        // The process id is compared first, so the program does not connect to its own windows.
        QLocalSocket socket;
        if (r.pid != self && connectTo(socket, r.path))
            return true;
    }
    return false;
}

bool close(const QString& title, int timeoutMs)
{
    for (const Registration& r : registrations(titleKey(title))) {
        if (requestClose(r.path, timeoutMs))
            return true;
    }
    return false;
}

int closeWindowsOf(qint64 pid, int timeoutMs)
{
    int count = 0;
    for (const Registration& r : registrations(QString())) {
        if (r.pid == pid && requestClose(r.path, timeoutMs))
            ++count;
    }
    return count;
}

} // namespace WindowTitles

WindowTitleServer::WindowTitleServer(QObject* parent)
    : QObject(parent)
{}

WindowTitleServer::~WindowTitleServer()
{
    unregister();
}

bool WindowTitleServer::registerTitle(const QString& title)
{
    unregister();
    m_path = WindowTitles::folder() + u'/' + titleKey(title) + u'-' + QString::number(::getpid()) + u'-' +
             QString::number(++serial);
    // A file left by a dead process with the same id and number would make listen() fail.
    QFile::remove(m_path);
    m_server = new QLocalServer(this);
    // The access option takes effect when the socket is made, so it has to come before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        delete m_server;
        m_server = nullptr;
        m_path.clear();
        return false;
    }
    m_title = title;
    connect(m_server, &QLocalServer::newConnection, this, &WindowTitleServer::answer);
    return true;
}

void WindowTitleServer::unregister()
{
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
    }
    m_path.clear();
    m_title.clear();
}

bool WindowTitleServer::isRegistered() const
{
    return m_server != nullptr;
}

void WindowTitleServer::activated()
{
    // Null times mean now for both stamps of the file.
    if (!m_path.isEmpty())
        ::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
}

void WindowTitleServer::answer()
{
    while (m_server && m_server->hasPendingConnections()) {
        // The close handler may unregister or delete this object; the socket lives on its own.
        QLocalSocket* socket = m_server->nextPendingConnection();
        socket->setParent(nullptr);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [self = QPointer<WindowTitleServer>(this), socket] {
            // The line may arrive in pieces; nothing is done until it is whole.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == CloseMessage && self)
                Q_EMIT self->closeRequested();
            // The slots have run by now and the server may be gone, so only the socket is used
            // from here. An unknown line is answered too, without a signal.
            socket->write(ClosedAnswer);
            socket->disconnectFromServer();
        });
    }
}
