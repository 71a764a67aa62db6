/*
 * Keeps one tray icon for an owner window and turns its clicks into actions on that window.
 * Install remembers the owner and creates the hidden form, whose Init comes back to AddIcon. A
 * click then runs through messageOf to HandleMouse, and ShowMenu follows when that answers 1. The
 * owner and the form are the shared state, held in pointers that become null when the widget is
 * deleted.
 */
#include "base/ui/StdSysTray.h"

#include "base/ui/StdFormSysTray.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>

namespace StdSysTray {

namespace {

QPointer<QWidget>& owner()
{
    static QPointer<QWidget> instance;
    return instance;
}

QPointer<StdFormSysTray>& form()
{
    static QPointer<StdFormSysTray> instance;
    return instance;
}

int messageOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return LeftButtonUp;
    case QSystemTrayIcon::DoubleClick:
        return LeftButtonDoubleClick;
    case QSystemTrayIcon::Context:
        return RightButtonUp;
    default:
        // Other activations, such as a middle click, become 0, which HandleMouse ignores.
        return 0;
    }
}

void bringToFront(QWidget* window)
{
    window->raise();
    window->activateWindow();
}

} // namespace

void Install(QWidget* ownerForm, const QString& tip)
{
    owner() = ownerForm;
    // A second Install replaces the first: the old form takes its icon with it. On the first call
    // the pointer is null and the delete does nothing.
    delete form().data();
    form() = new StdFormSysTray;
    form()->Init(ownerForm, tip);
}

void Uninstall()
{
    delete form().data();
}

void AddIcon(StdFormSysTray* messageForm, QWidget* ownerForm, const QString& tip)
{
    if (!messageForm)
        return;
    // The form keeps one icon, so an earlier one goes before its pointer is overwritten below.
    delete messageForm->icon();
    QIcon image = ownerForm ? ownerForm->windowIcon() : QIcon();
    // The owner's icon comes first, then the application's, then one from the style, so the tray
    // entry has a picture to show even when the program sets none.
    if (image.isNull())
        image = QApplication::windowIcon();
    if (image.isNull())
        image = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
    auto* icon = new QSystemTrayIcon(image, messageForm);
    icon->setToolTip(tip.left(64));
    // The form is the context of the connection, so the handler is disconnected when the form is
    // deleted.
    QObject::connect(icon, &QSystemTrayIcon::activated, messageForm, [](QSystemTrayIcon::ActivationReason reason) {
        if (HandleMouse(messageOf(reason)) == 1)
            ShowMenu();
    });
    messageForm->setIcon(icon);
    icon->show();
}

void RemoveIcon()
{
    StdFormSysTray* messageForm = form();
    if (!messageForm || !messageForm->icon())
        return;
    QSystemTrayIcon* icon = messageForm->icon();
    // The form lets go of the icon before it is deleted; its destructor would otherwise delete it
    // a second time.
    messageForm->setIcon(nullptr);
    icon->hide();
    delete icon;
}

qint16 HandleMouse(int message)
{
    QWidget* window = owner();
    // The owner may have been deleted while the icon still stands; clicks then do nothing.
    if (!window)
        return 0;
    switch (message) {
    case LeftButtonUp:
    case LeftButtonDoubleClick:
        // Both bits are cleared, so a maximised owner also returns to its normal size.
        window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        bringToFront(window);
        // Owners without this method simply have nothing to do here.
        QMetaObject::invokeMethod(window, "SysTrayActivate");
        window->show();
        return 0;
    case RightButtonUp:
        bringToFront(window);
        return 1;
    default:
        return 0;
    }
}

void ShowMenu()
{
    // The method is called by its name, so the owner needs no common base class, only a slot or
    // invokable method called SysTrayMenu.
    if (QWidget* window = owner())
        QMetaObject::invokeMethod(window, "SysTrayMenu");
}

QWidget* Owner()
{
    return owner();
}

StdFormSysTray* Form()
{
    return form();
}

} // namespace StdSysTray
