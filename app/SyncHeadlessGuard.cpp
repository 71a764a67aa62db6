/*
 * Watches the events of the whole application for windows that would wait for a person, and
 * refuses each by counting it, writing a line to stderr and queuing its close. The show itself
 * goes through, so the code that opened the window enters its event loop, which then runs the
 * queued close and returns as after a cancel. The application object must exist before the guard
 * is constructed.
 */
#include "app/SyncHeadlessGuard.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QPointer>

#include <cstdio>

namespace {

void say(const QString& text)
{
    std::fprintf(stderr,
                 "%s: %s\n",
                 QCoreApplication::applicationName().toLocal8Bit().constData(),
                 text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The entries a person could have chosen, so the message names the menu.
QString entriesOf(const QMenu& menu)
{
    QStringList entries;
    for (const QAction* action : menu.actions()) {
        if (action->isVisible() && !action->isSeparator() && !action->text().isEmpty())
            entries << action->text().remove(QLatin1Char('&'));
    }
    return entries.join(QStringLiteral(", "));
}

// The show comes before the menu's or dialog's own event loop runs: the close waits for that loop.
template <typename Window, typename Close>
void closeOnceItsLoopRuns(Window* window, Close close)
{
    QMetaObject::invokeMethod(
        window,
        [window = QPointer<Window>(window), close] {
            if (window)
                close(*window);
        },
        Qt::QueuedConnection);
}

} // namespace

SyncHeadlessGuard::SyncHeadlessGuard()
{
    QCoreApplication::instance()->installEventFilter(this);
}

SyncHeadlessGuard::~SyncHeadlessGuard()
{
    // The application object may already be gone when the guard ends.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool SyncHeadlessGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    // A menu embedded in another widget is not a window and passes untouched, as does a dialog
    // that is not modal.
    if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow()) {
        ++m_refused;
        say(QStringLiteral("Ohne Bildschirm kann niemand im Menü wählen (") + entriesOf(*menu) +
            QStringLiteral("): der Befehl wird nicht ausgeführt."));
        closeOnceItsLoopRuns(menu, [](QMenu& shown) { shown.close(); });
    } else if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal()) {
        ++m_refused;
        say(QStringLiteral("Ohne Bildschirm kann niemand das Fenster „") + dialog->windowTitle() +
            QStringLiteral("“ bedienen: abgebrochen."));
        closeOnceItsLoopRuns(dialog, [](QDialog& shown) { shown.reject(); });
    }
    // False lets the window handle its show event normally; the refusal comes later, from the
    // queue.
    return false;
}
