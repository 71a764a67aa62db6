// The in-place editor over a row or cell, and the light-edit slots (empty entry fields after the last row
// and after the selected row's subtree).
//
// The value is written only by SaveEdit, and only into the row (and cell) the edit was opened on: the
// selection may have moved before the save, and a row that left the list gets nothing.

#include "base/StdModulText.h"
#include "controls/draw/OleColor.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

#include <cmath>
#include <utility>

namespace {

const QColor SlotGrey(224, 224, 224);

// A slot's text that is a number of zero or less ("0", "-3") is no entry.
bool isNoEntry(const QString& text)
{
    // The C locale reads a decimal point whatever the user's settings are. Text that is not wholly
    // a number, such as "3 apples", leaves number false and so counts as an entry.
    bool number = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &number);
    return number && value <= 0;
}

} // namespace

// Both editors are children of one panel, and the panel's hidden state alone says whether an edit
// is open. StartEdit and OpenLightEditSlot only fill, place and show these widgets, so this must
// have run before either of them, and before EditMode is asked.
void vuskSheet::createEditor()
{
    m_pEdit = new QWidget(m_picture1);
    m_pEdit->setObjectName(QStringLiteral("P_Edit"));
    m_pEdit->setAutoFillBackground(true);
    QPalette panel = m_pEdit->palette();
    panel.setColor(QPalette::Window, OleColor(OleColors::WindowBack));
    panel.setColor(QPalette::WindowText, OleColor(OleColors::WindowText));
    m_pEdit->setPalette(panel);
    m_pEdit->hide();
    m_pEdit->installEventFilter(this);

    m_tEdit = new QPlainTextEdit(m_pEdit);
    m_tEdit->setObjectName(QStringLiteral("T_Edit"));
    m_tEdit->setFrameShape(QFrame::NoFrame);
    m_tEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tEdit->document()->setDocumentMargin(0);
    m_tEdit->setTabChangesFocus(false);
    m_tEdit->hide();
    m_tEdit->installEventFilter(this);

    m_cmbEdit = new QComboBox(m_pEdit);
    m_cmbEdit->setObjectName(QStringLiteral("Cmb_Edit"));
    m_cmbEdit->setEditable(true);
    // The sheet completes the text itself (the last matching entry wins) and stores nothing in the list.
    m_cmbEdit->setCompleter(nullptr);
    m_cmbEdit->setInsertPolicy(QComboBox::NoInsert);
    m_cmbEdit->hide();
    m_cmbEdit->installEventFilter(this);
    // The signal also fires when completeComboText sets the text itself, so completion calls
    // itself again; its depth count relies on that.
    connect(m_cmbEdit, &QComboBox::editTextChanged, this, &vuskSheet::completeComboText);
}

bool vuskSheet::EditMode() const
{
    // isHidden reports only an explicit hide, so an open editor still counts as open while the
    // sheet itself is not on screen.
    return !m_pEdit->isHidden();
}

bool vuskSheet::IsMultiLineEdit() const
{
    return !m_pEdit->isHidden() && !m_tEdit->isHidden() && m_tEdit->toPlainText().contains(QLatin1Char('\n'));
}

qint32 vuskSheet::roundToPixelsY(double value) const
{
    // Adding one half before the cast rounds to the nearest whole pixel, and the result is in
    // twips again. With 15 twips to a pixel, 100 gives 6.67 + 0.5, cut to 7, so 105.
    return static_cast<qint32>(value / m_tppY + 0.5) * m_tppY;
}

qint32 vuskSheet::roundToPixelsX(double value) const
{
    return static_cast<qint32>(value / m_tppX + 0.5) * m_tppX;
}

QString vuskSheet::editorText() const
{
    // The choice goes by m_activeEditor and not by visibility, because SaveEdit reads the text
    // after it has hidden the panel.
    if (m_activeEditor == m_cmbEdit)
        return m_cmbEdit->currentText();
    return m_tEdit->toPlainText();
}

