#pragma once

// Whether a program's windows reach a person. Without a display (no DISPLAY, no WAYLAND_DISPLAY and no
// platform chosen in QT_QPA_PLATFORM) Qt would abort at the start; the program runs on Qt's headless
// platform instead and answers without windows, or ends with a message on stderr.
namespace HeadlessStart {

// Chooses the headless platform when there is no display; true when it did (the process has none). A
// platform chosen in QT_QPA_PLATFORM ("offscreen" for tests) is left alone. Call before the application
// object exists; it also keeps Qt to the plugins of its own folders (QtPluginPaths::KeepToQt). The headless
// platforms' notice that they cannot raise a window and Qt's notice of a missing XDG_RUNTIME_DIR are dropped
// from stderr.
bool Prepare();
// True when windows reach a person: a platform other than the headless ones.
bool HasDisplay();

} // namespace HeadlessStart
