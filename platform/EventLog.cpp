/*
 * Sends each log entry to exactly one place: the sink if one is set, else the file named in the
 * environment, else syslog. The sink is shared by the whole process and looked up on every write,
 * so setSink() takes effect with the next entry.
 */
#include "platform/EventLog.h"

#include <QFile>

#include <syslog.h>

namespace EventLog {

namespace {

// Built on first use, so it is ready even for a write during the start-up of other static objects.
Sink& sink()
{
    static Sink instance;
    return instance;
}

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::Warning:
        return "warning";
    case Kind::Error:
        return "error";
    default:
        return "info";
    }
}

int priorityOf(Kind kind)
{
    switch (kind) {
    case Kind::Warning:
        return LOG_WARNING;
    case Kind::Error:
        return LOG_ERR;
    default:
        return LOG_INFO;
    }
}

} // namespace

void write(const QString& source, Kind kind, const QString& text)
{
    // One entry is one line, whatever the text holds.
    QString line = text;
    line.replace(u'\r', u' ').replace(u'\n', u' ');
    if (sink()) {
        sink()(source, kind, line);
        return;
    }
    const QString file = qEnvironmentVariable("VUSK_EVENT_LOG");
    if (!file.isEmpty()) {
        // Append creates a missing file and keeps earlier entries.
        QFile f(file);
        if (f.open(QIODevice::Append))
            f.write((source + u'|' + QLatin1String(kindName(kind)) + u'|' + line + u'\n').toUtf8());
        return;
    }
    // syslog keeps the ident pointer, so it must outlive the call.
    static QByteArray ident;
    ident = source.toUtf8();
    ::openlog(ident.constData(), LOG_PID, LOG_USER);
    ::syslog(priorityOf(kind), "%s", line.toUtf8().constData());
    ::closelog();
}

void setSink(Sink newSink)
{
    sink() = std::move(newSink);
}

} // namespace EventLog