void vuskSheet::setEditorText(const QString& text)
{
    if (m_activeEditor == m_cmbEdit)
        m_cmbEdit->setEditText(text);
    else
        m_tEdit->setPlainText(text);
}

void vuskSheet::StartEdit()
{
    // Cleared first, so a start that is refused leaves no editor marked as active.
    m_activeEditor = nullptr;
    if (m_selectedIndex == 0)
        return;
    bool enable = true;
    qint32 row = m_selectedIndex;
    qint16 col = m_selectedCol;
    // The handler can refuse through enable, and can also move the edit by changing row and col.
    // Both are written back before the row is looked up, so the rest works on the place the
    // handler chose.
    Q_EMIT IsEditable(row, col, enable);
    m_selectedIndex = row;
    m_selectedCol = col;
    const SheetRow item = Selected();
    if (!enable || !item)
        return;
    m_cmbEdit->hide();
    m_tEdit->hide();
    if (EditItems.isEmpty()) {
        m_activeEditor = m_tEdit;
    } else {
        m_activeEditor = m_cmbEdit;
        // Clearing and filling an editable combo box changes its edit text; unblocked, each change
        // would start completeComboText on a half-built list.
        const QSignalBlocker quiet(m_cmbEdit);
        m_cmbEdit->clear();
        // A copy, because taking tokens uses the string up and EditItems is needed again for the
        // next edit.
        QString rest = EditItems;
        while (!rest.isEmpty())
            m_cmbEdit->addItem(StdModul::GetTrimmedToken(rest, QStringLiteral(",")));
    }
    // Tag "0" means an edit of an existing row; OpenLightEditSlot sets "1" or "2" for its slots.
    // SaveEdit branches on this, and m_editRow keeps hold of the row even if the list drops it
    // meanwhile.
    m_editTag = QStringLiteral("0");
    m_editRow = item;
    m_editCol = m_selectedCol;
    m_activeEditor->show();

    // The panel overlaps the row's edges a little. With 15 twips to a pixel and a row from 300 to
    // 540, top is 285 and height is 555 - 300 + 30 = 285, so the panel ends at 570.
    const qint32 top = item->y1() - pixelsY(1);
    const qint32 height = roundToPixelsY(item->y2() + pixelsY(1)) - item->y1() + pixelsY(2);
    qint32 left = m_leftMargin - pixelsX(1);
    qint32 width = m_columnsRight - m_leftMargin + pixelsX(2);
    QString value = item->Text();
    // Without a column for m_selectedCol the editor spans all columns and holds the row's whole
    // text; with one it takes the column's band and only that cell's text.
    if (SheetColumn* column = GetColumnData(m_selectedCol)) {
        left = column->x1;
        width = column->x2 - column->x1 + pixelsX(1);
        value = item->GetSubText(m_selectedCol);
    }
    m_pEdit->setGeometry(
        SheetSurface::px(left), SheetSurface::px(top), SheetSurface::px(width), SheetSurface::px(height));
    // The text field sits inside the panel, while the combo box starts above and left of it, so
    // the panel clips those edges. The combo box keeps the height of its own size hint.
    if (m_activeEditor == m_tEdit)
        m_tEdit->setGeometry(2, 0, SheetSurface::px(width), SheetSurface::px(height));
    else
        m_cmbEdit->setGeometry(-2, -3, SheetSurface::px(width) + 3, m_cmbEdit->sizeHint().height());
    setEditorText(value);
    m_pEdit->show();
    m_pEdit->raise();

    // The whole value is selected, so typing replaces it.
    const int length = static_cast<int>(item->Text().size());
    if (m_activeEditor == m_tEdit) {
        QTextCursor cursor = m_tEdit->textCursor();
        cursor.setPosition(0);
        // length comes from the whole row's text and can exceed the one cell shown, so it is
        // capped. characterCount includes the final paragraph mark, hence minus one for the last
        // valid cursor position.
        cursor.setPosition(std::min(length, static_cast<int>(m_tEdit->document()->characterCount() - 1)),
                           QTextCursor::KeepAnchor);
        m_tEdit->setTextCursor(cursor);
    } else {
        m_cmbEdit->lineEdit()->setSelection(0, length);
    }
    m_activeEditor->setFocus();
    Q_EMIT EditStarted();
}

