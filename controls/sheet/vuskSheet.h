#pragma once

#include "controls/draw/vuskIcon.h"
#include "controls/sheet/SheetColumn.h"
#include "controls/sheet/SheetData.h"
#include "controls/sheet/SheetPrintPlan.h"

#include <QColor>

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QDrag;
class QDropEvent;
class QHelpEvent;
class QMimeData;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QScrollBar;
class DrawSurface;
class SheetCanvas;
class SheetSurface;

// One text the sheet printed, as a print trace reports it (twips of its surface).
struct SheetPrint
{
    QString text;
    qint32 x = 0;
    qint32 y = 0;
    bool bold = false;
    bool underline = false;
    QColor colour;
    // True on the header strip, false in the row area.
    bool header = false;
};

// vuskSheet: the self-drawn list and tree grid every window of the system shows its rows on.
//
// How a host uses it:
//   sheet->setColumns("Datei:2000,Größe:1000r,Datum:*");   // column specs, see SheetColumn
//   sheet->setFlags("multiselect zebra");                    // option words, see below
//   sheet->setRedraw(false);                                 // around bulk changes
//   auto row = sheet->AddItem("Name\t12\t01.02.2005", "folder", 0);
//   row->Tag = ...; row->TagObject = std::make_shared<Thing>(...);
//   sheet->setRedraw(true);                                  // one relayout and repaint
// and connects to the signals it needs.
//
// Contract:
// - Positions are 1-based (row 1 is ListItems(1)); 0 means "none". Out-of-range positions are ignored or
//   clamped, never an error; no member reports an error.
// - Sizes and positions are twips (15 per pixel).
// - Every change of rows, tree state, columns, options, margins or size needs Refresh to show; the members
//   say which refresh by themselves. setFlags, setFontSize and setTopMargin never do.
// - Signals are raised synchronously from inside the member or input handler that causes them. A handler
//   may call any member, also Clear. Signals with reference parameters carry the host's answer back: connect
//   them directly (the default for a host on the window thread), never queued.
// - Colours are OLE colours: red + 256 green + 65536 blue, or 0x80000000 + a system colour index.
// - The control's own Enabled (setSheetEnabled) greys the texts and stops the mouse; QWidget::setEnabled
//   is a different thing and also stops the keys.
//
// Option words of flags (blank-separated, each a whole word, case-sensitive; "grid" and "noarrowkeys" are
// found anywhere, so "lightgrid" also means "grid"):
//   singleselect, multiselect, multiselectsimple (selection modes 1, 2, 3; the last found in that order
//   wins), alwaysselect, requestdata, selectcolumn, selectcolumn1, richtext, compact, space, maxspace, grid,
//   lightgrid, zebra, fixedfirstcol, background, headerleft, nopulldown, fixedcolsize, dropdown, edit,
//   editonlyF2, lightedit, noarrowkeys, speed. Other words are ignored.
class vuskSheet : public QWidget
{
    Q_OBJECT
public:
    explicit vuskSheet(QWidget* parent = nullptr);
    ~vuskSheet() override;

    // ---- Fields hosts read and write.
    // Position of the row inserted or moved last.
    qint32 NewIndex = 0;
    // Choices of the combo editor joined by ","; "" = text editor.
    QString EditItems;
    // Free host text.
    QString Tag;
    // "Key\Path\ValueName" under HKEY_CURRENT_USER where the user's column layout is kept; "" = not kept.
    // Set it before Columns.
    QString ColumnsRegistry;

