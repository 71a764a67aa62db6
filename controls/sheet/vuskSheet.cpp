/*
 * Builds the grid's child widgets and keeps its options, columns, fonts and scroll position. The
 * option words are parsed once into fields that layout and painting then read. Font and row factor
 * determine the line height and row step, and the line height in turn the header height, so
 * metrics must be current before columns are built. Most setters store their value and call
 * Refresh, while the flag and font size setters leave that to the host.
 */
#include "controls/sheet/vuskSheet.h"

#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "controls/sheet/SheetSurface.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>

#include <cmath>

namespace {

constexpr qint32 SystemWindow = qint32(0x80000005u);

qint32 roundTwips(double value)
{
    // Halves go to the even neighbour under the default rounding mode: 214.5 gives 214, 215.5
    // gives 216.
    return static_cast<qint32>(std::nearbyint(value));
}

// Where ColumnsRegistry keeps the layout: the key path before the last separator, the value name after it.
QString registryKey(const QString& place)
{
    return StdModul::RemoveSeparator(StdModul::ParentPath(place));
}

} // namespace

vuskSheet::vuskSheet(QWidget* parent)
    : QWidget(parent)
{
    // The surfaces, bars and menu are children of this widget, so Qt deletes them with it.
    m_header = new SheetSurface(this);
    m_header->setObjectName(QStringLiteral("P_Header"));
    m_header->hide();
    m_picture1 = new SheetSurface(this);
    m_picture1->setObjectName(QStringLiteral("Picture1"));
    m_picture1->installEventFilter(this);
    m_picture1->setAcceptDrops(true);
    createEditor();
    m_vscroll = new QScrollBar(Qt::Vertical, this);
    m_vscroll->setObjectName(QStringLiteral("VScroll1"));
    m_hscroll = new QScrollBar(Qt::Horizontal, this);
    m_hscroll->setObjectName(QStringLiteral("HScroll1"));
    for (QScrollBar* bar : {m_vscroll, m_hscroll}) {
        // The vertical bar's value counts shown rows from 1. Raising the bars from 0 to 1 here
        // changes their value, so the handlers are connected only afterwards and stay silent
        // during construction.
        bar->setRange(1, 1);
        bar->setValue(1);
        bar->setSingleStep(1);
        bar->hide();
    }
    m_vscroll->setPageStep(5);
    m_hscroll->setPageStep(1);
    connect(m_vscroll, &QScrollBar::valueChanged, this, &vuskSheet::onVScroll);
    connect(m_hscroll, &QScrollBar::valueChanged, this, &vuskSheet::onHScroll);

    m_menuPopup = new QMenu(this);
    m_menuPopup->setObjectName(QStringLiteral("menu_popup"));
    QAction* first = m_menuPopup->addAction(QStringLiteral("#"));
    first->setEnabled(false);
    m_menuColumn.append(first);
    connect(first, &QAction::triggered, this, [this] { columnEntryChosen(0); });
    m_menuSeparator = m_menuPopup->addSeparator();
    m_menuSeparator->setVisible(false);
    m_header->installEventFilter(this);
    m_header->setMouseTracking(true);

    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::StrongFocus);

    // The default sans face stands for the classic dialog font at its classic size; a user's own size from
    // the registry wins.
    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    const double userSize = StdModul::LeadingNumber(StdRegistry::ReadValue(
        StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk"), QStringLiteral("FontSize"), QString()));
    if (userSize > 0)
        font.setPointSizeF(userSize);
    m_picture1->setDrawFont(font);
    m_header->setDrawFont(font);
    // Needs the surface font set above, and must precede setColumns, which derives the header
    // height from m_lineHeight.
    setRowMetrics();
    setColumns(QString());
}

vuskSheet::~vuskSheet() = default;

// ---- Options.

bool vuskSheet::HasFlag(const QString& word) const
{
    // The blanks on both sides make this a whole-word match, so "space" is not found in
    // "maxspace". The first and last words match only because setFlags pads the text with blanks.
    return m_flagText.contains(QLatin1Char(' ') + word + QLatin1Char(' '));
}

bool vuskSheet::HasGridText() const
{
    return m_gridText;
}

void vuskSheet::setRowMetrics()
{
    // With a line height of 195 and the factor 1.2 the step is 234 twips; grid text adds two
    // pixels, giving 264.
    m_lineHeight = m_picture1->TextHeight();
    // The factor is kept in single precision; the product is taken in double, so 1.1 x 195 rounds up.
    m_rowStep = roundTwips(double(m_rowFactor) * m_lineHeight + (HasGridText() ? pixelsY(2) : 0));
}

QString vuskSheet::flags() const
{
    return StdModul::TrimBlanks(m_flagText);
}

void vuskSheet::setFlags(const QString& f)
{
    m_flagText = QLatin1Char(' ') + f + QLatin1Char(' ');
    // Read for every row of every layout.
    m_zebra = HasFlag(QStringLiteral("zebra"));
    m_gridText = m_flagText.contains(QLatin1String("grid"));
    m_selectionMode = 0;
    if (HasFlag(QStringLiteral("singleselect")))
        m_selectionMode = 1;
    if (HasFlag(QStringLiteral("multiselect")))
        m_selectionMode = 2;
    if (HasFlag(QStringLiteral("multiselectsimple")))
        m_selectionMode = 3;
    // Without a selection mode nothing stays selected; single selection is reduced to the current
    // row. The two multiple modes keep the selection as it is.
    if (m_selectionMode == 0) {
        DeselectAll(false);
        m_selectedIndex = 0;
    } else if (m_selectionMode == 1) {
        DeselectAll(false);
        SelectRow(m_selectedIndex);
    }
    m_requestData = HasFlag(QStringLiteral("requestdata"));
    m_richText = HasFlag(QStringLiteral("richtext"));
    // A column chosen earlier through setSelectedCol is lost whenever the flags are set.
    m_selectedCol = HasFlag(QStringLiteral("selectcolumn")) ? 1 : 0;
    // The widest spacing wins when several of these words are given.
    if (HasFlag(QStringLiteral("maxspace")))
        m_rowFactor = 1.6f;
    else if (HasFlag(QStringLiteral("space")))
        m_rowFactor = 1.3f;
    else if (HasFlag(QStringLiteral("compact")))
        m_rowFactor = 1.1f;
    else
        m_rowFactor = 1.2f;
    setRowMetrics();
}

// ---- Columns.

QString vuskSheet::Columns() const
{
    QStringList specs;
    for (const auto& column : m_columns)
        specs.append(column->ToString());
    const QString text = specs.join(QLatin1Char(','));
    return text == QLatin1String(":*") ? QString() : text;
}

void vuskSheet::setColumns(const QString& c)
{
    // One saved text covers the whole layout; each column merges it after reading its own spec.
    const QString saved = ColumnsRegistry.isEmpty() ? QString()
                                                    : StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER,
                                                                             registryKey(ColumnsRegistry),
                                                                             StdModul::FileName(ColumnsRegistry),
                                                                             QString());
    // Pointers obtained from GetColumnData dangle after this unless someone shares ownership of
    // the column.
    m_columns.clear();
    m_headerHeight = 0;
    const QString specs = c.isEmpty() ? QStringLiteral(":*") : c;
    for (const QString& part : specs.split(QLatin1Char(','))) {
        const QString spec = StdModul::TrimBlanks(part);
        // The caption is the part before the first colon. A single non-empty one is enough for a
        // header strip: "Datei:2000" gives one, ":*" alone leaves the height at 0. A line height
        // of 195 makes the strip 240 twips high.
        if (!spec.section(QLatin1Char(':'), 0, 0).isEmpty())
            m_headerHeight = roundTwips(m_lineHeight + pixelsY(3));
        auto column = std::make_shared<SheetColumn>();
        column->Init(spec);
        column->Merge(saved);
        m_columns.push_back(column);
    }
    // Only the last column may keep a width of 0 or less; the bands are computed after this
    // correction.
    for (size_t i = 0; i + 1 < m_columns.size(); ++i) {
        if (m_columns[i]->Width <= 0)
            m_columns[i]->Width = 1600;
    }
    rebuildColumnMenu();
    RecalculateColumns();
    Refresh();
}

