// The in-place editor and the light-edit slots.

#include "controls/sheet/vuskSheet.h"

bool vuskSheet::EditMode() const
{
    return false;
}

void vuskSheet::CancelEdit() {}

void vuskSheet::SaveEdit() {}

void vuskSheet::resetLightEditSlots() {}

void vuskSheet::PlaceLightEditSlot(int slot, qint32 rowIndex, qint16 indent)
{
    Q_UNUSED(slot);
    Q_UNUSED(rowIndex);
    Q_UNUSED(indent);
}
