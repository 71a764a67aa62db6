#pragma once

#include <QByteArray>
#include <QString>

// What the store reads from an iCalendar text before, or instead of, handing it to libical, whose parser
// recurses into nested components: a text deeper or larger than the limits is refused unparsed.
namespace CalendarText {

inline constexpr qint64 MaxBytes = 64 * 1024 * 1024;
// VCALENDAR, VEVENT and VALARM make three levels; time zones as many.
inline constexpr int MaxDepth = 16;

bool WithinLimits(const QByteArray& bytes);
// The UID of the item: the first VEVENT, VTODO or VJOURNAL at the top or directly inside the top VCALENDAR,
// its value unescaped as libical does; "" without one or when the text is refused.
QString Uid(const QByteArray& bytes);

} // namespace CalendarText
