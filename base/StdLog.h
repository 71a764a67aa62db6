#pragma once

#include <QString>

// The one log file of the process. Lines are appended one at a time, each opening and closing the file, so
// the log is complete whenever another program reads it and nothing is lost when the process ends.
//
// Line layout (log thinning and the log views rely on it):
//   "dd.mm.yyyy hh:mm:ss" + two blanks + three blanks per level + kind prefix + text + CR LF
namespace StdLog {

// Kinds of a line.
namespace LogKind {
constexpr qint16 Plain = 0;
constexpr qint16 Warning = 1; // "WARNING: "
constexpr qint16 Error = 2;   // "ERROR: "
} // namespace LogKind

// Makes path the log of the process and level its log level. An empty path or a negative level turns
// logging off. Missing folders are created; an existing file gets an empty line and a line of 60 "-";
// a read-only file turns logging off.
void OpenLog(const QString& path, qint16 level);

// Makes path and level current again without marking the file: for a part that borrowed the log for a
// while and hands it back to its former owner.
void ResumeLog(const QString& path, qint16 level);

// Writes text as one line per text line when level is not above the log level. Kinds other than
// LogKind::Warning and LogKind::Error are written as plain lines.
void WriteLog(const QString& text, qint16 level = 0, qint16 kind = LogKind::Plain);

// The current log level.
qint16 LogLevel();

// The current log file, "" while logging is off.
QString LogPath();

// Appends one finished line with date and time in front. Failures are swallowed.
void AppendLine(const QString& text);

} // namespace StdLog
