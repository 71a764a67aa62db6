/*
 * Draws a label as a link and opens the label's own text as the URL, so a changed text is also a
 * changed target.
 */
#include "dialogs/LinkLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

LinkLabel::LinkLabel(const QString& address, QWidget* parent, Qt::CursorShape cursor)
    : QLabel(address, parent)
{
    QPalette link = palette();
    link.setColor(QPalette::WindowText, QColor(0, 0, 255));
    setPalette(link);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(cursor);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the label before the release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && !text().isEmpty())
        QDesktopServices::openUrl(QUrl(text()));
    QLabel::mouseReleaseEvent(event);
}