SheetColumn* vuskSheet::GetColumnData(qint16 col) const
{
    if (col < 1 || col > static_cast<qint32>(m_columns.size()))
        return nullptr;
    return m_columns[col - 1].get();
}

// ---- Fonts.

QFont vuskSheet::Font() const
{
    return m_picture1->DrawFont();
}

void vuskSheet::setSheetFont(const QFont& font)
{
    m_picture1->setDrawFont(font);
    m_header->setDrawFont(font);
    setRowMetrics();
    // The columns are rebuilt from their own spec text, which also recomputes the header height
    // and refreshes.
    setColumns(Columns());
}

qint16 vuskSheet::FontSize() const
{
    // Fractions are lost: a font of 8.25 points reads as 8.
    return static_cast<qint16>(std::nearbyint(m_picture1->DrawFont().pointSizeF()));
}

void vuskSheet::setFontSize(qint16 s)
{
    if (s <= 0)
        return;
    QFont font = m_picture1->DrawFont();
    font.setPointSizeF(s);
    m_picture1->setDrawFont(font);
    m_header->setDrawFont(font);
    setRowMetrics();
    // Unlike setSheetFont, this keeps the column objects, so an existing header strip has to be
    // resized here.
    if (m_headerHeight > 0)
        m_headerHeight = roundTwips(m_lineHeight + pixelsY(3));
}

