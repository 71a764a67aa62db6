/*
 * Keeps a title server in step with one window: the window's events pass through the filter, and
 * those that can change its visibility, title or parent lead to update(), which registers or
 * unregisters. Activation is passed straight on to the server.
 */
#include "base/ui/WindowTitleRegistration.h"

#include "platform/WindowTitles.h"

#include <QEvent>
#include <QWidget>

WindowTitleRegistration* WindowTitleRegistration::attach(QWidget* window)
{
    // A second attach returns the first registration. The search stops at direct children, so one
    // belonging to a nested window is not taken for this window's.
    if (auto* existing = window->findChild<WindowTitleRegistration*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new WindowTitleRegistration(window);
}

WindowTitleRegistration::WindowTitleRegistration(QWidget* window)
    : QObject(window)
    , m_window(window)
    , m_server(new WindowTitleServer(this))
{
    window->installEventFilter(this);
    connect(m_server, &WindowTitleServer::closeRequested, m_window, &QWidget::close);
    // The window may already be visible, with no Show event to come.
    update();
}

bool WindowTitleRegistration::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowTitleChange:
        case QEvent::ParentChange:
            update();
            break;
        case QEvent::WindowActivate:
            m_server->activated();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowTitleRegistration::update()
{
    const bool findable = m_window->isWindow() && !m_window->parentWidget() && m_window->isVisible();
    if (!findable) {
        m_server->unregister();
        return;
    }
    const QString title = m_window->windowTitle();
    // Showing a window again under an unchanged title registers nothing new.
    if (!m_server->isRegistered() || m_server->title() != title)
        m_server->registerTitle(title);
}
