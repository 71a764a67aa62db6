#pragma once

#include <QString>

// Single values of ini files with the rules of the Windows profile functions: section and key names
// without regard to case, blanks around names and values dropped, one pair of enclosing quotes removed
// from a value read; the first section of a name decides. Files go through TextFile.
namespace ProfileFile {

// The value, or defaultValue when the file, the section or the key is missing.
QString ReadString(const QString& file, const QString& section, const QString& key, const QString& defaultValue);

// Replaces the key's line in place, adds it at the end of its section, or adds the section at the end of the
// file; creates the file. Every other line stays as it was. False when the file cannot be read or replaced,
// and for a section, key or value holding a line break or a key that could not be read back.
bool WriteString(const QString& file, const QString& section, const QString& key, const QString& value);

// Removes every line of the key from every section of that name; every other line stays as it was. True when
// the key is gone (also when it was never there), false when the file cannot be read or replaced.
bool DeleteKey(const QString& file, const QString& section, const QString& key);

} // namespace ProfileFile