void vuskSheet::SaveEdit()
{
    if (m_pEdit->isHidden())
        return;
    // The panel is hidden before the focus moves and before any signal goes out, so a second
    // SaveEdit or CancelEdit started from those returns at once and nothing is stored twice.
    m_pEdit->hide();
    setFocus();
    const QString text = editorText();
    // Emptied on every path, so the sheet does not keep a removed row alive after the edit.
    const SheetRow row = std::exchange(m_editRow, nullptr);
    if (m_editTag == QLatin1String("0")) {
        // GetPosition gives 0 for a row no longer in the list; the typed text is then dropped
        // without EditSaved.
        if (!row || GetPosition(row.get()) == 0)
            return;
        if (m_editCol != 0)
            row->SetSubText(m_editCol, text);
        else
            row->setText(text);
        Refresh();
        Q_EMIT EditSaved();
        return;
    }
    // The slot tags count from 1, as "0" is taken by row edits: "2" becomes slot 1.
    const int slot = static_cast<int>(StdModul::LeadingNumber(m_editTag)) - 1;
    if (isNoEntry(text))
        return;
    SendDropTreeEdit(text, static_cast<qint16>(slot));
}

// Does nothing when no edit is open, so Clear can call it without asking, and EditCancelled goes
// out only for an edit that was really open.
void vuskSheet::CancelEdit()
{
    if (m_pEdit->isHidden())
        return;
    m_pEdit->hide();
    m_editRow = nullptr;
    setFocus();
    Q_EMIT EditCancelled();
}

// The typed beginning becomes the last list entry it begins (ignoring case), with the entry's rest
// selected; each replacement completes again from the new text.
void vuskSheet::completeComboText(const QString& typed)
{
    if (typed.isEmpty())
        return;
    // Entries that differ only in case would complete each other for ever.
    if (m_completionDepth > m_cmbEdit->count())
        return;
    ++m_completionDepth;
    // There is no break, so a later match replaces an earlier one. With the entries "Apple" and
    // "Applesauce", typing "ap" first sets "Apple", then "Applesauce", and ends with the last 8
    // characters selected, so further typing overwrites them.
    for (int i = 0; i < m_cmbEdit->count(); ++i) {
        const QString entry = m_cmbEdit->itemText(i);
        if (QStringView(entry).left(typed.size()).compare(typed, Qt::CaseInsensitive) != 0)
            continue;
        if (m_cmbEdit->currentText() != entry)
            m_cmbEdit->setEditText(entry);
        m_cmbEdit->lineEdit()->setSelection(static_cast<int>(typed.size()),
                                            static_cast<int>(entry.size() - typed.size()));
    }
    --m_completionDepth;
}

// Works out where the entry belongs and leaves creating the row to the host. Slot 0 reports a
// top-level row at the end; slot 1 reports a child behind the selected row's subtree.
void vuskSheet::SendDropTreeEdit(const QString& txt, qint16 l)
{
    if (l != 0 && l != 1)
        return;
    qint16 ind = 0;
    qint32 pos = -1;
    if (l > 0) {
        if (const SheetRow selected = Selected()) {
            selected->Expanded = true;
            ind = static_cast<qint16>(selected->Indent + 1);
            // The first row behind the selection that is less deep than the new child ends the
            // subtree. With row 3 selected at Indent 1, rows 4 and 5 at 2 and row 6 at 1, pos is
            // 6. If none is found, pos stays -1, which InsertRow takes as append.
            for (qint32 i = selected->Index + 1; i <= Count(); ++i) {
                if (m_rows[i - 1]->Indent < ind) {
                    pos = i;
                    break;
                }
            }
        }
    }
    const qint32 x = m_picture1->x() * m_tppX + m_slots[l].left;
    const qint32 y = m_picture1->y() * m_tppY + m_slots[l].bottom;
    Q_EMIT DropTreeEdit(txt, ind, pos, x, y);
}