    // ---- Rows.
    // Row pos (1-based), null outside 1..Count.
    SheetRow ListItems(qint32 pos) const;
    qint32 Count() const { return static_cast<qint32>(m_rows.size()); }
    // Only with "requestdata": n placeholder rows (text ".", Init false), filled through RequestData when
    // they come into view. Drops the rows and the selection.
    void setCount(qint32 n);
    // Adds a row; pos out of 1..Count appends. Inserting keeps SelectedIndex on its row.
    SheetRow AddItem(const QString& txt,
                     const QString& ico = QString(),
                     qint16 Indent = 0,
                     bool Expanded = false,
                     qint32 pos = -1,
                     const QString& rowTag = QString(),
                     qint16 CheckState = 0);
    // A row as AddItem makes it, not yet in the list (for InsertRows).
    static SheetRow NewRow(const QString& txt,
                           const QString& ico = QString(),
                           qint16 Indent = 0,
                           bool Expanded = false,
                           const QString& rowTag = QString(),
                           qint16 CheckState = 0);
    // Inserts the rows before pos as AddItem of each in turn would (pos out of 1..Count appends), shifting the rows
    // behind them once: a folder's rows come into a long list in one step.
    void InsertRows(const std::vector<SheetRow>& rows, qint32 pos);
    // Removes a row with its subtree.
    void RemoveItem(qint32 pos);
    // Removes rows pos..pos+Anzahl-1 with their subtrees; nothing when the run leaves the list.
    void RemoveItems(qint32 pos, qint32 Anzahl);
    // Removes the rows marked Deleted, each with its subtree.
    void Delete();
    // Removes all rows and the selection; raises nothing.
    void Clear();
    // Position of a row object, 0 when it is not in the list.
    qint32 GetPosition(const SheetData* sht) const;
    // Changes a row's depth and relinks it; no repaint.
    void SetIndent(qint32 pos, qint16 ind);
    // First cells of the row's ancestors and of the row, top first, joined by sep.
    QString GetFullText(qint32 pos, const QString& sep = QStringLiteral("\\")) const;
    // art 0: the parent's position (0 for a top-level row); otherwise the first row of pos's sibling group.
    qint32 QueryFirst(qint16 art, qint32 pos) const;
    // The next row of pos's depth within its group; 0 when the group ends (or art is 0).
    qint32 QueryNext(qint16 art, qint32 pos) const;
    // The row's only loaded child is a "..." placeholder.
    bool HasUninitializedChilds(qint32 row) const;
    // q = "(key)": groups the rows by the value of "key=" in cell col under yellow "^Gruppierung: "
    // rows; any q scrolls to the top and repaints.
    void Query(const QString& q, qint16 col);
    // Puts the rows in ascending order of their Sort keys; no repaint.
    void Sort();
    // Inserts a row at the place of its Sort key srt among rows kept in key order (AddItem's arguments).
    SheetRow AddSortItem(const QString& srt,
                         const QString& txt,
                         const QString& ico = QString(),
                         qint16 Indent = 0,
                         bool Expanded = false,
                         const QString& rowTag = QString(),
                         qint16 CheckState = 0);
    // Gives row pos the key srt and moves it to its place (NewIndex); refreshes when it moved.
    void SetSort(qint32 pos, const QString& srt);
    // Sorts one tree level by column spalte, every row with its subtree: the row at pos1 and its following
    // siblings up to pos2 (0, 0: the top level). Value columns compare as numbers, columns with "Datum" in
    // the caption as dates, others as text by character codes. direction 1 ascending, -1 descending, 0
    // reverses the last sort of the same column (else ascending). The header marker follows.
    void QuickSort(qint16 spalte, qint16 direction = 1, qint32 pos1 = 0, qint32 pos2 = 0);

    // ---- Selection.
    // The current row, 0 = none. Setting selects it (modes 2 and 3 flip it) and raises Click.
    qint32 SelectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(qint32 idx);
    // The row SelectedIndex, null when none.
    SheetRow Selected() const;
    // The selected rows in the order they were selected.
    const QList<SheetRow>& SelectedItems() const;
    qint32 SelectedCount() const { return static_cast<qint32>(m_selection.size()); }
    // Drops the selection (as SelectedIndex = 0, or silently while painting is off or OwnerDraw is set).
    void Unselect();
    // Selects every row, in any mode; raises nothing.
    void SelectAll();
    // Selected column in column-select mode, 0 = off; always 1 with "selectcolumn1". Refreshes.
    qint32 SelectedCol() const { return m_selectedCol; }
    void setSelectedCol(qint32 s);

    // ---- Columns and options.
    // Column specs joined by ",", read back in normal form (":*" alone reads as ""). Rebuilds the columns,
    // the column menu and the header, applies the layout saved under ColumnsRegistry, refreshes.
    QString Columns() const;
    void setColumns(const QString& c);
    std::vector<std::shared_ptr<SheetColumn>>& ColumnList() { return m_columns; }
    // Column col (1-based), null outside.
    SheetColumn* GetColumnData(qint16 col) const;
    QString flags() const;
    void setFlags(const QString& f);
    // Computes the columns' bands (x1, x2).
    void RecalculateColumns();

