/*
 * Turns mouse, keys, focus and drops into the bar's signals. Mouse events meet in TrackMouse,
 * which first redraws the items for the cursor, then finds the item under the point and hands it
 * to act. Keys meet in keyDown, whether they come from the bar or from one of its input fields.
 * Positions come from a fresh walk over the entries each time, so nothing about the layout is
 * remembered between events. A slot may rewrite the menu text, so code that goes on with an item
 * after asking the host compares m_generation first.
 */
#include "controls/ControlInput.h"
#include "controls/MenuText.h"
#include "controls/vuskMenuBar.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {

constexpr int TwipsPerPixel = 15;

// Key codes as the bar's keyboard handling counts them.
constexpr int KeyEnter = 13;
constexpr int KeySpace = 32;
constexpr int KeyLeft = 37;
constexpr int KeyUp = 38;
constexpr int KeyRight = 39;
constexpr int KeyDown = 40;

// 0 means a key the bar does not handle; keyPressEvent then leaves it to QWidget, and eventFilter
// only passes it on.
int keyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyEnter;
    case Qt::Key_Space:
        return KeySpace;
    case Qt::Key_Left:
        return KeyLeft;
    case Qt::Key_Up:
        return KeyUp;
    case Qt::Key_Right:
        return KeyRight;
    case Qt::Key_Down:
        return KeyDown;
    default:
        return 0;
    }
}

