#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The system's only door to the registry (our per-user store, platform/RegistryStore). Every operation
// names a key by a root number and a key path, so callers keep registry places as plain text:
//   0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE, 3 HKEY_USERS, 4 HKEY_PERFORMANCE_DATA,
//   5 HKEY_CURRENT_CONFIG, 6 HKEY_DYN_DATA, -1 the hive named at the head of the path ("HKCU\Software\x",
//   "HKEY_CURRENT_USER:\Software\x", "/" standing for "\"); any other number is the handle of an open key.
// The value name "@" stands for the key's default value in ReadValue, ReadValueType and the writers.
// Nothing reports an error: reads answer their default, "" or an empty list; writes do nothing.
namespace StdRegistry {

constexpr qint32 HKEY_CLASSES_ROOT = 0;
constexpr qint32 HKEY_CURRENT_USER = 1;
constexpr qint32 HKEY_LOCAL_MACHINE = 2;
constexpr qint32 HKEY_USERS = 3;
constexpr qint32 HKEY_PERFORMANCE_DATA = 4;
constexpr qint32 HKEY_CURRENT_CONFIG = 5;
constexpr qint32 HKEY_DYN_DATA = 6;
constexpr qint32 HiveFromPath = -1;

constexpr qint32 REG_SZ = 1;
constexpr qint32 REG_EXPAND_SZ = 2;
constexpr qint32 REG_BINARY = 3;
constexpr qint32 REG_DWORD = 4;
constexpr qint32 REG_MULTI_SZ = 7;

// Handle of an open key: the predefined handle of a hive (the 32-bit pattern 0x80000000 + root, so it can be
// passed as a root too) or one of EnumSubkey/EnumValue.
using KeyHandle = qint32;

// Reading.
// The value as text: REG_DWORD as signed decimal, REG_BINARY one character per byte, REG_MULTI_SZ each
// string followed by CR LF, other types their text; the default when the key or value is missing.
QString
ReadValue(qint32 root, const QString& keyPath, const QString& valueName, const QString& defaultValue = QString());
// "REG_SZ" ... "REG_RESOURCE_REQUIREMENTS_LIST", else "REG_" and the type number; "" when missing.
QString ReadValueType(qint32 root, const QString& keyPath, const QString& valueName);
QStringList ListSubkeys(qint32 root, const QString& keyPath);
// Value names in enumeration order, the default value as "@".
QStringList ListValues(qint32 root, const QString& keyPath);
// Name at the index; index 0 opens the key into handle, later indexes use it; at the end (or on any
// failure) the handle is closed and "" returned.
QString EnumSubkey(qint32 root, const QString& keyPath, qint32 index, KeyHandle& handle);
QString EnumValue(qint32 root, const QString& keyPath, qint32 index, KeyHandle& handle);
// A folder of the user's "Shell Folders" key with a trailing separator; a value missing there comes from
// the matching XDG folder; "" when there is none.
QString ShellFolder(const QString& name);
QString AppDataFolder();

// Writing and deleting.
// Creates the key path, then sets a REG_SZ value.
void WriteText(qint32 root, const QString& keyPath, const QString& valueName, const QString& text);
// Creates the key path, then sets a REG_DWORD value.
void WriteNumber(qint32 root, const QString& keyPath, const QString& valueName, qint32 number);
// Sets a value of an existing key from the first length bytes of data.
void WriteRawValue(
    qint32 root, const QString& keyPath, const QString& valueName, qint32 type, const QByteArray& data, qint32 length);
void CreateKeyPath(qint32 root, const QString& keyPath);
void CreateKey(qint32 root, const QString& parentPath, const QString& name);
// Deletes the value of exactly this name ("" is the default value).
void DeleteValue(qint32 root, const QString& keyPath, const QString& valueName);
// Deletes the key with all its subkeys; nothing for an empty path or a bare hive.
void DeleteKey(qint32 root, const QString& keyPath);

// File types under HKEY_CLASSES_ROOT (ext without the dot; class ext + "file", "jpegfile" for "jpg").
void RegisterFileType(const QString& ext, const QString& description, const QString& verb);
void UnregisterFileType(const QString& ext);
// 0 empty or owned by another class, 1 associated with this program exactly, 2 free or different.
qint16 GetFileTypeState(const QString& ext, const QString& description);
// The command that file types run: the program in double quotes, a blank and "%1" in double quotes.
QString ProgramCommand();
// The program a file type's or verb's command starts: the text in the leading double quotes, or, as older
// versions wrote it without quotes, the text before the switch (" -decrypt") and " "%1"".
QString ProgramOfCommand(const QString& command);
// The icon text of file types: the program and ",0".
QString ProgramIcon();

// Registration of a component library: 1 not loaded, 2 no file name or entry point, 3 no thread or
// timeout, 4 registered, 5 unregistered.
qint32 RegisterDll(const QString& libraryFile, qint32 mode);

// Paths and data.
qint32 RootKeyOf(const QString& hiveName);
// For root -1 turns "/" into "\", cuts the hive name off the path and sets the root from it. Returns the
// predefined handle for roots 0 to 6, else the root number itself.
KeyHandle SplitRootKey(qint32& root, QString& keyPath);
// The number's four bytes, lowest first.
QByteArray DwordToBytes(qint32 number);

// Appends the export text of the key (keyPath + subPath) and every key below it: its value lines
// name "=" type ", " escaped value text, then for each subkey a "[relative path]" line and its export.
// Lines end with CR LF. Callers pass "" as subPath. Returns 0.
qint32 ExportKey(QString& text, qint32 root, const QString& keyPath, const QString& subPath = QString());

} // namespace StdRegistry