    // ---- Painting and layout.
    bool Redraw() const { return m_redraw; }
    // False suspends layout and painting; back to true refreshes once.
    void setRedraw(bool r);
    // Full relayout and repaint; raises Refreshed.
    void Refresh();
    // Repaints one row in place (art 1 as selected, 2 as drop target).
    void RefreshItem(qint32 pos, qint16 art = 0);
    qint32 TopIndex() const;
    // Scrolls row idx to the top as far as possible (a row in a collapsed node: the shown row before it).
    void setTopIndex(qint32 idx);
    // Scrolls row pos into view, and the selected column.
    void EnsureVisible(qint32 pos);
    // Standard rows that fit into the view.
    qint32 VisibleLines() const { return m_visibleLines; }
    // Height the control needs to show every shown row.
    qint32 FullHeight();
    // Mouse-wheel scrolling: Delta steps up (negative: down), one row each, five when nKeys is not 0.
    void ScrollWheel(qint32 nKeys, qint32 Delta, qint32 xpos, qint32 ypos);
    qint32 LeftMargin() const { return m_leftMargin; }
    void setLeftMargin(qint32 value);
    qint32 TopMargin() const { return m_topMargin; }
    void setTopMargin(qint32 value) { m_topMargin = value; }
    // Extra height of the single selected row, drawn by the host in DrawItem; 0 = off.
    qint32 OwnerDraw() const { return m_ownerDraw; }
    void setOwnerDraw(qint32 value);
    // 1 black frame, 2 grey frame, else none.
    qint16 BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(qint16 value);
    qint32 BackColor() const;
    void setBackColor(qint32 colour);
    bool Enabled() const { return m_enabled; }
    void setSheetEnabled(bool value);
    // The row font; setting it rebuilds the columns and refreshes.
    QFont Font() const;
    void setSheetFont(const QFont& font);
    // Size of the row font; no repaint.
    qint16 FontSize() const;
    void setFontSize(qint16 s);

    // ---- Icons and menus.
    // Adds the top left 16x16 pixels of picbox as an icon rows and icon cells can name.
    void AddIcon(const QString& icona, const QImage& picbox);
    QImage GetIcon(const QString& ico);
    vuskIcon& vuskIcon1() { return m_icons; }
    // Appends a host entry to the header's popup menu; cap "checked:Text" shows Text with a check mark.
    // Choosing it raises Menu(cmd). Refreshes.
    void AddMenu(const QString& cap, const QString& cmd);
    // Removes the first host entry with exactly this command.
    void RemoveMenu(const QString& cmd);
    void ClearMenu();
    // How the popup menu is shown (default: QMenu::exec at the point); tests choose entries instead.
    using PopupShower = std::function<void(QMenu& menu, const QPoint& globalPos)>;
    void setPopupShower(PopupShower shower);

    // ---- In-place editor.
    // The editor is open (over a row or cell, or in a light-edit slot).
    bool EditMode() const;
    // Opens the editor on the selected row (the whole row text) or, in column-select mode, on the selected
    // cell, after asking IsEditable. A text editor, or a combo box when EditItems is set.
    void StartEdit();
    // Closes the editor without storing; raises EditCancelled when it was open.
    void CancelEdit();
    // Closes the editor and stores its text into the row or cell it was opened on (then EditSaved), or sends
    // a light-edit slot's text with DropTreeEdit. Nothing when the editor is closed.
    void SaveEdit();
    // Raises DropTreeEdit for light-edit slot l (0 after the last row, 1 after the selected row's subtree);
    // other slots are ignored.
    void SendDropTreeEdit(const QString& txt, qint16 l);
    // The editor's frame and its two editors (children of Picture1).
    QWidget* P_Edit() const { return m_pEdit; }
    QPlainTextEdit* T_Edit() const { return m_tEdit; }
    QComboBox* Cmb_Edit() const { return m_cmbEdit; }
    // A light-edit slot's place in row-area twips as the last layout put it; top and bottom -1 when not shown.
    struct EditSlot
    {
        qint32 top = -1;
        qint32 bottom = -1;
        qint32 left = 0;
        qint32 split = 0;
        qint32 right = 0;
    };
    const EditSlot& LightEditSlot(int slot) const { return m_slots[slot == 1 ? 1 : 0]; }

