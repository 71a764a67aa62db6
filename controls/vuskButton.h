#pragma once

#include "controls/draw/vuskIcon.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QShortcut;

// The push button of the system's windows: a caption, an optional picture of the icon set, three looks
// (normal, hovered, pressed) and one event, Click. It keeps an Enabled flag of its own: a disabled button
// still takes the focus (and hands it on at once) and ignores mouse and keys, drawn with a grey caption.
//
// Enter presses the window's default button (or the button that has the focus), Esc its cancel button.
class vuskButton : public QWidget
{
    Q_OBJECT

public:
    explicit vuskButton(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // A picture name or number; "v" draws a drop-down arrow after the caption; "" no picture.
    QString Icon() const { return m_icon; }
    void setIcon(const QString& icon);
    // Frame: 0 rounded, 1 rectangular, any other value none.
    int Style() const { return m_style; }
    void setStyle(int style);
    // 0 normal, 1 hovered, 2 pressed.
    int State() const { return m_state; }
    void setState(int state);
    bool Enabled() const { return m_enabled; }
    // The button's own flag (hides QWidget::setEnabled on purpose: the widget itself stays enabled).
    void setEnabled(bool enabled);
    void Refresh();
    void AddIcon(const QString& icona, const QImage& picbox);
    // A stored colour value (see OleColor); the system button face at start.
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 color);

    // The window's default button (Enter) and cancel button (Esc); at most one of each per window.
    bool Default() const { return m_default; }
    void setDefault(bool isDefault);
    bool Cancel() const { return m_cancel; }
    void setCancel(bool isCancel);

    // The picture the button shows, as it would be drawn now.
    QImage Picture();

Q_SIGNALS:
    // Released inside after a press (Shift 1 shift, 2 ctrl, 4 alt; the point in pixels), or Space, Enter or
    // Esc (all three 0).
    void Click(int Shift, int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void watchCursor();
    bool shownAsDefault() const;
    void keyClick();
    void routedKey(bool cancel);
    void exclusive(bool vuskButton::*flag);

    QString m_caption = QStringLiteral("?");
    QString m_icon;
    int m_style = 0;
    int m_state = 0;
    bool m_enabled = true;
    bool m_focus = false;
    qint32 m_backColor;
    bool m_default = false;
    bool m_cancel = false;
    vuskIcon vuskIcon1;
    QTimer Timer1;
    QShortcut* m_enterKey = nullptr;
    QShortcut* m_keypadEnterKey = nullptr;
    QShortcut* m_escapeKey = nullptr;
};
