/*
 * Saves and restores a window's place as text measured in twips, and shows the wait cursor while
 * the program is busy. WindowPosition and RestoreWindowPosition do the conversion between pixels
 * and twips and leave the text form to WindowPositionText and ParseWindowPositionText.
 */
#include "base/ui/StdModulWindow.h"
#include "base/StdModulValues.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace StdModul {

namespace {

constexpr int TwipsPerPixel = 15;

// Rounds to the nearest pixel instead of cutting off: 22 twips give 1, 23 give 2.
int toPixels(int twips)
{
    return static_cast<int>(std::lround(twips / static_cast<double>(TwipsPerPixel)));
}

} // namespace

QString WindowPosition(const QWidget* window)
{
    if (!window) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize pixels = screen ? screen->size() : QSize();
        return DefaultWindowPositionText(pixels * TwipsPerPixel);
    }
    // The frame geometry includes the title bar and borders, which is why restoring has to
    // subtract them from the size.
    const QRect frame = window->frameGeometry();
    const QRect twips(frame.x() * TwipsPerPixel,
                      frame.y() * TwipsPerPixel,
                      frame.width() * TwipsPerPixel,
                      frame.height() * TwipsPerPixel);
    return WindowPositionText(window->isMinimized(), window->isMaximized(), twips);
}

void RestoreWindowPosition(QWidget* window, const QString& position)
{
    if (!window)
        return;
    QRect twips;
    switch (ParseWindowPositionText(position, twips)) {
    case WindowPositionKind::None:
        return;
    case WindowPositionKind::Maximized:
        // Only these two bits change; other window states, such as full screen, are kept.
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        return;
    case WindowPositionKind::Minimized:
        window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        return;
    case WindowPositionKind::Normal:
        break;
    }
    // The window has to be in its normal state first, as a place and size belong to that state.
    window->setWindowState(window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    // Width and height are the outer size; resize() sets the inner one.
    const QSize frameExtra = window->frameGeometry().size() - window->geometry().size();
    // 4500 twips are 300 pixels; with borders of 10 pixels in all, the inner width is 290. The
    // lower bound keeps a saved size smaller than the frame from turning negative.
    const int width = qMax(toPixels(twips.width()) - frameExtra.width(), 0);
    const int height = qMax(toPixels(twips.height()) - frameExtra.height(), 0);
    window->move(toPixels(twips.x()), toPixels(twips.y()));
    window->resize(width, height);
}

void InstallReadyCursor()
{
    // Qt stacks override cursors, so each one set needs one restore. The flag lives in the handler
    // and lets only a change through: two busy calls in a row set one cursor, and one ready call
    // removes it.
    SetReadyCursorHandler([busy = false](bool ready) mutable {
        if (!ready && !busy) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            busy = true;
        } else if (ready && busy) {
            QGuiApplication::restoreOverrideCursor();
            busy = false;
        }
    });
}

} // namespace StdModul
