#include "platform/mailstore/CalendarText.h"

#include <QList>

namespace CalendarText {

namespace {

// The logical lines of the text: a line break followed by a blank or a tab continues the line before.
QList<QByteArray> logicalLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!lines.isEmpty() && (line.startsWith(' ') || line.startsWith('\t')))
            lines.last() += line.mid(1);
        else
            lines.append(line);
        start = end + 1;
    }
    return lines;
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

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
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

// One pass over the text: whether it is within the limits, and the item's UID.
struct Scan
{
    bool within = true;
    QString uid;
};

Scan scan(const QByteArray& bytes)
{
    Scan result;
    if (bytes.size() > MaxBytes) {
        result.within = false;
        return result;
    }
    QList<QByteArray> open;
    int itemDepth = -1;
    int topLevel = 0;
    QByteArray uid;
    bool found = false;
    for (const QByteArray& line : logicalLines(bytes)) {
        const QByteArray name = nameOf(line);
        if (name == "BEGIN") {
            if (open.size() >= MaxDepth) {
                result.within = false;
                return result;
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
            uid = unescape(valueOf(line));
            if (uid.isNull())
                uid = "";
        }
    }
    // More than one component at the top is no item libical reads.
    if (topLevel == 1)
        result.uid = QString::fromUtf8(uid).trimmed();
    return result;
}

} // namespace

bool WithinLimits(const QByteArray& bytes)
{
    return scan(bytes).within;
}

QString Uid(const QByteArray& bytes)
{
    return scan(bytes).uid;
}

} // namespace CalendarText