void vuskSheet::resetLightEditSlots()
{
    // A slot that PlaceLightEditSlot then declines to place keeps -1, so no position from an
    // earlier layout survives.
    for (EditSlot& slot : m_slots) {
        slot.top = -1;
        slot.bottom = -1;
    }
}

void vuskSheet::PlaceLightEditSlot(int slot, qint32 rowIndex, qint16 indent)
{
    if (!HasFlag(QStringLiteral("lightedit")) || SelectedCount() >= 2 || m_columns.empty())
        return;
    // One bit for each slot: bit 0 for slot 0, bit 1 for slot 1. The preset 3 allows both, and a
    // handler that sets 2 leaves only slot 1.
    qint16 modus = 3;
    Q_EMIT ShowLightEdit(rowIndex, modus);
    if ((modus & (1 << slot)) == 0)
        return;
    qint32 width = m_columns.front()->Width;
    if (width < 0)
        width = roundToPixelsX(m_picture1->ScaleWidth() - pixelsX(2));
    const qint32 offset = scrollOffset();
    EditSlot& s = m_slots[slot];
    s.left = roundToPixelsX(pixelsX(1) + m_leftMargin + indent * 300);
    s.split = width - 160;
    s.right = width;
    // m_layoutBottom counts from the top of the whole content; taking off the scroll offset gives
    // the place on the visible surface.
    s.top = m_layoutBottom - offset;
    s.bottom = roundToPixelsY(double(m_rowFactor) * m_lineHeight + s.top - pixelsY(1));

    SheetCanvas canvas(*m_picture1);
    canvas.FillBox(0, s.top, s.right, s.bottom, Qt::white);
    canvas.Outline(s.left, s.top, s.split, s.bottom, SlotGrey);
    canvas.Outline(s.split, s.top, s.right, s.bottom, SlotGrey);
    canvas.CurrentX = s.split + 8;
    canvas.CurrentY = s.top + 20;
    canvas.ForeColor = SlotGrey;
    printGlyph(canvas, false);
    canvas.ForeColor = Qt::black;
    // Reserves the slot's height, so whatever is laid out next starts below it. The slot therefore
    // has to be placed at its turn within the layout.
    m_layoutBottom += static_cast<qint32>(std::nearbyint(double(m_rowFactor) * m_lineHeight));
}

// The slot must have been placed before, since its stored edges give the editor's geometry. The
// editor covers only the part up to split and leaves the glyph box at the right free.
void vuskSheet::OpenLightEditSlot(int slot)
{
    const EditSlot& s = m_slots[slot];
    m_cmbEdit->hide();
    m_tEdit->show();
    m_activeEditor = m_tEdit;
    m_editTag = QString::number(slot + 1);
    m_editRow = nullptr;
    const qint32 height = roundToPixelsY(s.bottom + pixelsY(1)) - s.top + pixelsY(2);
    m_pEdit->setGeometry(SheetSurface::px(s.left),
                         SheetSurface::px(s.top - pixelsY(1)),
                         SheetSurface::px(s.split - s.left),
                         SheetSurface::px(height));
    m_tEdit->setGeometry(2, 0, SheetSurface::px(s.split - s.left), SheetSurface::px(height));
    m_tEdit->clear();
    m_pEdit->show();
    m_pEdit->raise();
    m_tEdit->setFocus();
    Q_EMIT EditStarted();
}
