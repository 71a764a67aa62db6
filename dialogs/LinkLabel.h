#pragma once

#include <QLabel>

// A web address in blue, underlined, that a click opens in the browser (nothing while it is empty).
class LinkLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LinkLabel(const QString& address, QWidget* parent, Qt::CursorShape cursor = Qt::PointingHandCursor);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
