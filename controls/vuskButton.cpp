/*
 * Draws a push button into an image and turns mouse input, keys and window shortcuts into one
 * Click signal. Setters that change the look store the value and request a repaint, and paintEvent
 * then shows what Picture renders from the current fields. A mouse move starts the hovered state
 * and a polling timer, a press leads to the pressed state, and a release or a cursor found outside
 * returns to normal. The default and cancel marks switch window-wide shortcuts, so setting one
 * takes it from the window's other buttons first.
 */
#include "controls/vuskButton.h"

#include "controls/ControlInput.h"
#include "controls/draw/DrawSurface.h"
#include "controls/draw/OleColor.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <cmath>

namespace {

constexpr int WatchInterval = 40;
const QColor FrameGrey(128, 128, 128);
const QColor DisabledText(128, 128, 128);

// Rounds halves to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int roundEven(double value)
{
    return int(std::nearbyint(value));
}

} // namespace

vuskButton::vuskButton(QWidget* parent)
    : QWidget(parent)
    , m_backColor(OleColors::ButtonFace)
{
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent ignores
    // those, so hovering would never start.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A member with a parent: it is destroyed before the QWidget base and so has left the child
    // list when the base deletes its children.
    Timer1.setParent(this);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(WatchInterval);
    connect(&Timer1, &QTimer::timeout, this, &vuskButton::watchCursor);

    // Enter and Esc reach the button through the window, wherever the focus is.
    const auto shortcut = [this](QKeySequence key, bool cancel) {
        auto* s = new QShortcut(key, this);
        s->setContext(Qt::WindowShortcut);
        // Off until setDefault or setCancel turns it on: with two enabled shortcuts for one key in
        // a window, Qt reports an ambiguity instead of emitting activated.
        s->setEnabled(false);
        connect(s, &QShortcut::activated, this, [this, cancel] { routedKey(cancel); });
        return s;
    };
    m_enterKey = shortcut(QKeySequence(Qt::Key_Return), false);
    m_keypadEnterKey = shortcut(QKeySequence(Qt::Key_Enter), false);
    m_escapeKey = shortcut(QKeySequence(Qt::Key_Escape), true);
    // The default mark follows the focus from button to button.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (m_default)
            update();
    });
}

void vuskButton::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void vuskButton::setIcon(const QString& icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void vuskButton::setStyle(int style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

void vuskButton::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    update();
}

void vuskButton::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void vuskButton::Refresh()
{
    update();
}

void vuskButton::AddIcon(const QString& icona, const QImage& picbox)
{
    vuskIcon1.AddIcon(icona, picbox);
}

void vuskButton::setBackColor(qint32 color)
{
    m_backColor = color;
    update();
}

// Clears the given mark on the window's other buttons. Their shortcuts are set again from both
// flags, so a button that loses the default mark still answers Esc if it is the cancel button. The
// caller sets its own flag and shortcuts afterwards.
void vuskButton::exclusive(bool vuskButton::*flag)
{
    for (vuskButton* other : window()->findChildren<vuskButton*>())
        if (other != this && other->*flag) {
            other->*flag = false;
            other->m_enterKey->setEnabled(other->m_default);
            other->m_keypadEnterKey->setEnabled(other->m_default);
            other->m_escapeKey->setEnabled(other->m_cancel);
            other->update();
        }
}

void vuskButton::setDefault(bool isDefault)
{
    if (isDefault)
        exclusive(&vuskButton::m_default);
    m_default = isDefault;
    m_enterKey->setEnabled(isDefault);
    m_keypadEnterKey->setEnabled(isDefault);
    update();
}

void vuskButton::setCancel(bool isCancel)
{
    if (isCancel)
        exclusive(&vuskButton::m_cancel);
    m_cancel = isCancel;
    m_escapeKey->setEnabled(isCancel);
}

// Focus counts even without the default mark. A focused text field leaves the mark on the default
// button; a focused vuskButton of the same window takes it over.
bool vuskButton::shownAsDefault() const
{
    if (!m_enabled)
        return false;
    if (m_focus)
        return true;
    // A focused button of the same window takes the default's part while it has the focus.
    const auto* focused = qobject_cast<const vuskButton*>(QApplication::focusWidget());
    return m_default && !(focused && focused != this && focused->window() == window());
}

QImage vuskButton::Picture()
{
    const int W = width();
    const int H = height();
    QImage picture(std::max(W, 1), std::max(H, 1), QImage::Format_RGB32);
    DrawSurface d(picture);
    d.setFont(font());

    // Style sits in the low bits, state adds 16 or 32, the default look 128: a rounded, hovered
    // default button gives 144. Styles have to stay below 16 to keep clear of the state bits.
    const int flags = m_style + 16 * m_state + (shownAsDefault() ? 128 : 0);
    d.FillBox(0, 0, W - 1, H - 1, OleColor(m_backColor));

    const auto frame = [&](const QColor& color, bool filled) {
        if (m_style == 0) {
            d.ForeColor = color;
            d.FillColor = OleColor(OleColors::WindowBack);
            d.FillSolid = filled;
            d.RoundRect(0, 0, W, H, 5, 5);
            d.FillSolid = false;
        } else if (m_style == 1) {
            d.Outline(0, 0, W - 1, H - 1, color);
        }
    };
    frame(FrameGrey, true);

    if (flags & (16 | 32)) {
        // Hovered runs from light to dark, pressed the other way. With H = 22, y = 1 gives grey
        // 255 or 127, y = 11 gives 191 for both, y = 20 gives 133 or 249. For H = 2 the loop does
        // not run, so nothing is divided by zero.
        for (int y = 1; y <= H - 2; ++y) {
            const double t = double(y - 1) / (H - 2);
            const int g = flags & 16 ? roundEven((1 - t) * 128 + 127) : roundEven(255 - (1 - t) * 128);
            const int k = m_style != 1 && (y == 1 || y == H - 2) ? 1 : 0;
            d.Line(1 + k, y, W - 2 - k, y, QColor(g, g, g));
        }
    }
    // Drawn unfilled, since a fill would cover the gradient.
    if (flags & 128)
        frame(QColor(0, 0, 0), false);

    const QString text = m_caption.startsWith(QLatin1Char('>')) ? m_caption.mid(1) : m_caption;
    d.ForeColor = m_enabled ? OleColor(OleColors::ButtonText) : DisabledText;
    d.CurrentY = std::floor((H - d.TextHeight()) / 2.0);
    const double tw = d.TextWidth(text);
    // With W = 100 and a text 40 wide, the caption starts at 30, with the arrow at 25, and with a
    // picture at 38, the picture itself at 20.
    if (m_icon.isEmpty()) {
        d.CurrentX = roundEven(W / 2.0 - tw / 2);
        d.Print(text);
    } else if (m_icon == QLatin1String("v")) {
        d.CurrentX = roundEven(W / 2.0 - tw / 2 - 5);
        d.Print(text + QLatin1Char(' '));
        d.PrintGlyph(DrawSurface::Glyph::Down);
    } else {
        const int iconX = roundEven(W / 2.0 - tw / 2 - (text.isEmpty() ? 8 : 10));
        vuskIcon1.Paint(d, iconX, roundEven(H / 2.0 - 8), vuskIcon1.IconNr(m_icon), m_enabled ? 1 : 2);
        d.CurrentX = roundEven(W / 2.0 - tw / 2 + 8);
        d.Print(text);
    }
    return picture;
}

void vuskButton::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, Picture());
}

