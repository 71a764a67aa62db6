#pragma once

#include <QString>

// UtcStamps ("yyyymmddhhMMssUTC"): times that compare correctly between computers in different time zones.
// A text is a UtcStamp exactly when it ends with "UTC".
namespace StdTime {

struct StampFields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
    int weekday = 0;
};

// The current time as UtcStamp.
QString UtcNow();

// Last-write time of a file as UtcStamp; "" for a folder or a file that cannot be opened for reading.
QString FileTimeUtc(const QString& path);

// Sets the access and last-write time of a file (or folder) from a UtcStamp; a text without "UTC" is taken as
// a local DateText; nothing for "". Failures are ignored.
void SetFileTimeUtc(const QString& path, const QString& stamp);
// The same for the file open under the descriptor fd.
void SetFileTimeUtc(int fd, const QString& stamp);

// A UtcStamp to a local DateText by the time-zone rule of the stamp's own date; any other text is normalised
// as a DateText. "" for a stamp that names no real time.
QString UtcToLocalText(const QString& text);

// A local DateText (also with "/"), "yyyymmdd-hhMMss" or DateStamp to UtcStamp with the offset in force now;
// a UtcStamp is returned unchanged. "" for a text that names no real time.
QString LocalTextToUtc(const QString& text);

// The six fields of a stamp (the digits at fixed places; a two-digit year below 30 is 20xx, else 19xx).
StampFields ParseStamp(const QString& text);

} // namespace StdTime