    // ---- Drag and drop.
    // How a drag out of the control runs (default: QDrag::exec); answers the action the target took. Tests
    // put their drop target here, as an offscreen drag ends at once.
    using DragStarter = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)>;
    void setDragStarter(DragStarter starter) { m_dragStarter = std::move(starter); }

    // ---- Printing.
    // Prints the list as plain text (captions on the first page, the rows not inside collapsed nodes) on the
    // given printer, else the default printer. A printer that cannot be used ends the job, is reported
    // through the Prompter and gives false.
    bool PrintOut(QPrinter* printer = nullptr);
    // The steps PrintOut draws, for a printer with these measures.
    QList<SheetPrintStep> PrintPlan(const SheetPrintMetrics& metrics) const;

    // ---- Hit-testing.
    // The row is shown (no collapsed ancestor at the last layout); false outside 1..Count.
    bool IsRowVisible(qint32 pos) const;
    // First column whose band holds x; 0 when none.
    qint16 ColumnAtX(double x) const;
    // The rating (0..100) a press at x gives in the rating cell there; 0 outside any column.
    qint16 EvalValueAtX(double x) const;

    // ---- Sorting.
    // Direction of the last sort or marker: 1 ascending, -1 descending.
    qint16 QuickSortDirection() const { return m_quickSortDirection; }
    // Shows the header's sort marker on column col (direct 1 or -1) without sorting; no repaint.
    void SortSetMarker(qint16 col, qint16 direct)
    {
        m_quickSortColumn = col;
        m_quickSortDirection = direct;
    }

    // Layout numbers, for hosts that size themselves by the rows and for tests.
    qint32 LineHeight() const { return m_lineHeight; }
    qint32 RowStep() const { return m_rowStep; }
    float RowFactor() const { return m_rowFactor; }
    qint32 HeaderHeight() const { return m_headerHeight; }
    qint32 UsableWidth() const { return m_usableWidth; }
    // Index of the row whose band holds y (row-area twips, the grid gap counting to the row above); 0 none.
    qint32 RowAtY(double y) const;
    // The row area, the header strip and the scroll bars.
    SheetSurface* Picture1() const { return m_picture1; }
    SheetSurface* P_Header() const { return m_header; }
    QScrollBar* VScroll1() const { return m_vscroll; }
    QScrollBar* HScroll1() const { return m_hscroll; }
    // The popup menu of the header: one entry per column, then the host's entries.
    QMenu* menu_popup() const { return m_menuPopup; }
    // Buttons and links the last painting drew: "x0/x1/y/argument" each.
    const QStringList& ClickAreas() const { return m_clickAreas; }
    // The last column whose right end fitted into the header at the last painting.
    qint16 LastFullColumn() const { return m_lastFullColumn; }
    // Reports every text the sheet prints (tests and tools that read what is shown); empty = none.
    void setPrintTrace(std::function<void(const SheetPrint&)> trace) { m_printTrace = std::move(trace); }

