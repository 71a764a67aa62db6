/*
 * Prints hint texts into an off-screen image and copies that image to the widget, so a repaint
 * needs no second printing. Callers measure and place text in twips, while the image is in pixels.
 * Clear starts a blank image, DrawText adds to it and to the list of printed lines, and paintEvent
 * shows it.
 */
#include "app/SyncAdvisorPanel.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int TwipsPerPixel = 15;

} // namespace

SyncAdvisorPanel::SyncAdvisorPanel(QWidget* parent)
    : QWidget(parent)
    , m_font(font())
{
    setAutoFillBackground(false);
}

QStringList SyncAdvisorPanel::Printed() const
{
    QStringList lines;
    for (const QString& line : m_printed)
        lines << line.trimmed();
    return lines;
}

int SyncAdvisorPanel::ScaleWidth() const
{
    return width() * TwipsPerPixel;
}

int SyncAdvisorPanel::TextWidth(const QString& text) const
{
    return QFontMetrics(m_font).horizontalAdvance(text) * TwipsPerPixel;
}

void SyncAdvisorPanel::SetBold(bool bold)
{
    m_font.setBold(bold);
}

void SyncAdvisorPanel::Clear()
{
    // A QImage of zero width or height is null and cannot be painted on, hence at least 1 by 1.
    m_picture = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_picture.fill(palette().color(QPalette::Window));
    m_printed.clear();
    update();
}

void SyncAdvisorPanel::DrawText(int x, int y, const QString& text)
{
    if (m_picture.size() != size())
        Clear();
    QPainter p(&m_picture);
    p.setFont(m_font);
    p.setPen(palette().color(QPalette::WindowText));
    // y is the top of the text but QPainter wants the baseline, hence the ascent: x 150, y 300
    // gives pixel 10 and 20 plus the ascent.
    p.drawText(QPoint(x / TwipsPerPixel, y / TwipsPerPixel + QFontMetrics(m_font).ascent()), text);
    // Clear leaves m_lastY unchanged, so the empty test keeps last() off an empty list when the
    // next text has the old y.
    if (m_printed.isEmpty() || y != m_lastY)
        m_printed << text;
    else
        m_printed.last() += text;
    m_lastY = y;
    update();
}

void SyncAdvisorPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!m_picture.isNull())
        p.drawImage(0, 0, m_picture);
}

void SyncAdvisorPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps what was printed; a taller panel shows more of the window colour below it.
    if (!m_picture.isNull() && m_picture.size() != size()) {
        QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        grown.fill(palette().color(QPalette::Window));
        QPainter(&grown).drawImage(0, 0, m_picture);
        m_picture = grown;
    }
}