int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The first allowed effect wins in the order copy, move, link: 3 gives copy, 6 gives move. Other
// bits are ignored.
Qt::DropAction dropAction(int effect)
{
    if (effect & 1)
        return Qt::CopyAction;
    if (effect & 2)
        return Qt::MoveAction;
    if (effect & 4)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

QStringList droppedFiles(const QMimeData* mime)
{
    QStringList files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

} // namespace

// The gap s does not belong to the box: with x 53, q 6 and r 40 the hits run from 54 to 105. ">"
// has no length, so it is never hit. Tabs with their negative gap overlap, and a point can then
// hit two of them.
bool vuskMenuBar::HitItem(const Placed& item, int X, int Y) const
{
    if (item.entry == QLatin1String("-"))
        return false;
    const int end = item.x + 2 * item.m.q + item.m.r;
    if (m_vertical)
        return Y >= item.x + 1 && Y <= end && X >= 1 && X <= width() - 1;
    return X >= item.x + 1 && X <= end && Y >= 1 && Y <= height() - 3;
}

bool vuskMenuBar::hasDropPart(const QString& entry) const
{
    const QString extra = MenuText::Split(entry).extra;
    return extra.startsWith(QLatin1String("|v")) || (m_style == 3 && extra.startsWith(QLatin1Char('v')));
}

bool vuskMenuBar::InIconZone(const Placed& item, int X, int Y) const
{
    if (m_vertical || m_style != 3 || MenuText::Split(item.entry).icon.isEmpty())
        return false;
    return X >= item.x + 1 && X <= item.x + 17 && Y >= 1 && Y <= height() - 1;
}

// With a drop part the last 16 pixels are left to InDropZone: a box from 0 to 64 has its caption
// up to 48. Beside an icon the zone starts at 16 and shares two pixels with InIconZone, which act
// asks first.
bool vuskMenuBar::InCaptionZone(const Placed& item, int X, int Y) const
{
    if (m_vertical)
        return HitItem(item, X, Y);
    const int end = item.x + 2 * item.m.q + item.m.r;
    const int a = m_style == 3 && !MenuText::Split(item.entry).icon.isEmpty() ? 16 : 1;
    if (hasDropPart(item.entry))
        return X >= item.x + a && X <= end - 16 && Y >= 1 && Y <= height() - 1;
    return X >= item.x + a && X <= end && Y >= 1 && Y <= height() - 3;
}

// This zone also covers the caption, so it tells the drop part only after InIconZone and
// InCaptionZone have said no.
bool vuskMenuBar::InDropZone(const Placed& item, int X, int Y) const
{
    if (m_vertical)
        return false;
    const int end = item.x + 2 * item.m.q + item.m.r;
    int c = 1;
    if (m_style == 3)
        c = MenuText::Split(item.entry).icon.isEmpty() ? 2 : 22;
    return X >= item.x + c && X <= end && Y >= 1 && Y <= height() - 3;
}

// In the right group the point is the item's right end, otherwise its left: an item at 53 in a bar
// 17 high gives (795, 255) in style 3.
QPoint vuskMenuBar::reportedPoint(const Placed& item) const
{
    if (MenuText::IsField(item.entry))
        return QPoint(0, 0);
    int x = 0;
    int y = 0;
    if (m_vertical) {
        x = width();
        y = item.x;
    } else {
        x = item.x + (item.rightGroup ? 2 * item.m.q + item.m.r + item.m.s : 0);
        y = height();
    }
    if (m_style == 5) {
        x += 3;
        y -= 2;
    }
    return QPoint(x * TwipsPerPixel, y * TwipsPerPixel);
}

// Gives the first item holding the point, while TrackMouse takes the last one.
int vuskMenuBar::ItemAt(int X, int Y) const
{
    int id = 0;
    walk([&](const Placed& item) {
        if (!HitItem(item, X, Y))
            return true;
        id = item.id;
        return false;
    });
    return id;
}

// Without a connected slot the answer is true. The slot may rewrite the menu, so a caller that
// goes on with a placed item must compare m_generation after this call.
bool vuskMenuBar::askEnabled(int id)
{
    bool enabled = true;
    Q_EMIT Enabled(id, enabled);
    return enabled;
}

// Draws the item under the point in state 1 if the host enables it and the others in state 0, so
// the item left before loses its look. A point outside, such as (-1, -1), resets them all. Tabs
// have no hover look.
void vuskMenuBar::hotTracking(int X, int Y)
{
    m_hover = false;
    Timer1.stop();
    if (m_style == 1 || m_style == 4)
        return;
    const quint64 generation = m_generation;
    walk([&](const Placed& item) {
        if (HitItem(item, X, Y)) {
            if (askEnabled(item.id) && generation == m_generation) {
                paintSingle(item, 1);
                m_hover = true;
            }
        } else {
            paintSingle(item, 0);
        }
        return generation == m_generation;
    });
}

// Tabs act on the press, the other styles on the release, and then on the item under the release
// point. The right button has no part in this: its press is ignored and its release raises
// ContextMenu, with id 0 beside the items. m_buttonDown is set first because focusInEvent reads
// it.
void vuskMenuBar::TrackMouse(MouseKind kind, int button, int shift, int X, int Y)
{
    if (kind == MouseKind::Press) {
        m_buttonDown = button;
        if (button == 2)
            return;
    } else if (kind == MouseKind::Release) {
        m_buttonDown = 0;
        if (button == 2) {
            Q_EMIT ContextMenu(ItemAt(X, Y));
            return;
        }
    }
    hotTracking(X, Y);
    if (kind == MouseKind::Move)
        return;

    // In styles 1 and 4 neighbouring tabs overlap: the last item holding the point counts.
    Placed found;
    walk([&](const Placed& item) {
        if (HitItem(item, X, Y)) {
            found = item;
            if (kind == MouseKind::Press && MenuText::IsField(item.entry))
                ClickEvalField(item, X, Y);
        }
        return true;
    });
    if (found.id > 0) {
        const quint64 generation = m_generation;
        const bool enabled = askEnabled(found.id);
        const bool tabs = m_style == 1 || m_style == 4;
        if (generation != m_generation) {
            // The host rewrote the bar while asked; the old item is gone.
        } else if (!enabled) {
            paintSingle(found, 0);
        } else if ((kind == MouseKind::Press && tabs) || (kind == MouseKind::Release && !tabs)) {
            act(found, kind == MouseKind::Release, shift, X, Y);
        } else {
            paintSingle(found, 2);
        }
    }
    // Redraws the items in state 0, over the pressed look just painted.
    if (m_style == 0)
        Refresh();
}

// Tabs, style 5 and a bar that already has a selection move the selection for good. Otherwise a
// release selects the item just for the time of its signal: with m_selected 0 and item 3 the host
// reads 3 in Click, and afterwards it is 0 again. One signal at most is raised, and the order of
// the zones decides because they overlap. The item is the caller's copy, so it outlives a rewrite
// of the menu by the host.
void vuskMenuBar::act(const Placed& item, bool release, int shift, int X, int Y)
{
    if (m_style == 1 || m_style == 4 || m_style == 5 || m_selected > 0)
        m_selected = item.id;
    const int remembered = m_selected;
    if (release)
        m_selected = item.id;
    Refresh();
    if (m_style == 0 || m_style == 5)
        paintSingle(item, 2);
    const QPoint point = reportedPoint(item);
    if (InIconZone(item, X, Y))
        Q_EMIT ClickIcon(item.id, shift, point.x(), point.y());
    else if (InCaptionZone(item, X, Y))
        Q_EMIT Click(item.id, shift, point.x(), point.y());
    else if (InDropZone(item, X, Y))
        Q_EMIT ClickMenu(item.id, shift, point.x(), point.y());
    if (release)
        m_selected = remembered;
    Refresh();
}

// The text holds seven marks: "?" at place 0 for the first 12 pixels, then "x" or blank for six
// bars of 7 pixels each. A click at offset 30 gives bar 2 and flips place 3; a second click flips
// it back. Shorter texts are filled with blanks first, so each place exists.
void vuskMenuBar::ClickEvalField(const Placed& item, int X, int Y)
{
    QLineEdit* box = Text1(item.id);
    if (MenuText::FieldKind(item.entry) != QLatin1String("$eval") || !box)
        return;
    const int offset = (m_vertical ? Y : X) - item.x;
    QString value = box->text().leftJustified(7, QLatin1Char(' '));
    if (offset >= 12) {
        const int bar = (offset - 12) / 7;
        if (bar > 5)
            return; // the last two pixels lie past the sixth bar
        QChar& mark = value[bar + 1];
        mark = mark == QLatin1Char('x') ? QLatin1Char(' ') : QLatin1Char('x');
    } else {
        QChar& mark = value[0];
        mark = mark == QLatin1Char('?') ? QLatin1Char(' ') : QLatin1Char('?');
    }
    box->setText(value);
}

void vuskMenuBar::watchCursor()
{
    if (m_hover) {
        // Unlike a single look, the watch goes on while the cursor stays inside, so a later leave is seen.
        if (ControlInput::CursorInside(this, QCursor::pos()))
            return;
        // A point outside the bar takes the hover look off and clears m_hover.
        hotTracking(-1, -1);
    }
    Timer1.stop();
}

void vuskMenuBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    TrackMouse(MouseKind::Move, 0, ControlInput::ShiftState(event->modifiers()), p.x(), p.y());
}

void vuskMenuBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    TrackMouse(
        MouseKind::Press, buttonCode(event->button()), ControlInput::ShiftState(event->modifiers()), p.x(), p.y());
}

void vuskMenuBar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    TrackMouse(
        MouseKind::Release, buttonCode(event->button()), ControlInput::ShiftState(event->modifiers()), p.x(), p.y());
}

void vuskMenuBar::keyDown(int key, int shift)
{
    // The command bar (style 5) is worked by keys as the button bars are.
    const bool buttons = m_style == 2 || m_style == 3 || m_style == 5;
    if (key == KeySpace || key == KeyEnter) {
        if (buttons && askEnabled(m_focusItem))
            Q_EMIT Click(m_focusItem, shift, 0, 0);
        return;
    }
    const bool back = key == (m_vertical ? KeyUp : KeyLeft);
    const bool forward = key == (m_vertical ? KeyDown : KeyRight);
    if (!back && !forward)
        return;
    const int count = Count();
    if (m_style == 1 || m_style == 4) {
        const int before = m_selected;
        if (back && m_selected > 1)
            --m_selected;
        else if (forward && m_selected < count)
            ++m_selected;
        // The selection has moved already; the host's answer decides only whether Click is raised.
        if (m_selected != before && askEnabled(m_selected))
            Q_EMIT Click(m_selected, shift, 0, 0);
    } else if (buttons) {
        const auto separator = [&] {
            const QString entry = MenuItem(m_focusItem);
            return entry == QLatin1String("-") || (m_style == 5 && entry == QLatin1String(">"));
        };
        if (!m_vertical) {
            // The right group is laid out from the right end inwards: the keys follow what is seen, left to right.
            QList<Placed> seen;
            walk([&](const Placed& item) {
                if (item.entry != QLatin1String("-") && item.entry != QLatin1String(">"))
                    seen.append(item);
                return true;
            });
            // With entries A, B, ">", C, D the ids are 1, 2, 4, 5, but D stands left of C. Sorted
            // by x, the forward key goes 1, 2, 5, 4.
            std::stable_sort(seen.begin(), seen.end(), [](const Placed& a, const Placed& b) { return a.x < b.x; });
            const auto at =
                std::find_if(seen.cbegin(), seen.cend(), [this](const Placed& item) { return item.id == m_focusItem; });
            if (at != seen.cend()) {
                if (back && at != seen.cbegin())
                    m_focusItem = std::prev(at)->id;
                else if (forward && std::next(at) != seen.cend())
                    m_focusItem = std::next(at)->id;
                Refresh();
                return;
            }
        }
        // Steps by id, for a vertical bar or when the focus is on an entry that is not among the
        // seen ones. Separators are passed over, but the step ends at the first or last entry
        // whatever it is.
        if (back && m_focusItem > 1) {
            do
                --m_focusItem;
            while (separator() && m_focusItem > 1);
        } else if (forward && m_focusItem < count) {
            do
                ++m_focusItem;
            while (separator() && m_focusItem < count);
        }
    }
    Refresh();
}