Q_SIGNALS:
    // The selection changed.
    void Click();
    // The user changed the column layout.
    void SetColumnWidth();
    // Double click on a cell (row 0 col 0: on empty space).
    void DblClick(qint32 row, qint16 col);
    // Click on a column caption.
    void ColumnClick(qint16 col);
    // The row's check box was clicked; the handler may change NewState.
    void Checked(qint32 row, qint16 PreState, qint16& NewState);
    // A drag out of the control starts; the handler may narrow Effects (1 copy, 2 move).
    void DragAllowedEffects(qint32& Effects);
    // A drop target asks for the drag's data in DataFormat (1 text: Data->setText, 15 file list:
    // Data->setUrls with local files); asked once per format and drag.
    void DragRequest(QMimeData* Data, qint16 DataFormat);
    // The mouse moved with a button down over a row; a dragtype above 0 starts a drag.
    void DragCheck(const SheetRow& shtdata, qint16& dragtype);
    // Text or files are dragged over the rows; the handler sets dropeffect.
    void DropTextEnabled(const QString& txt, qint32& dropeffect, qint32 posdrop, qint32 posbefore, qint16 posindent);
    void DropFileEnabled(const QString& files, qint32& dropeffect, qint32 posdrop, qint32 posbefore, qint16 posindent);
    // Text or files were dropped.
    void DropText(const QString& txt, qint32& dropeffect, qint32 posdrop, qint32 posbefore, qint16 posindent);
    void DropFile(const QString& files, qint32& dropeffect, qint32 posdrop, qint32 posbefore, qint16 posindent);
    // An editor was opened.
    void EditStarted();
    // Right button on the rows (pos 0: below them).
    void ContextMenu(qint32 pos);
    // The host draws into (x1, y1)-(x2, y2) of the single selected row (OwnerDraw above 0).
    void DrawItem(DrawSurface* p, const SheetRow& itm, qint32 x1, qint32 y1, qint32 x2, qint32 y2);
    // Click in a rating cell, value 0..100.
    void SetEval(qint32 row, qint16 value);
    // A full relayout ended.
    void Refreshed();
    void EditCancelled();
    void EditSaved();
    // A host menu entry or a button or link in a cell was chosen.
    void Menu(const QString& cmd);
    // Asked before a row or cell is edited; enable false stops it. Changing row or col moves the edit there
    // (SelectedIndex and SelectedCol follow, without a selection change).
    void IsEditable(qint32& row, qint16& col, bool& enable);
    // A row was expanded or collapsed.
    void expand(qint32 row);
    // A drag out of the control ended with this effect.
    void DragComplete(qint32 dropeffect);
    // Click in a check-box cell; enable says what the click does (true: set, false: clear).
    void SetCheck(qint32 row, qint16 col, bool& enable);
    // Placeholder row pos needs its data ("requestdata").
    void RequestData(qint32 pos);
    // Click on a cell in column-select mode.
    void ClickCol(qint16 col);
    void DeletePressed();
    // Click on a row's drop-down arrow.
    void DropDownMenu(qint32 pos);
    // A light-edit slot was used.
    void DropTreeEdit(const QString& txt, qint16 ind, qint32 pos, qint32 x, qint32 y);
    // A light-edit slot is about to be placed after row (0: after the last row); modus arrives as 3, bit 1
    // allows the slot after the last row, bit 2 the one after the selected row.
    void ShowLightEdit(qint32 row, qint16& modus);

