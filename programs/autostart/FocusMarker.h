#pragma once

#include <QWidget>

// A dotted frame around the self-drawn control of the window that has the keyboard focus (the page bar and
// the buttons draw no focus of their own), so the user sees where a key goes. It lets the mouse through.
class FocusMarker : public QWidget
{
    Q_OBJECT

public:
    explicit FocusMarker(QWidget* window);

    // The control the frame is around now; null while it is hidden.
    QWidget* target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow(QWidget* focused);

    QWidget* m_target = nullptr;
};
