// The keyboard: row and column navigation, tree keys, Delete, F2 and typing (type-to-edit or type-ahead).
//
// The sheet sees every key before its editor does; of those only Enter and Escape are kept from the
// editor while it is open. Keys the sheet does not act on go on to the host window (Enter to a dialog's
// default button, for instance).

#include "controls/sheet/vuskSheet.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>

namespace {

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// keyDown gets the key by reference and sets it to 0 when an open editor's Enter or Escape has
// been used up; the text of that press is then not treated as typing. An event neither step acts
// on stays unaccepted, and Qt passes it to the parent widget.
void vuskSheet::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    bool acted = keyDown(key, shiftMask(event->modifiers()));
    // keyPressed stands left of the || so that it runs even when keyDown has already acted.
    if (key != 0 && !event->text().isEmpty())
        acted = keyPressed(event->text()) || acted;
    event->setAccepted(acted);
}

// Answers true only for a key that keyDown zeroed. PageUp in an open editor, for example, moves
// the selection, yet this returns false because the key keeps its value.
bool vuskSheet::editorKeyEvent(QKeyEvent* event)
{
    int key = event->key();
    keyDown(key, shiftMask(event->modifiers()));
    return key == 0;
}

// The order matters: row navigation comes first and works during an edit too, then the edit branch
// returns, so Home, End, Left, Right, Delete and F2 reach the code below only when no edit is
// open.
bool vuskSheet::keyDown(int& key, int shift)
{
    const bool arrows = !m_flagText.contains(QLatin1String("noarrowkeys"));
    bool acted = false;
    if (arrows) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // Leaves before arrowKey with the key unchanged, so Up and Down stay with a multi-line
            // editor and the selection does not move.
            if (IsMultiLineEdit())
                return false;
            acted = arrowKey(key, shift);
        } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            pageKey(key);
            acted = true;
        }
    }
    if (EditMode()) {
        // Enter with Shift, Ctrl or Alt held neither saves nor zeroes the key.
        if (isEnter(key) && shift == 0) {
            SaveEdit();
            key = 0;
        } else if (key == Qt::Key_Escape) {
            CancelEdit();
            key = 0;
        }
        return key == 0 || acted;
    }
    // The "noarrowkeys" flag switches off all of tableKey, so Delete, Home and End go with the
    // arrows; F2 below is not affected.
    if (arrows && tableKey(key, shift))
        acted = true;
    if (key == Qt::Key_F2 && HasFlag(QStringLiteral("edit"))) {
        StartEdit();
        acted = true;
    }
    return acted;
}

bool vuskSheet::arrowKey(int key, int shift)
{
    if (m_selectedIndex == 0) {
        setSelectedIndex(1);
        EnsureVisible(m_selectedIndex);
        return true;
    }
    const qint32 step = key == Qt::Key_Up ? -1 : 1;
    qint32 n = m_selectedIndex + step;
    // Steps over rows hidden under a closed parent: with rows 3 and 4 hidden, Down from 2 tries 3
    // and 4 and lands on 5. Running off either end leaves the selection alone, but the key still
    // counts as handled.
    while (n >= 1 && n <= Count() && !IsRowVisible(n))
        n += step;
    if (n < 1 || n > Count())
        return true;
    const bool redraw = m_redraw;
    setRedraw(false);
    if (shift == 0) {
        if (m_selectionMode == 2)
            Unselect();
        setSelectedIndex(n);
    } else if (m_selectionMode == 2) {
        // The range shrinks when the key goes back into it, else it grows.
        if (m_rows[n - 1]->Selected)
            DeselectRow(n - step);
        else
            SelectRow(n);
        // This branch sets the index directly instead of through setSelectedIndex and emits Click
        // itself.
        m_selectedIndex = n;
        Refresh();
        Q_EMIT Click();
    } else {
        setSelectedIndex(n);
    }
    setRedraw(redraw);
    EnsureVisible(m_selectedIndex);
    return true;
}

void vuskSheet::pageKey(int key)
{
    qint32 target = 1;
    if (m_selectedIndex != 0)
        target = m_selectedIndex + (key == Qt::Key_PageUp ? -m_visibleLines : m_visibleLines);
    // The lower limit is applied before the upper one, so an empty list gives 0, not 1. From row 5
    // with 10 visible lines, PageUp computes -5 and ends at 1. Hidden rows count in the step, as
    // it is taken on positions.
    target = std::min(std::max(target, 1), Count());
    Unselect();
    setSelectedIndex(target);
    EnsureVisible(m_selectedIndex);
}

