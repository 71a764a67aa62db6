#pragma once

#include <QString>

// Whose settings a program uses and what it may register, decided by what the program says of itself, not
// by where it lies.
//
// A portable installation declares itself: the marker file beside the program (vorlund writes it on a
// stick; a stick an earlier vorlund wrote is known by the files it put there: "uninstall.ini" without the
// installer's own "vorlund.ini"). A portable program keeps every setting beside itself (the registry store,
// sync.ini, the data folder, the login entries, its notes) and reads and writes nothing of the user's but
// the commands the user allows, which stay in the user's store (CommandAllowances); its proxy serves only
// the configurations in its own place. Any other program uses the user's settings
// wherever it lies and reads none from beside itself, so a stranger's settings beside a copy are never
// read ("-ini FILE" names a settings file explicitly).
//
// The update's take-over of an earlier installation has its own place: SyncEarlierInstallation.
//
// What names a program for the desktop (the "Program" note, the file associations, the desktop files and
// the autostart entries) is written only for a program nobody but the user or root can change: the file and
// every folder above it (up to the home when it lies below it) belong to the user or root and nobody else
// may write them, on a local file system (no share, FUSE, stick, CD or disk image), as ssh's StrictModes
// judges a key file. A portable program registers nothing.
namespace SyncStick {

// The marker beside a portable program.
QString MarkerName();
// Whether the folder (with or without its separator) declares the program in it portable.
bool IsPortableFolder(const QString& folder);

// True when this program is portable.
bool Runs();

// Decides whether this program is portable and points a portable program's settings at its own folder;
// called once at the start, before the first setting is read. Returns Runs().
bool KeepSettingsOnStick();

// The store file beside the program.
QString RegistryFile();
// The settings file of the user's own: "sync.ini" in the user's configuration folder.
QString UsersIniFile();
// The settings file without "-ini": beside a portable program, else the user's.
QString DefaultIniFile();
// The door of the user's settings, for a program that is not portable: the store's folder (and without
// "-ini FILE", given as ini, the settings file's) made the user's alone where it is missing; "" when nobody but
// the user or root can change the store, the settings file and every folder on their way up to the home (links
// followed: UserAccount::whyOthersMayChangeNamed), else why not, in German. A folder a shared primary group
// may write is one others may.
QString WhySettingsAreNotTheUsers(const QString& ini);
// "" when nobody but the user or root owns or may write the path and each folder above it (up to the home
// when it lies below it); else why not, in German.
QString WhyOthersMayChange(const QString& path);
// "" when nobody but the user or root can change the program file, on a local file system; else why not,
// in German.
QString WhyNotRegistrable(const QString& program);
// Whether this program may name itself for the desktop: not portable, and registrable.
bool MayRegister();
// Says once per program file (in the window, or headless on stderr) that this program registers nothing
// and how to install it; nothing for a portable program or one that may register.
void TellWhenNotRegistered(bool display);

// The program the user's settings name as the user's installation, its links resolved; "" when none.
QString NotedProgram();
// The program the user's settings named when this one started, as written; "" when none.
QString NotedWhenStarted();

// Whether the program lies in a folder the install rules made (the uninstaller's actions beside it), not a
// portable one.
bool IsInstalledPrefix(const QString& program);

// A path as one word of a shell's command line.
QString ShellWord(const QString& path);

// Whether a program file may hold a registration of the user's: an executable, not portable program
// that nobody but the user or root can change.
bool IsUsersInstallation(const QString& program);

// The place a portable program calls its own: the stick, share or CD it was started from, else its own
// folder. "" for any other program.
QString GuestPlace();

// Whether a path (a configuration) lies in the portable program's own place; always true for any other
// program.
bool IsGuestsOwn(const QString& path);

// Whether a configuration lies in the user's own folders: below the home (or the own installation's data
// folder), and not in the download or temporary folder, on a stick, share, CD or disk image.
bool IsUsersConfiguration(const QString& file);

} // namespace SyncStick
