#pragma once

#include <QString>

// Full path of the main program's ini file; the start procedure sets it before any ini value is read.
extern QString IniFilePath;

// vuskSyncModule: the program's places and settings, the configuration folder and temporary files.
//
// Settings live under HKEY_CURRENT_USER "Software\vusk\Sync" (installation ID "ID", data folder "Path")
// and in the ini file IniFilePath. The configuration folder is the data folder followed by the
// installation ID and a separator. Nothing here reports an error: what cannot be read gives the default.
namespace vuskSyncModule {

// The folder of the running program, with a trailing separator.
QString ProgramFolder();
// The running program's file.
QString ProgramFile();

// The file beside a portable program that declares it portable (vorlund writes it on a stick).
QString PortableMarkerName();

QString InstallationId();
// The "Path" setting, or the program folder when it is missing or empty.
QString DataFolder();
// The configuration folder: data folder, installation ID and a separator.
QString DataFolderWithId();

// A value of "Software\vusk\Sync" (or its sub key); the default when the key or value is missing or empty.
QString GetSetting(const QString& subKey, const QString& name, const QString& defaultValue);
// Writes a text value there, creating the keys; an empty value is written as an empty text.
void SaveSetting(const QString& subKey, const QString& name, const QString& value);
QString GetUserRegistryValue(const QString& keyPath, const QString& name);
void SetUserRegistryValue(const QString& keyPath, const QString& name, const QString& text);

// An ini value of IniFilePath, trimmed of blanks; the default when empty.
QString GetIniValue(const QString& section, const QString& key, const QString& defaultValue);
// Writes an ini value of IniFilePath, creating the file and section; true when the write succeeded.
bool SetIniValue(const QString& section, const QString& key, const QString& value);

// The folder for temporary files, with a trailing separator: [Global] "TempPath" (read once per process),
// else a private folder of this process inside the system's temporary folder. The setting counts only where
// it serves the configuration the files are for (UserPlaces::OwnSettingsServe) and is the user's: judged once,
// resolved, with every folder above it; one that lies in or is a folder another user owns or others may write
// (bar a sticky one such as /tmp) is refused; a missing one is made (0700). The files go into a private folder
// of this process inside it, named by its resolved path.
QString TempPath();
// The configuration the temporary files from now on are for.
void SetTempConfiguration(const QString& file);
// Forgets the remembered folder: the next TempPath reads the setting again (for tests).
void ForgetTempPath();
// The system's temporary folder, without the ini setting.
QString SystemTempFolder();
// A new temporary path: TempPath, the last part of name (or a new GUID when name gives none) and the
// suffix. No file is made; the path is remembered until DeleteTempFiles.
QString NewTempFile(const QString& name, const QString& suffix);
// Deletes the remembered files equal to path (case-sensitive), or all of them for "", and forgets them.
// Each entry is deleted as the one file it names, never as a pattern.
void DeleteTempFiles(const QString& path);

// The folder part of an index location: a location ending in "?", "/" or "\" itself, the server script
// of a query URL followed by "?", else the parent folder with its separator.
QString IndexFolder(const QString& location);
// Short form of a configuration path: its bare name inside the configuration folder, "{Sync}" and the
// rest inside the data folder, else the path.
QString CompactConfigPath(const QString& path);
// The full path of a short form: "{ID}" and "{Sync}" stand for the configuration and the data folder;
// a relative path lies in the configuration folder.
QString ExtendConfigPath(const QString& path);

} // namespace vuskSyncModule
