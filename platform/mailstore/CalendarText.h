#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What the store reads from an iCalendar text before, or instead of, handing it to libical, whose parser
// recurses into nested components: a text deeper, larger or longer than the limits is refused unparsed.
namespace CalendarText {

inline constexpr qint64 MaxBytes = 64 * 1024 * 1024;
// VCALENDAR, VEVENT and VALARM make three levels; time zones as many.
inline constexpr int MaxDepth = 16;
// Content lines (properties, BEGIN and END): each costs libical far more memory than its bytes.
inline constexpr int MaxLines = 100000;

// The physical lines of a text as libical's parser takes them: a line ends at LF, and after the last LF at a
// CR alone; the text ends at its first NUL; a UTF-8 byte order mark at its start is no text. Each line is
// found once, so a text of long lines is read in linear time.
class LineReader
{
public:
    explicit LineReader(const QByteArray& bytes);
    // The next line with the byte that ends it (LF, or a CR alone); empty at the end of the text.
    QByteArrayView Next();
    // A CR stood inside a line read so far, not as part of its end.
    bool InnerCr() const { return m_innerCr; }

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
    qsizetype m_lastLf = -1;
    bool m_innerCr = false;
};

// Why the text is not read ("" when it is): larger than MaxBytes, nested deeper than MaxDepth or with more
// than MaxLines content lines.
QString Refusal(const QByteArray& bytes);
// The UID of the item: the first VEVENT, VTODO or VJOURNAL at the top or directly inside the top VCALENDAR,
// its value unescaped as libical does, a CR in it read as a line break as the store reads one; "" without
// one or when the text is refused.
QString Uid(const QByteArray& bytes);

} // namespace CalendarText
