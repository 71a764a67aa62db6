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

protected:
    qint32 RowBackColor(const SheetData& row, bool zebra) const override;
};