// A selected column (m_selectedCol above 0) turns Left and Right into cell movement; without one
// they close and open tree nodes. Home and End move among the columns only with no modifier held,
// otherwise among the rows.
bool vuskSheet::tableKey(int key, int shift)
{
    const bool columnSelect = m_selectedCol > 0;
    const bool firstOnly = HasFlag(QStringLiteral("selectcolumn1"));
    const qint16 columns = static_cast<qint16>(m_columns.size());
    const SheetRow selected = Selected();
    switch (key) {
    case Qt::Key_End:
        if (shift == 0 && columnSelect) {
            m_selectedCol = firstOnly ? 1 : columns;
            RefreshItem(m_selectedIndex, 0);
        } else {
            setSelectedIndex(0);
            if (Count() > 0)
                setSelectedIndex(Count());
            EnsureVisible(m_selectedIndex);
        }
        return true;
    case Qt::Key_Home:
        if (shift == 0 && columnSelect) {
            if (m_selectedCol > 1) {
                m_selectedCol = 1;
                m_hscroll->setValue(1);
                RefreshItem(m_selectedIndex, 0);
            }
        } else {
            setSelectedIndex(0);
            if (Count() > 0)
                setSelectedIndex(1);
            EnsureVisible(m_selectedIndex);
        }
        return true;
    case Qt::Key_Left:
        if (columnSelect) {
            if (m_selectedCol > 1) {
                qint16 c = static_cast<qint16>(m_selectedCol - 1);
                // Skips disabled columns, but column 1 ends the search without being tested. From
                // column 4 with 3 disabled this gives 2.
                while (c > 1 && !m_columns[c - 1]->Enabled)
                    --c;
                m_selectedCol = c;
                RefreshItem(m_selectedIndex, 0);
            }
        } else if (selected && selected->Expanded) {
            selected->Expanded = false;
            Refresh();
        }
        return true;
    case Qt::Key_Right:
        // On the last column the first condition fails, so Right opens a closed row instead.
        if (columnSelect && m_selectedCol < columns) {
            if (firstOnly) {
                m_selectedCol = 1;
            } else {
                qint16 c = static_cast<qint16>(m_selectedCol + 1);
                while (c < columns && !m_columns[c - 1]->Enabled)
                    ++c;
                m_selectedCol = c;
            }
            RefreshItem(m_selectedIndex, 0);
        } else if (selected && !selected->Expanded) {
            selected->Expanded = true;
            Refresh();
        }
        return true;
    case Qt::Key_Delete:
        Q_EMIT DeletePressed();
        return true;
    default:
        return false;
    }
}

// With "edit" set and "editonlyF2" not set, a character opens the editor; in any other case it
// searches the rows.
bool vuskSheet::keyPressed(const QString& text)
{
    if (EditMode() || text.isEmpty())
        return false;
    const QChar typed = text.front();
    if (HasFlag(QStringLiteral("edit")) && !HasFlag(QStringLiteral("editonlyF2"))) {
        if (typed.unicode() < 32 || typed.unicode() > 126)
            return false;
        StartEdit();
        // If no editor came up, the character is dropped but still reported as handled.
        if (!m_activeEditor)
            return true;
        setEditorText(QString(typed));
        if (m_activeEditor == m_tEdit) {
            // The typed character has replaced the editor's text, so the caret goes behind it and
            // the next one follows on. An existing selection is left as it is.
            if (!m_tEdit->textCursor().hasSelection())
                m_tEdit->moveCursor(QTextCursor::End);
        } else if (!m_cmbEdit->lineEdit()->hasSelectedText()) {
            m_cmbEdit->lineEdit()->setCursorPosition(1);
        }
        return true;
    }
    const QChar c = typed.toUpper();
    // The four codes are Ä, Ö, Ü and ß; ß has no single-character capital in QChar::toUpper and is
    // compared as it is.
    const bool searches = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QChar(0xC4) || c == QChar(0xD6) ||
                          c == QChar(0xDC) || c == QChar(0xDF);
    if (!searches)
        return false;
    typeAhead(c);
    return true;
}

// One character searches the selected row's sibling group: forward from the row after the selected one,
// then from the group's first row. There is no prefix buffer.
void vuskSheet::typeAhead(QChar c)
{
    // Without a selection the first pass starts at row 2 on level 0; row 1 is then tried in the
    // second pass.
    qint32 s = m_selectedIndex > 0 ? m_selectedIndex : 1;
    const SheetRow selected = Selected();
    const qint16 level = selected ? selected->level() : qint16(0);
    auto matches = [&](const SheetData& row) {
        return row.level() == level && !row.Text().isEmpty() && row.Text().front().toUpper() == c;
    };
    qint32 found = 0;
    // A row of a lower level ends the sibling group. Deeper rows are passed over, since matches
    // wants the same level.
    for (qint32 i = s + 1; i <= Count() && m_rows[i - 1]->level() >= level; ++i) {
        if (matches(*m_rows[i - 1])) {
            found = i;
            break;
        }
    }
    if (found == 0) {
        // Walks back to the group's first row. With levels 0, 1, 1, 2, 1 and row 5 selected, s
        // becomes 3, then 2, and row 1 ends the walk.
        for (qint32 i = s - 1; i >= 1 && m_rows[i - 1]->level() >= level; --i) {
            if (m_rows[i - 1]->level() == level)
                s = i;
        }
        for (qint32 i = s; i <= Count() && m_rows[i - 1]->level() >= level; ++i) {
            if (matches(*m_rows[i - 1])) {
                found = i;
                break;
            }
        }
    }
    if (found == 0)
        return;
    setSelectedIndex(0);
    setSelectedIndex(found);
    EnsureVisible(found);
}
