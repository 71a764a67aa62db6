#pragma once

#include "controls/sheet/vuskSheet.h"

// The runner's lists: every row's background comes from GetBackColor; a selected row is drawn in the
// highlight colour instead.
class AutoStartSheet : public vuskSheet
{
    Q_OBJECT

public:
    using vuskSheet::vuskSheet;

    // The row's own colour; else light grey for an odd depth (negative ones too), else the window colour.
    static qint32 GetBackColor(const SheetData& row);

    // The keys of an editable list, as in any list with check boxes: Space ticks or clears the selected
    // row, Enter asks to edit it (EditRequested), Ctrl+Up and Ctrl+Down ask to move it (MoveRequested).
    void setEditable(bool editable) { m_editable = editable; }

    // The text broken into lines that fit a row beside its icon with the scroll bar shown, at blanks, after
    // "/" or "-", else anywhere. Every character stays: the line breaks are only inserted.
    QString Wrapped(const QString& text) const;

Q_SIGNALS:
    void EditRequested(qint32 row);
    void MoveRequested(qint32 row, int step);

protected:
    qint32 RowBackColor(const SheetData& row, bool zebra) const override;
    void keyPressEvent(QKeyEvent* event) override;
    // Enter edits the row here: the window's default button does not take it from an editable list.
    bool event(QEvent* event) override;

private:
    bool m_editable = false;
};
