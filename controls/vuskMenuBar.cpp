/*
 * Turns the menu text into a row or column of items and draws them into m_picture, which
 * paintEvent copies to the screen. Setters store a value and call Refresh; Refresh fixes the
 * direction, lets walk place the entries and draws each one. The same walk serves the mouse
 * handling, so what is drawn and what is hit agree. Drawing and events can call back into the bar,
 * which is why m_paintDepth, m_refreshes and m_generation are checked around them.
 */
#include "controls/vuskMenuBar.h"

#include "controls/MenuText.h"
#include "controls/draw/DrawSurface.h"
#include "controls/draw/OleColor.h"

#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace {

constexpr int WatchInterval = 200;

} // namespace

// One drawing surface on the picture at a time: an event raised while an item is drawn may refresh the bar,
// and that nested drawing shares the surface. The picture is shown when the outermost drawing ends.
class vuskMenuBar::Painting
{
public:
    // Only the outermost Painting makes the surface and sets the font; a nested one raises the
    // count and draws on the same surface. The surface must be gone before m_picture can be
    // replaced, so Refresh looks at the same count.
    explicit Painting(vuskMenuBar& bar)
        : m_bar(bar)
    {
        if (m_bar.m_paintDepth++ == 0) {
            m_bar.m_surface = std::make_unique<DrawSurface>(m_bar.m_picture);
            m_bar.m_surface->setFont(m_bar.font());
        }
    }
    ~Painting()
    {
        if (--m_bar.m_paintDepth == 0) {
            m_bar.m_surface.reset();
            m_bar.update();
        }
    }
    Painting(const Painting&) = delete;
    Painting& operator=(const Painting&) = delete;
    DrawSurface& surface() { return *m_bar.m_surface; }

private:
    vuskMenuBar& m_bar;
};

vuskMenuBar::vuskMenuBar(QWidget* parent)
    : QWidget(parent)
    , m_backColor(OleColors::ButtonFace)
    , m_foreColor(OleColors::ButtonText)
    , m_inactiveColor(OleColors::ButtonFace)
    , m_picture(1, 1, QImage::Format_RGB32)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    // paintEvent covers the whole widget with m_picture, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Timer1 is a member and also a child of the bar. Members are destroyed before the QWidget
    // base, and the timer then leaves the child list, so it is not deleted a second time.
    Timer1.setParent(this);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(WatchInterval);
    connect(&Timer1, &QTimer::timeout, this, &vuskMenuBar::watchCursor);
    Refresh();
}

// Defined here because the unique_ptr needs the full DrawSurface type, which the header only
// declares.
vuskMenuBar::~vuskMenuBar() = default;

void vuskMenuBar::setMenu(const QString& menu)
{
    UnloadFields();
    m_menu = menu;
    // A walk that raised the event leading here compares this number and stops, since its items
    // belong to the old text.
    ++m_generation;
    m_focusItem = 1;
    LoadFields();
    Refresh();
}

void vuskMenuBar::setStyle(int style)
{
    m_style = style;
    Refresh();
}

void vuskMenuBar::setSelected(int selected)
{
    m_selected = selected;
    Refresh();
}

void vuskMenuBar::setBackColor(qint32 color)
{
    m_backColor = color;
    Refresh();
}

QString vuskMenuBar::MenuItem(int pos) const
{
    return MenuText::MenuItem(m_menu, pos);
}

int vuskMenuBar::Count() const
{
    return int(MenuText::Entries(m_menu).size());
}

QString vuskMenuBar::GetItem(int id) const
{
    return MenuText::GetItem(m_menu, id);
}

// Unlike setMenu this keeps FocusItem and the input fields with what was typed in them.
void vuskMenuBar::SetItem(int id, const QString& par)
{
    m_menu = MenuText::SetItem(m_menu, id, par);
    ++m_generation;
    Refresh();
}

qint32 vuskMenuBar::styleDefaultButtonColor() const
{
    return m_style == 2 ? OleColors::White : OleColors::ButtonFace;
}

qint32 vuskMenuBar::ButtonColor() const
{
    return m_buttonColor == -1 ? styleDefaultButtonColor() : m_buttonColor;
}

// In style 2 white is stored as -1; after a change to style 3 ButtonColor then gives the button
// face, while another colour would stay.
void vuskMenuBar::setButtonColor(qint32 color)
{
    m_buttonColor = color == styleDefaultButtonColor() ? -1 : color;
    Refresh();
}