void vuskMenuBar::keyPressEvent(QKeyEvent* event)
{
    const int key = keyCode(event->key());
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    keyDown(key, ControlInput::ShiftState(event->modifiers()));
}

// Ids start at 1, so 0 from the lookup means the watched object is not one of the fields.
bool vuskMenuBar::eventFilter(QObject* watched, QEvent* event)
{
    // The bar sees the keys of its input fields first; the field still gets them.
    if (event->type() == QEvent::KeyPress && m_fields.key(qobject_cast<QLineEdit*>(watched), 0) != 0) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const int code = keyCode(key->key()))
            keyDown(code, ControlInput::ShiftState(key->modifiers()));
    }
    return QWidget::eventFilter(watched, event);
}

void vuskMenuBar::focusInEvent(QFocusEvent* event)
{
    // A click does not show the focus; only the keyboard does.
    if (m_buttonDown != 0 || event->reason() == Qt::MouseFocusReason)
        return;
    m_hasFocus = true;
    Refresh();
}

void vuskMenuBar::focusOutEvent(QFocusEvent* event)
{
    m_hasFocus = false;
    // Leaving the window (also when it closes) is no change of focus inside it: no drawing, no events to a
    // host that may be going away.
    if (event->reason() != Qt::ActiveWindowFocusReason)
        Refresh();
}

void vuskMenuBar::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void vuskMenuBar::dragMoveEvent(QDragMoveEvent* event)
{
    // Stays 0 when no slot answers, and the drag is refused. With files and text together, the
    // text question starts from the answer given for the files and may change it.
    int effect = 0;
    const QMimeData* mime = event->mimeData();
    if (!droppedFiles(mime).isEmpty())
        Q_EMIT DropFileEnabled(effect);
    if (mime->hasFormat(QStringLiteral("text/plain")))
        Q_EMIT DropTextEnabled(mime->text(), effect);
    const Qt::DropAction action = dropAction(effect);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void vuskMenuBar::dropEvent(QDropEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Looked up before the signals, so the files and the text all go to the item hit at the drop,
    // even if a slot rewrites the bar. A drop beside the items is refused.
    const int id = ItemAt(p.x(), p.y());
    if (id == 0) {
        event->ignore();
        return;
    }
    bool taken = false;
    const QMimeData* mime = event->mimeData();
    for (const QString& file : droppedFiles(mime)) {
        Q_EMIT DropFile(file, id);
        taken = true;
    }
    if (mime->hasFormat(QStringLiteral("text/plain"))) {
        Q_EMIT DropText(mime->text(), id);
        taken = true;
    }
    if (!taken) {
        event->ignore();
        return;
    }
    // Reported as a copy even if a move was agreed, so a source that deletes its data after a move
    // keeps it.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
