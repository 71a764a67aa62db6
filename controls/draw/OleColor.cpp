#include "controls/draw/OleColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Palette stand-ins for the system colour indexes 0 to 30; Linux has no system colour table, so each
// index takes the palette role that plays the same part on a Qt window.
struct SystemRole
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr SystemRole systemRoles[] = {
    {QPalette::Active, QPalette::Button},          // 0 scroll bar
    {QPalette::Active, QPalette::Dark},            // 1 desktop
    {QPalette::Active, QPalette::Highlight},       // 2 active caption
    {QPalette::Inactive, QPalette::Mid},           // 3 inactive caption
    {QPalette::Active, QPalette::Window},          // 4 menu
    {QPalette::Active, QPalette::Base},            // 5 window background
    {QPalette::Active, QPalette::Shadow},          // 6 window frame
    {QPalette::Active, QPalette::WindowText},      // 7 menu text
    {QPalette::Active, QPalette::Text},            // 8 window text
    {QPalette::Active, QPalette::HighlightedText}, // 9 caption text
    {QPalette::Active, QPalette::Button},          // 10 active border
    {QPalette::Active, QPalette::Button},          // 11 inactive border
    {QPalette::Active, QPalette::Dark},            // 12 application workspace
    {QPalette::Active, QPalette::Highlight},       // 13 highlight
    {QPalette::Active, QPalette::HighlightedText}, // 14 highlighted text
    {QPalette::Active, QPalette::Button},          // 15 button face
    {QPalette::Active, QPalette::Dark},            // 16 button shadow
    {QPalette::Disabled, QPalette::Text},          // 17 grey text
    {QPalette::Active, QPalette::ButtonText},      // 18 button text
    {QPalette::Inactive, QPalette::Text},          // 19 inactive caption text
    {QPalette::Active, QPalette::Light},           // 20 button highlight
    {QPalette::Active, QPalette::Shadow},          // 21 dark shadow
    {QPalette::Active, QPalette::Midlight},        // 22 light
    {QPalette::Active, QPalette::ToolTipText},     // 23 tooltip text
    {QPalette::Active, QPalette::ToolTipBase},     // 24 tooltip background
    {QPalette::Active, QPalette::Shadow},          // 25 (unused index)
    {QPalette::Active, QPalette::Link},            // 26 hot tracking
    {QPalette::Active, QPalette::Highlight},       // 27 gradient of the active caption
    {QPalette::Inactive, QPalette::Mid},           // 28 gradient of the inactive caption
    {QPalette::Active, QPalette::Highlight},       // 29 menu highlight
    {QPalette::Active, QPalette::Window},          // 30 menu bar
};

} // namespace

QColor OleColor(qint32 value)
{
    const auto bits = quint32(value);
    if (bits & 0x80000000u) {
        const quint32 index = bits & 0x7FFFFFFFu;
        if (index >= std::size(systemRoles))
            return QColor(0, 0, 0);
        const SystemRole& entry = systemRoles[index];
        return QGuiApplication::palette().color(entry.group, entry.role);
    }
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

qint32 OleValue(const QColor& color)
{
    return OleColors::Rgb(color.red(), color.green(), color.blue());
}