// Also ends a press: once the cursor is found outside, the state is 0, and returning with the
// button still held does not restore it, so the release sends no Click.
void vuskButton::watchCursor()
{
    if (ControlInput::CursorInside(this, QCursor::pos()))
        return;
    Timer1.stop();
    setState(0);
}

void vuskButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_enabled || event->buttons() != Qt::NoButton)
        return;
    setState(1);
    Timer1.start();
}

void vuskButton::mousePressEvent(QMouseEvent* event)
{
    if (m_enabled && event->button() == Qt::LeftButton)
        setState(2);
}

void vuskButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_enabled || m_state != 2)
        return;
    const bool inside = ControlInput::CursorInside(this, event->globalPosition().toPoint());
    // Reset before the signal, so a slot that runs long or opens a dialog finds the button in
    // state 0.
    setState(0);
    Timer1.stop();
    if (inside)
        Q_EMIT Click(ControlInput::ShiftState(event->modifiers()),
                     event->position().toPoint().x(),
                     event->position().toPoint().y());
}

void vuskButton::keyClick()
{
    if (m_enabled)
        Q_EMIT Click(0, 0, 0);
}

// Esc goes to this button wherever the focus is; Enter goes to a focused vuskButton of the same
// window instead. If that one is disabled, nothing is clicked.
void vuskButton::routedKey(bool cancel)
{
    auto* focused = qobject_cast<vuskButton*>(QApplication::focusWidget());
    if (!cancel && focused && focused != this && focused->window() == window())
        focused->keyClick();
    else
        keyClick();
}

void vuskButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Space always; Enter reaches a focused button here only when its window has no default button.
        keyClick();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void vuskButton::focusInEvent(QFocusEvent* event)
{
    if (!m_enabled) {
        // A disabled button passes the focus on. When the next one is a disabled button too (a window
        // whose other controls are hidden while it works), the focus stays there rather than going round
        // from button to button without end.
        static bool passing = false;
        // Static, so shared by all buttons: focusNextPrevChild runs the next button's focusInEvent
        // before it returns, and that nested call must see the flag.
        if (!passing) {
            passing = true;
            focusNextPrevChild(event->reason() != Qt::BacktabFocusReason);
            passing = false;
        }
        return;
    }
    m_focus = true;
    update();
}

void vuskButton::focusOutEvent(QFocusEvent*)
{
    m_focus = false;
    update();
}

void vuskButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}
