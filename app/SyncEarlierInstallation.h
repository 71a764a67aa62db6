#pragma once

#include "base/Prompter.h"

#include <QString>

// The update's take-over of an earlier installation, by one rule: what an earlier release kept beside the
// program becomes the user's only when the program is proved the user's, and then all of it in one save.
//
// Proved is a program the user's own settings name: the build's install prefix, a line the user set up (login
// entry, runner list, timed task, crontab, systemd user unit) that starts it, or the "Program" note unless its
// folder is noted unproved; or a program the user confirmed in the window after seeing every value it gives.
// The note names the program for the desktop at any start, also one that judges nothing (one with "-ini", one
// before any earlier file lies beside the program): such a start leaves no proof, as the note it writes marks
// the folder unproved in the same save, so the files that come to lie beside the program later are judged
// afresh. An earlier release's note of a program found unproved later is marked so too.
//
// Taken is what lies beside it and nobody but the user or root may change: its sync.ini (a copy when the user
// has none, else the settings the user's lacks), every value of the program's settings in its registry.txt the
// user's lack (the proxy and the folder variables among them; never its allowances), the installation ID, the
// mark its configurations' states name, and its data folder when nobody else owns or may write it. The store's
// values and their "taken over" mark go into the user's store in one save; the runner's lines and timed tasks
// that name the earlier sync.ini read the user's only once it holds what the earlier one held, so a stop
// anywhere leaves the rest to the next start. Never for a portable program or one others can change.
namespace SyncEarlierInstallation {

// Notes the program as the user's installation ("Program"); unless the user's settings prove it (install
// prefix, a line of the user's), its folder is noted unproved in the same save.
void NoteProgram(const QString& program);

// Takes over what an earlier release left beside this program, as above; asks first in the window where the
// program is not proved (headless: nothing, and says once how).
void TakeOver(bool display);

// The question the window asks before taking over what lies in folder from a program the user's settings do
// not prove: it names everything "Ja" takes, each value with the characters that do not show as themselves
// written out (CommandAllowances::Visible).
Prompter::Message Question(const QString& folder);

// Says once (in the window, or headless on stderr) what TakeOver took over.
void TellWhatWasTakenOver(bool display);

} // namespace SyncEarlierInstallation
