#include "platform/mailstore/CalendarText.h"

#include <QList>
#include <QLocale>

namespace CalendarText {

LineReader::LineReader(const QByteArray& bytes)
    : m_text(bytes)
{
    if (const qsizetype nul = m_text.indexOf('\0'); nul >= 0)
        m_text = m_text.first(nul);
    if (m_text.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
    m_lastLf = m_text.lastIndexOf('\n');
}

QByteArrayView LineReader::Next()
{
    if (m_pos >= m_text.size())
        return {};
    qsizetype end = m_text.indexOf(m_pos <= m_lastLf ? '\n' : '\r', m_pos);
    end = end < 0 ? m_text.size() : end + 1;
    const QByteArrayView line = m_text.sliced(m_pos, end - m_pos);
    m_pos = end;
    if (!m_innerCr && line.endsWith('\n')) {
        const qsizetype cr = line.indexOf('\r');
        m_innerCr = cr >= 0 && cr < line.size() - 2;
    }
    return line;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Calls visit with each logical line as libical's parser makes it: a line that begins with a blank or a tab
// continues the one before (without its line end and that first character); a line loses its line end and
// the white space at its end. visit answers false to stop.
template <typename Visit>
void logicalLines(const QByteArray& bytes, Visit visit)
{
    LineReader reader(bytes);
    QByteArray line;
    bool pending = false;
    const auto finish = [&] {
        qsizetype end = line.size();
        while (end > 0 && isBlank(line.at(end - 1)))
            --end;
        line.truncate(end);
        return visit(line);
    };
    for (QByteArrayView next = reader.Next(); !next.isEmpty(); next = reader.Next()) {
        if (pending && (next.front() == ' ' || next.front() == '\t')) {
            // The line end before is a LF (after a CR, which goes too) or a CR alone.
            if (line.endsWith('\n'))
                line.chop(line.endsWith("\r\n") ? 2 : 1);
            else if (line.endsWith('\r'))
                line.chop(1);
            line += next.sliced(1);
            continue;
        }
        if (pending && !finish())
            return;
        line = next.toByteArray();
        pending = true;
    }
    if (pending)
        finish();
}

// The property name of a line (before its parameters and value), upper case.
QByteArray nameOf(const QByteArray& line)
{
    qsizetype end = 0;
    while (end < line.size() && line.at(end) != ';' && line.at(end) != ':')
        ++end;
    return line.left(end).trimmed().toUpper();
}

// The value of a line: after the first ":" outside a quoted parameter value.
QByteArray valueOf(const QByteArray& line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == '"')
            quoted = !quoted;
        else if (line.at(i) == ':' && !quoted)
            return line.mid(i + 1);
    }
    return {};
}

// A text value as libical reads it: the raw text trimmed, then its escapes resolved; an escape it does not
// know stands for a blank.
QByteArray unescape(const QByteArray& raw)
{
    qsizetype begin = 0;
    qsizetype end = raw.size();
    while (begin < end && isBlank(raw.at(begin)))
        ++begin;
    while (end > begin && isBlank(raw.at(end - 1)))
        --end;
    QByteArray out;
    for (qsizetype i = begin; i < end; ++i) {
        if (raw.at(i) != '\\') {
            out += raw.at(i);
            continue;
        }
        if (++i >= end)
            break;
        switch (raw.at(i)) {
        case 'n':
        case 'N':
            out += '\n';
            break;
        case 't':
        case 'T':
            out += '\t';
            break;
        case 'r':
        case 'R':
            out += '\r';
            break;
        case 'b':
        case 'B':
            out += '\b';
            break;
        case 'f':
        case 'F':
            out += '\f';
            break;
        case ';':
        case ',':
        case '"':
        case '\\':
            out += raw.at(i);
            break;
        default:
            out += ' ';
        }
    }
    return out;
}

bool isItem(const QByteArray& component)
{
    return component == "VEVENT" || component == "VTODO" || component == "VJOURNAL";
}

// One pass over the text: why it is refused, and the item's UID.
struct Scan
{
    QString refusal;
    QString uid;
};

// A CR inside a text value is read as a line break: libical would drop it on writing.
QByteArray withLineBreaks(QByteArray text)
{
    return text.replace("\r\n", "\n").replace('\r', '\n');
}

Scan scan(const QByteArray& bytes)
{
    Scan result;
    if (bytes.size() > MaxBytes) {
        result.refusal = QStringLiteral("größer als %1 MB").arg(MaxBytes / (1024 * 1024));
        return result;
    }
    QList<QByteArray> open;
    int itemDepth = -1;
    int topLevel = 0;
    int lines = 0;
    QByteArray uid;
    bool found = false;
    logicalLines(bytes, [&](const QByteArray& line) {
        const QByteArray name = nameOf(line);
        if (name.isEmpty())
            return true;
        if (++lines > MaxLines) {
            result.refusal = QStringLiteral("mehr als %1 Zeilen").arg(QLocale(QLocale::German).toString(MaxLines));
            return false;
        }
        if (name == "BEGIN") {
            if (open.size() >= MaxDepth) {
                result.refusal = QStringLiteral("tiefer als %1 Ebenen verschachtelt").arg(MaxDepth);
                return false;
            }
            const QByteArray component = valueOf(line).trimmed().toUpper();
            if (open.isEmpty())
                ++topLevel;
            const bool top = open.isEmpty() || (open.size() == 1 && open.first() == "VCALENDAR");
            if (itemDepth < 0 && !found && top && isItem(component))
                itemDepth = int(open.size()) + 1;
            open.append(component);
        } else if (name == "END") {
            if (int(open.size()) == itemDepth) {
                itemDepth = -1;
                found = true;
            }
            if (!open.isEmpty())
                open.removeLast();
        } else if (name == "UID" && itemDepth > 0 && int(open.size()) == itemDepth && uid.isNull()) {
            uid = withLineBreaks(unescape(valueOf(line)));
            if (uid.isNull())
                uid = "";
        }
        return true;
    });
    // More than one component at the top is no item libical reads.
    if (result.refusal.isEmpty() && topLevel == 1)
        result.uid = QString::fromUtf8(uid).trimmed();
    return result;
}

} // namespace

QString Refusal(const QByteArray& bytes)
{
    return scan(bytes).refusal;
}

QString Uid(const QByteArray& bytes)
{
    return scan(bytes).uid;
}

} // namespace CalendarText