void vuskMenuBar::setForeColor(qint32 color)
{
    m_foreColor = color;
    Refresh();
}

void vuskMenuBar::setInactiveColor(qint32 color)
{
    m_inactiveColor = color;
    Refresh();
}

QString vuskMenuBar::GetValue(const QString& Key) const
{
    const QStringList entries = MenuText::Entries(m_menu);
    for (int i = 1; i <= entries.size(); ++i) {
        const QString& entry = entries.at(i - 1);
        if (MenuText::IsField(entry) && MenuText::FieldKey(entry) == Key)
            return Text1(i) ? Text1(i)->text() : QString();
    }
    return QString();
}

void vuskMenuBar::UnloadFields()
{
    for (QLineEdit* field : std::as_const(m_fields))
        delete field;
    m_fields.clear();
}

// The fields are keyed by the entry's position from 1, counting separators and ">" too. walk
// counts its ids the same way, so Text1 can be asked with an item's id.
void vuskMenuBar::LoadFields()
{
    const QStringList entries = MenuText::Entries(m_menu);
    for (int i = 1; i <= entries.size(); ++i) {
        if (!MenuText::IsField(entries.at(i - 1)))
            continue;
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->hide();
        field->installEventFilter(this);
        m_fields.insert(i, field);
    }
}

void vuskMenuBar::ReadProperties(const QVariantHash& properties)
{
    const auto color = [&](const char* key, qint32 fallback) {
        // Read as 64 bits and then cut to 32, so a colour stored unsigned, such as 2147483663,
        // becomes the negative number with the same bits, -2147483633.
        return qint32(properties.value(QLatin1String(key), fallback).toLongLong());
    };
    UnloadFields();
    m_menu = properties.value(QStringLiteral("Menu")).toString();
    ++m_generation;
    LoadFields();
    m_style = properties.value(QStringLiteral("Style"), 1).toInt();
    if (m_style == 1 || m_style == 4)
        setSelected(1);
    m_backColor = color("BackColor", OleColors::ButtonFace);
    m_buttonColor = color("ButtonColor", -1);
    m_foreColor = color("ForeColor", OleColors::ButtonText);
    m_inactiveColor = color("InactiveColor", OleColors::ButtonFace);
    Refresh();
}

int vuskMenuBar::textWidth(const QString& text) const
{
    return int(std::round(QFontMetricsF(font(), &m_picture).horizontalAdvance(text)));
}

vuskMenuBar::Measure vuskMenuBar::MeasureItem(const QString& entry) const
{
    if (entry == QLatin1String(">"))
        return {0, 0, 0};
    const bool separator = entry == QLatin1String("-");
    if (m_vertical && m_style == 2)
        return {6, separator ? 10 : 40, 0};
    if (m_vertical && m_style == 3)
        return {6, separator ? 10 : 15, 0};
    if (MenuText::IsField(entry))
        return {0, MenuText::FieldKind(entry) == QLatin1String("$eval") ? 55 : 100, 0};
    if (separator)
        return {4, 2, 0};
    if (m_style == 6)
        return {4, 80, 5};

    // A caption 40 pixels wide without icon gives a tab {12, 40, -6}: its box is 64 long but the
    // next one starts after 58, so tabs overlap by 6. In the other styles {6, 40, 1} gives a box
    // of 52 and an advance of 53.
    const MenuText::Item item = MenuText::Split(entry);
    const bool tabs = m_style == 1 || m_style == 4;
    int r = 0;
    if (item.caption.startsWith(QLatin1Char('(')))
        r = item.icon.isEmpty() ? 0 : 12;
    else
        r = textWidth(item.caption) + (item.icon.isEmpty() ? 0 : iconRoom()) + (item.extra.isEmpty() ? 0 : 12) -
            (!tabs && item.caption.isEmpty() ? 4 : 0);
    return tabs ? Measure{12, r, -6} : Measure{6, r, 1};
}

