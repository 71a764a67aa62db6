#pragma once

#include <QImage>
#include <QWidget>

// The white strip under the status text of a program update: a blue bar grows from its left edge over the
// share of the update that is done. It keeps its picture until it is cleared.
class UpdateProgressStrip : public QWidget
{
    Q_OBJECT

public:
    explicit UpdateProgressStrip(QWidget* parent = nullptr);

    // White again.
    void clear();
    // Blue from the left edge over fraction (0 to 1, clamped) of the width and the whole height, painted
    // at once.
    void fill(double fraction);
    // The widest share filled since the last clear.
    double filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_picture;
    double m_filled = 0;
};
