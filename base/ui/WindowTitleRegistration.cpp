#include "base/ui/WindowTitleRegistration.h"

#include "platform/WindowTitles.h"

#include <QEvent>
#include <QWidget>

WindowTitleRegistration* WindowTitleRegistration::attach(QWidget* window)
{
    if (auto* existing = window->findChild<WindowTitleRegistration*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new WindowTitleRegistration(window);
}

WindowTitleRegistration::WindowTitleRegistration(QWidget* window)
    : QObject(window)
    , window_(window)
    , server_(new WindowTitleServer(this))
{
    window->installEventFilter(this);
    connect(server_, &WindowTitleServer::closeRequested, window_, &QWidget::close);
    update();
}

bool WindowTitleRegistration::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowTitleChange:
        case QEvent::ParentChange:
            update();
            break;
        case QEvent::WindowActivate:
            server_->activated();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowTitleRegistration::update()
{
    const bool findable = window_->isWindow() && !window_->parentWidget() && window_->isVisible();
    if (!findable) {
        server_->unregister();
        return;
    }
    const QString title = window_->windowTitle();
    if (!server_->isRegistered() || server_->title() != title)
        server_->registerTitle(title);
}