protected:
    // A row's background when it is not selected: its BackColor, else the zebra shade, else a tint for an
    // odd depth, else the sheet's BackColor. Programs with their own row colours override it.
    virtual qint32 RowBackColor(const SheetData& row, bool zebra) const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool cutCellToolTip(QHelpEvent* help);
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Options.
    bool HasFlag(const QString& word) const;
    bool HasGridText() const;
    void setRowMetrics();
    qint32 pixelsY(int n) const { return n * m_tppY; }
    qint32 pixelsX(int n) const { return n * m_tppX; }

    // Rows, tree and selection.
    void InsertRow(const SheetRow& row, qint32 pos);
    void LinkRow(const SheetRow& row, qint32 pos);
    SheetRow UnlinkRow(qint32 pos);
    void RemoveSubtree(SheetRow first, qint32 p);
    void DropRows();
    void SelectRow(qint32 pos);
    void DeselectRow(qint32 pos);
    void DeselectAll(bool repaint);
    void forgetSelectedItems();
    void RequestRowData(const SheetRow& row);
    void renumberFrom(qint32 pos);
    void removeRowAt(qint32 pos);
    qint32 FindSortPosition(const QString& key, qint32 n) const;

    // Layout.
    void Relayout(bool full);
    void LayoutSiblings(const SheetRow& first);
    void LayoutRow(const SheetRow& row, const SheetRow& previous);
    void UpdateScrollBars();
    void PaintBackground(qint32 offset);
    bool IsLevelOpen(const SheetData& row) const;
    qint32 scrollOffset() const;
    void clearBands();
    void onVScroll();
    void onHScroll();
    void setBarValue(QScrollBar* bar, int value, bool guarded);
    void setBarMaximum(QScrollBar* bar, int maximum);

    // Painting.
    void PaintRow(const SheetRow& row, qint16 art, bool zebra);
    qint32 RowHeight(const SheetData& row) const;
    qint32 FirstCellExtent(const SheetData& row) const;
    static bool IsMarkIcon(const SheetData& row);
    static bool HasChildren(const SheetData& row);
    bool ExpandBoxFits(const SheetData& row) const;
    void DrawExpandBox(DrawSurface& canvas, qint32 x, qint32 y, bool plus);
    void DrawLabelList(DrawSurface& canvas, const SheetData& row, QString cell, qint32 x, qint32 w);
    void DrawCellText(const SheetRow& row,
                      DrawSurface& surface,
                      qint32 x,
                      qint32 indent,
                      qint32& y,
                      QString text,
                      qint16 col,
                      int cut,
                      int icon,
                      int check,
                      int sort,
                      bool nodrop,
                      qint32 shift = 0);
    void ApplyTextPrefix(DrawSurface& surface, QString& text);
    void DrawCheckBox(DrawSurface& surface, qint32 x, qint32 y, int state);
    void DrawLabelBox(DrawSurface& surface, qint32& x, qint32& y, const QString& text, int mark);
    qint32 drawMarkedLine(const SheetRow& row, DrawSurface& surface, QString line);
    void print(DrawSurface& surface, const QString& text);
    void printGlyph(DrawSurface& surface, bool up);
    void setFontStyle(DrawSurface& surface, bool bold, bool underline);

    // Header and menus.
    void PaintHeader();
    void ColumnLayoutChanged();
    void rebuildColumnMenu();
    void headerMouseMove(Qt::MouseButtons buttons, double x, double y);
    void headerMouseDown(Qt::MouseButton button, double x, const QPoint& globalPos);
    void headerDblClick();
    void toggleAllExpanded();
    void showPopup(const QPoint& globalPos);
    void columnEntryChosen(int index);
    bool pullDownShown() const;
    int hostEntryCount() const;
    qint32 scrollBarWidth() const;

    void repaintSurface();

    // Mouse on the row area (twips of Picture1; button 1 left, 2 right, 4 middle; shift mask 1 Shift, 2 Ctrl,
    // 4 Alt).
    bool pictureMouseEvent(QEvent* event);
    void pictureMouseDown(int button, int shift, double x, double y);
    void pictureMouseUp(int shift, double x, double y);
    void pictureDblClick();
    bool pressOnRow(const SheetRow& row, qint16 col, bool ratingCell, bool checkCell, double x);
    bool pressOnLightEditSlot(double x, double y);
    static int shiftMask(Qt::KeyboardModifiers modifiers);

    // Drag source and drop target.
    void dragCheck(Qt::MouseButtons buttons, double x, double y);
    void startDrag();
    bool dropEvent(QEvent* event);
    qint32 dragOver(const QMimeData* mime, double x, double y);
    void dragLeft();
    qint32 DropRowAtY(qint32 y) const;
    bool FindDropGap(double x, double y, qint32& line, qint16& indent, qint32& before) const;
    bool IsNearGap(double dy) const;
    qint16 DropIndentAt(qint32 before, double x) const;
    void eraseDropLine();
    void repaintDropTarget();

    // Keys (the sheet's own and, first, the editor's). keyDown may set key to 0 (consumed); both answer
    // whether they acted on the key.
    bool editorKeyEvent(QKeyEvent* event);
    bool keyDown(int& key, int shift);
    bool keyPressed(const QString& text);
    bool arrowKey(int key, int shift);
    void pageKey(int key);
    bool tableKey(int key, int shift);
    void typeAhead(QChar c);

    // Editor and light-edit slots.
    void createEditor();
    bool IsMultiLineEdit() const;
    QString editorText() const;
    void setEditorText(const QString& text);
    void completeComboText(const QString& typed);
    void resetLightEditSlots();
    void PlaceLightEditSlot(int slot, qint32 rowIndex, qint16 indent);
    void OpenLightEditSlot(int slot);
    qint32 roundToPixelsY(double value) const;
    qint32 roundToPixelsX(double value) const;

    // Holds every layout and row repaint while it lives; its owner refreshes once it ends.
    class LayoutHold
    {
    public:
        explicit LayoutHold(vuskSheet& sheet)
            : m_sheet(sheet)
        {
            ++m_sheet.m_layoutHeld;
        }
        ~LayoutHold() { --m_sheet.m_layoutHeld; }
        LayoutHold(const LayoutHold&) = delete;
        LayoutHold& operator=(const LayoutHold&) = delete;

    private:
        vuskSheet& m_sheet;
    };

    std::vector<SheetRow> m_rows;
    // The selected rows by the order they were selected in; a row knows its key, so deselecting a row
    // costs no search.
    std::map<quint64, SheetRow> m_selection;
    quint64 m_selectionCounter = 0;
    mutable QList<SheetRow> m_selectedItems;
    mutable bool m_selectedItemsValid = true;
    std::vector<std::shared_ptr<SheetColumn>> m_columns;
    // Rows that received a band from the last layout; every layout clears them first.
    std::vector<SheetRow> m_bandRows;

    QString m_flagText;
    qint16 m_selectionMode = 0;
    bool m_requestData = false;
    bool m_richText = false;
    bool m_redraw = true;
    int m_layoutHeld = 0;
    // Option words every layout reads per row.
    bool m_zebra = false;
    bool m_gridText = false;
    qint32 m_leftMargin = 50;
    qint32 m_topMargin = 20;
    qint32 m_ownerDraw = 0;
    qint16 m_borderStyle = 1;
    bool m_enabled = true;
    qint16 m_selectedCol = 0;
    qint32 m_selectedIndex = 0;
    bool m_clickEventsOn = true;
    bool m_checkRepaintOk = false;
    qint32 m_selectAnchor = 0;
    qint16 m_quickSortColumn = 0;
    qint16 m_quickSortDirection = 0;
    // Drag and drop: the host's drag kind, the last drag-over answers and the marker shown.
    qint16 m_dragKind = 0;
    bool m_dragRunning = false;
    DragStarter m_dragStarter;
    qint32 m_dropFlags = 0;
    qint32 m_acceptedEffect = 0;
    qint32 m_dropTargetRow = 0;
    qint32 m_dropBefore = 0;
    qint16 m_dropIndent = 0;
    qint32 m_dropLineY = -1;
    QStringList m_clickAreas;
    double m_pressX = 0;
    double m_pressY = 0;
    bool m_pendingSelect = false;
    // The row whose selection a press left to the release.
    std::weak_ptr<SheetData> m_pendingRow;

    // Editor state. The row (and cell) an edit was opened on is kept, so the text goes to that row even when
    // the selection has moved before the save.
    QWidget* m_pEdit = nullptr;
    QPlainTextEdit* m_tEdit = nullptr;
    QComboBox* m_cmbEdit = nullptr;
    QWidget* m_activeEditor = nullptr;
    QString m_editTag;
    SheetRow m_editRow;
    qint16 m_editCol = 0;
    int m_completionDepth = 0;
    std::array<EditSlot, 2> m_slots{};

    // Layout state.
    int m_tppX = 15;
    int m_tppY = 15;
    qint32 m_lineHeight = 0;
    float m_rowFactor = 1.2f;
    qint32 m_rowStep = 0;
    qint32 m_headerHeight = 0;
    qint32 m_rowsTop = 0;
    qint32 m_layoutBottom = 0;
    qint32 m_visibleCount = 0;
    std::array<bool, 51> m_levelOpen{};
    qint32 m_usableWidth = 0;
    qint32 m_columnsRight = 0;
    qint32 m_visibleLines = 0;
    qint16 m_lastFullColumn = 1;
    // Set while the sheet itself changes a bar, so the bar's change handler keeps still.
    bool m_barGuard = false;
    int m_wheelRest = 0;

    qint16 m_resizeColumn = 0;
    qint32 m_resizeAnchor = 0;
    bool m_sizingCursor = false;
    std::function<void(const SheetPrint&)> m_printTrace;
    PopupShower m_popupShower;
    bool m_onHeader = false;

    vuskIcon m_icons;
    SheetSurface* m_header = nullptr;
    SheetSurface* m_picture1 = nullptr;
    QScrollBar* m_vscroll = nullptr;
    QScrollBar* m_hscroll = nullptr;
    QMenu* m_menuPopup = nullptr;
    QList<QAction*> m_menuColumn;
    QAction* m_menuSeparator = nullptr;
    QList<QAction*> m_menuItem;
};
