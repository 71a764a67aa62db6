#pragma once

#include <QString>

class QWidget;
class StdFormSysTray;

// One notification-area icon per process for a program window, the owner. A left click or double click
// restores the owner and calls its slot or invokable method SysTrayActivate (when it has one); a right
// click brings it to the front and calls its SysTrayMenu, where the owner shows its popup menu.
namespace StdSysTray {

// Windows message numbers of the icon's mouse events, as HandleMouse receives them.
constexpr int LeftButtonUp = 514;
constexpr int LeftButtonDoubleClick = 515;
constexpr int RightButtonUp = 517;

// Remembers the owner, makes the hidden form and adds the icon with the owner's window icon and the
// tip (at most 64 characters).
void Install(QWidget* owner, const QString& tip);
// Removes the icon and the hidden form; the owner stays remembered.
void Uninstall();

void AddIcon(StdFormSysTray* form, QWidget* owner, const QString& tip);
void RemoveIcon();
// 1 when the owner's menu is to be shown (right button released), else 0; restores the owner itself
// for a left click or double click.
qint16 HandleMouse(int message);
void ShowMenu();

// The remembered owner and the hidden form while installed.
QWidget* Owner();
StdFormSysTray* Form();

} // namespace StdSysTray
