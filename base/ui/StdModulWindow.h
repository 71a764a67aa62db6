#pragma once

#include <QString>

class QWidget;

// StdModul functions that act on windows and the mouse pointer.
namespace StdModul {

// The saved position of a window (its outer edges in twips, 15 per pixel), "Minimized" or "Maximized";
// for no window the default position on the primary screen.
QString WindowPosition(const QWidget* window);
// Maximises, or puts the window into its normal state and moves it to the saved edges. "Minimized" only
// restores the normal state (a window never comes back minimised); "" does nothing.
void RestoreWindowPosition(QWidget* window, const QString& position);
// Lets StdModul::SetReadyCursor show the hourglass for the whole program.
void InstallReadyCursor();

} // namespace StdModul