// ---- Plain properties.

void vuskSheet::setRedraw(bool r)
{
    if (r == m_redraw)
        return;
    m_redraw = r;
    Refresh();
}

void vuskSheet::setLeftMargin(qint32 value)
{
    m_leftMargin = value;
    Refresh();
}

void vuskSheet::setOwnerDraw(qint32 value)
{
    m_ownerDraw = value;
    Refresh();
}

void vuskSheet::setBorderStyle(qint16 value)
{
    m_borderStyle = value;
    Refresh();
}

qint32 vuskSheet::BackColor() const
{
    return m_picture1->BackColor();
}

void vuskSheet::setBackColor(qint32 colour)
{
    m_picture1->setBackColor(colour);
    Refresh();
}

void vuskSheet::setSheetEnabled(bool value)
{
    m_enabled = value;
    Refresh();
}

void vuskSheet::setSelectedCol(qint32 s)
{
    // Zero switches column selection off even with "selectcolumn1". Other values are clamped to
    // the 16-bit field, so 70000 becomes 32767 instead of wrapping round to 4464.
    if (s == 0)
        m_selectedCol = 0;
    else
        m_selectedCol =
            HasFlag(QStringLiteral("selectcolumn1")) ? 1 : static_cast<qint16>(std::clamp(s, -32768, 32767));
    Refresh();
}

// ---- Top row.

qint32 vuskSheet::TopIndex() const
{
    // The bar counts shown rows only, so its value is turned into a position by walking the list.
    // With rows 3 and 4 of five hidden, the value 3 means row 5. The result is 0 when fewer rows
    // are shown than the value asks for.
    const qint32 wanted = m_vscroll->value();
    qint32 ordinal = 0;
    for (const SheetRow& row : m_rows) {
        if (row->Visible && ++ordinal == wanted)
            return row->Index;
    }
    return 0;
}

void vuskSheet::setTopIndex(qint32 idx)
{
    if (!m_redraw)
        return;
    idx = std::clamp(idx, 1, std::max(1, Count()));
    qint32 v = idx;
    // Reverse of TopIndex: counts the shown rows up to and including idx. With rows 3 and 4
    // hidden, idx 4 gives 2, the shown row before it. Under "speed" the position itself serves as
    // bar value, which saves the walk but ignores hidden rows.
    if (!HasFlag(QStringLiteral("speed"))) {
        v = 0;
        for (qint32 i = 0; i < idx && i < Count(); ++i) {
            if (m_rows[i]->Visible)
                ++v;
        }
    }
    // The lower bound covers an empty list or one with no shown row up to idx, where the count is
    // 0.
    v = std::clamp(v, 1, std::max(1, m_vscroll->maximum()));
    // Changing the bar's value runs onVScroll through the connection made in the constructor.
    if (v != m_vscroll->value())
        m_vscroll->setValue(v);
}
