#pragma once

#include <QString>

#include <functional>

// The system log in place of the Windows application event log: one entry per call, under the program's
// name as its source (syslog ident), with the facility "user".
//
// When $VUSK_EVENT_LOG names a file, entries are appended there instead, one line "source|kind|text" each,
// so a test can read what a program process logged.
namespace EventLog {

enum class Kind { Information, Warning, Error };

void write(const QString& source, Kind kind, const QString& text);
inline void information(const QString& source, const QString& text)
{
    write(source, Kind::Information, text);
}
inline void warning(const QString& source, const QString& text)
{
    write(source, Kind::Warning, text);
}

// Receives the entries of this process instead of the log (tests); an empty function ends that.
using Sink = std::function<void(const QString& source, Kind kind, const QString& text)>;
void setSink(Sink sink);

} // namespace EventLog