// Entries run from the left until ">", which moves x to the right end and turns the direction.
// From there the advance is taken off before placing, so x is still the left edge: at width 200 in
// style 3, two items of advance 53 after ">" stand at 147 and 94. The entries are a local copy, so
// a visitor may cause a change of the menu text; stopping then is up to the visitor. Without
// entries, last and rightGroupStart are left untouched.
int vuskMenuBar::walk(const std::function<bool(const Placed&)>& visit, Placed* last, int* rightGroupStart) const
{
    int x = m_style == 5 ? 1 : 0;
    int direction = 1;
    int id = 0;
    const QStringList entries = MenuText::Entries(m_menu);
    for (const QString& entry : entries) {
        Placed item;
        item.id = ++id;
        item.entry = entry;
        if (entry == QLatin1String(">")) {
            if (direction == 1 && rightGroupStart)
                *rightGroupStart = x;
            direction = -1;
            x = width() - (m_style == 5 ? 1 : 0) - (m_style == 4 ? 10 : 0);
        }
        item.m = MeasureItem(entry);
        const int advance = 2 * item.m.q + item.m.r + item.m.s;
        if (direction == -1)
            x -= advance;
        item.x = x;
        item.rightGroup = direction == -1;
        if (last)
            *last = item;
        if (!visit(item))
            return x;
        if (direction == 1)
            x += advance;
    }
    return x;
}

int vuskMenuBar::MenuWidth() const
{
    int total = m_style == 5 ? 1 : 0;
    for (const QString& entry : MenuText::Entries(m_menu)) {
        const Measure m = MeasureItem(entry);
        total += 2 * m.q + m.r + m.s;
    }
    return total;
}

void vuskMenuBar::Refresh()
{
    const int W = width();
    const int H = height();
    // Set before the walk, because MeasureItem depends on it.
    m_vertical = W < H;
    const QSize size(std::max(W, 1), std::max(H, 1));
    // In a nested call the open surface still draws on the old picture, so the picture is not
    // replaced then.
    if (m_paintDepth == 0 && m_picture.size() != size)
        m_picture = QImage(size, QImage::Format_RGB32);

    const quint64 generation = ++m_refreshes;
    Painting painting(*this);
    DrawSurface& d = painting.surface();
    const QColor buttonText = OleColor(OleColors::ButtonText);
    d.FillBox(0, 0, W, H, OleColor(m_backColor));
    if (m_style == 5) {
        PaintGradient(d, 0, W);
        d.Line(0, 0, 0, H, QColor(0, 0, 0));
    }

    int rightGroupStart = -1;
    bool rightGroup = false;
    Placed last;
    const int x = walk(
        [&](const Placed& item) {
            if (item.entry == QLatin1String(">")) {
                // The first ">" draws the base under the right end (style 4: 10 pixels, style 5: 1).
                if (!rightGroup && !m_vertical)
                    d.Line(item.x, H - 1, W, H - 1, buttonText);
                rightGroup = true;
            } else if (item.entry == QLatin1String("-")) {
                if (!m_vertical) {
                    const int at = item.x + item.m.q;
                    d.Line(at, 0, at, H, QColor(128, 128, 128));
                    d.Line(at + 1, 0, at + 1, H, QColor(255, 255, 255));
                }
            } else {
                PaintItem(d, item, 0);
            }
            return generation == m_refreshes;
        },
        &last,
        &rightGroupStart);
    // The nested Refresh has already drawn the whole bar and stored its right group; going on
    // would put the old closing lines over it.
    if (generation != m_refreshes)
        return;
    m_rightGroupStart = std::max(rightGroupStart, 0);

    const int q = last.m.q;
    const int s = last.m.s;
    // x lies after the last gap, so x - s is the end of the last box. For the one tab of 40 pixels
    // x is 58 and s is -6: style 1 starts its base line at 64, style 4 half a margin earlier at
    // 58.
    const double end = x - s - q / 2.0;
    switch (m_style) {
    case 1:
        d.Line(x - s, H - 1, x - s + W - 1, H - 1, buttonText);
        break;
    case 4:
        if (m_vertical)
            d.Line(W - 1, end, W - 1, end + H - 1, buttonText);
        else if (rightGroupStart >= 0)
            d.Line(rightGroupStart, H - 1, end, H - 1, buttonText);
        else
            d.Line(end, H - 1, end + W - 1, H - 1, buttonText);
        break;
    case 5:
        d.Line(W - 1, 0, W - 1, H, QColor(0, 0, 0));
        break;
    default:
        break;
    }
}

void vuskMenuBar::paintSingle(const Placed& item, int state)
{
    Painting painting(*this);
    PaintItem(painting.surface(), item, state);
}

void vuskMenuBar::paintEvent(QPaintEvent*)
{
    QPainter(this).drawImage(0, 0, m_picture);
}

void vuskMenuBar::resizeEvent(QResizeEvent*)
{
    Refresh();
}

void vuskMenuBar::showEvent(QShowEvent*)
{
    Refresh();
}
