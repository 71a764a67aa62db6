#pragma once

#include <QFileDevice>
#include <QMap>
#include <QString>
#include <QStringList>

// Files in the freedesktop desktop-entry format: shortcuts on the desktop and in the menu, and the
// programs a session starts at login. Only the group "[Desktop Entry]" is read and written.
namespace DesktopEntry {

// The keys of the "[Desktop Entry]" group as written in the file (values still escaped); localised keys
// ("Name[de]") are kept under their full name. Empty when the file cannot be read or has no such group.
QMap<QString, QString> read(const QString& file);

// String escapes of a value: "\s" for a leading blank, "\n", "\t", "\r" and "\\".
QString escape(const QString& value);
QString unescape(const QString& value);

// The Exec value (still to be escaped with escape()) that starts the program args[0] with the other
// arguments: an argument holding a reserved character is put in double quotes, in which '"', '`', '$' and
// '\' get a backslash; every "%" is doubled so no field code can arise.
QString execLine(const QStringList& args);

// The arguments of an unescaped Exec value: quotes removed, "%%" read as "%", field codes ("%f", "%U"
// ...) dropped.
QStringList execArguments(const QString& exec);

// Writes the group with the keys in the given order (values given unescaped) to the file, replacing it
// atomically, with the permissions given. False when it could not be written.
bool write(const QString& file,
           const QList<QPair<QString, QString>>& keys,
           QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther);

} // namespace DesktopEntry
