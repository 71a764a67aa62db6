#pragma once

#include <QString>

// A program started from a stick is a guest on the computer: its settings (the registry store, the data
// folder, the login entries) stay on the stick beside it, and it registers nothing of the user's own (file
// types, verbs, desktop files). A stranger's stick so changes nothing the user's own program reads.
namespace SyncStick {

// True when this program file lies on a removable drive.
bool Runs();

// Points the settings at the stick when the program runs from one; called once at the start, before the
// first setting is read. Returns Runs().
bool KeepSettingsOnStick();

// The store file on the stick.
QString RegistryFile();

} // namespace SyncStick
