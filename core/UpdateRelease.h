#pragma once

#include <QString>

// The release of the publisher that an installation holds, noted beside it once an update brought that
// release in whole: a file "<program>.release" with the line "release N". An update or a waiting program
// is taken only from a newer release than this note and the program's own release name.
namespace UpdateRelease {

// The note that belongs to a program file or to the configuration file of an update ("x.sync" and "x"
// both give "x.release").
QString NoteOf(const QString& file);
// The release a note names; 0 when there is no note or it names none.
qint64 Read(const QString& note);
// Notes the release; "" or why it could not be written.
QString Write(const QString& note, qint64 release);

} // namespace UpdateRelease
