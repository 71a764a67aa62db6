/*
 * Turns SIGTERM, SIGINT and SIGHUP into a number that working loops can poll and into a Qt signal
 * for the event loop. The handler stores the number in g_received and then wakes readPipe through
 * g_pipe, so polling works without the event loop. g_workLeft is set apart from this, by work that
 * gave way, and StoppedText stays empty until both are set.
 */
#include "base/StopSignals.h"

#include "base/StdRes.h"
#include "base/Text.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A later signal overwrites the number, so the texts name the last one; nothing sets it back to 0.
volatile std::sig_atomic_t g_received = 0;
bool g_workLeft = false;
int g_pipe[2] = {-1, -1};

// Only what a signal handler may do: note the signal, write one byte, keep errno.
void onSignal(int signal)
{
    const int saved = errno;
    g_received = signal;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signal);
    }
}

} // namespace

StopSignals& StopSignals::instance()
{
    static StopSignals signals;
    return signals;
}

void StopSignals::Install()
{
    StopSignals& self = instance();
    if (self.m_notifier)
        return;
    // The pipe comes before the handlers, because onSignal writes to it. Non-blocking matters at
    // both ends: a full pipe cannot hang the handler, and readPipe's loop ends once the pipe is
    // empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    self.m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &self);
    QObject::connect(self.m_notifier, &QSocketNotifier::activated, &self, &StopSignals::readPipe);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // A call the signal meets goes on: the work stops where it polls, not inside a read or write.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

int StopSignals::Received()
{
    return g_received;
}

void StopSignals::NoteWorkLeft()
{
    if (Received() != 0)
        g_workLeft = true;
}

bool StopSignals::WorkLeft()
{
    return g_workLeft;
}

QString StopSignals::StoppedText()
{
    const int signal = Received();
    if (signal == 0 || !g_workLeft)
        return QString();
    return QStringLiteral("Durch das Signal %1 angehalten: der Lauf endete beim nächsten sicheren Schritt, "
                          "nicht alles wurde ausgeführt")
        .arg(signalName(signal));
}

QString StopSignals::CutText()
{
    const int signal = Received();
    if (signal == 0)
        return StdRes::GetText(Text::CancelledByUser);
    return QStringLiteral("durch das Signal %1 angehalten").arg(signalName(signal));
}

void StopSignals::readPipe()
{
    unsigned char bytes[16];
    ssize_t got = 0;
    // Each byte is one signal number: SIGTERM and then SIGINT waiting together emit 15, then 2.
    while ((got = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            Q_EMIT stopRequested(bytes[i]);
    }
}
