#pragma once

#include <QString>

// Whose program this is. Only the user's own installation writes the user's settings: the program noted in
// them, or the one in the installed prefix; with no living installation noted, the first program started
// from the computer's own disk (no stick, share, CD, disk image, mount below /media or /mnt, nor the
// temporary folder) becomes it and is noted. Any other program is a guest on the computer, wherever it was
// started from: its settings (the registry store, the data folder, the login entries) stay beside it, and
// it registers nothing of the user's own (file types, verbs, desktop files, autostart). A stranger's disk
// so changes nothing the user's own program reads.
namespace SyncStick {

// True when this program is a guest: not the user's own installation.
bool Runs();

// Decides whose program this is and points a guest's settings at its own folder; called once at the
// start, before the first setting is read. Returns Runs().
bool KeepSettingsOnStick();

// The store file beside the program.
QString RegistryFile();

// Whether a program file is the user's own installation: the one noted in the user's settings or the
// installed prefix's. Only such a program may be named by an association.
bool IsUsersInstallation(const QString& program);

// The place a guest calls its own: the stick, share or CD it was started from, else its own folder. ""
// for the user's own installation.
QString GuestPlace();

// Whether a path (a configuration) lies in the guest's own place; always true for the user's own
// installation.
bool IsGuestsOwn(const QString& path);

// Whether a configuration lies in the user's own folders: below the home (or the own installation's data
// folder), and not in the download or temporary folder, on a stick, share, CD or disk image.
bool IsUsersConfiguration(const QString& file);

} // namespace SyncStick
