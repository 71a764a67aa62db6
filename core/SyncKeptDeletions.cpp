/*
 * Keeps deleted records under their lower-case IDs, each tied to the point of the index's history
 * where it was gone, and tells whether a record found in an index had been deleted after it. Read
 * and Add both store through keep, which enters the point in m_points beside the record in
 * m_records, and Text joins the two into one line. DeletedSince compares the version first, then
 * leaves the question of history to SyncIndexMark::Follows. Forget drops records before points,
 * because a point left without records goes next.
 */
#include "core/SyncKeptDeletions.h"

#include "base/StdTime.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// A field of a record as written here: neither empty nor holding a separator of the line.
bool plainField(const QString& text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('/')) &&
           !text.contains(QLatin1Char('|'));
}

// How many saves the index `now` stands after a point of that line and count; none where its line does not
// tell (another line, not named as gone on from).
std::optional<qint64> savesSince(const SyncIndexMark& now, const QString& line, qint64 saves)
{
    if (now.line.compare(line, Qt::CaseInsensitive) == 0)
        return now.saves - saves;
    for (const auto& [earlier, count] : now.from) {
        // A point at 40 saves of a line left at 45, with the new line now at 10, gives 45 - 40 +
        // 10 = 15 saves since.
        if (earlier.compare(line, Qt::CaseInsensitive) == 0)
            return count - saves + now.saves;
    }
    return std::nullopt;
}

} // namespace

SyncIndexMark SyncKeptDeletions::Point::mark() const
{
    // The empty `from` and trail do no harm: Follows reads only the line, count and token of the
    // mark it is given.
    SyncIndexMark point;
    point.line = line;
    point.saves = saves;
    point.token = token;
    return point;
}

SyncKeptDeletions SyncKeptDeletions::Read(const QString& text)
{
    SyncKeptDeletions kept;
    for (const QString& pointText : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList parts = pointText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool counted = false;
        const qint64 saves = parts.size() >= 3 ? parts.at(1).toLongLong(&counted) : 0;
        // With fewer than three parts counted stays false, which ends the test before parts.at
        // could go out of range.
        if (!counted || !plainField(parts.at(0)) || !plainField(parts.at(2)))
            continue;
        const Point point{parts.at(0), saves, parts.at(2) == QLatin1String("-") ? QString() : parts.at(2)};
        for (qsizetype i = 3; i < parts.size(); ++i) {
            const QStringList fields = parts.at(i).split(QLatin1Char('/'));
            bool sized = false;
            bool checked = false;
            Record record{fields.value(0),
                          fields.value(1),
                          fields.value(2).toLongLong(&sized),
                          fields.value(3).toInt(&checked),
                          point};
            // value() gives an empty text for an absent field, so a short record fails here
            // instead of reading past the list.
            if (fields.size() == 4 && sized && checked && plainField(record.id) && plainField(record.date))
                kept.keep(std::move(record));
        }
    }
    return kept;
}

QString SyncKeptDeletions::Text() const
{
    // Runs parallel to m_points: the same position means the same point.
    QList<QStringList> recordsOf(m_points.size());
    for (const Record& record : m_records) {
        const qsizetype at = m_points.indexOf(record.point);
        if (at >= 0)
            recordsOf[at] << record.id + QLatin1Char('/') + record.date + QLatin1Char('/') +
                                 QString::number(record.size) + QLatin1Char('/') + QString::number(record.crc);
    }
    QStringList points;
    for (qsizetype at = 0; at < m_points.size(); ++at) {
        if (recordsOf.at(at).isEmpty())
            continue;
        // Sorted, so that the same deletions give the same line.
        recordsOf[at].sort();
        const Point& point = m_points.at(at);
        points << point.line + QLatin1Char(' ') + QString::number(point.saves) + QLatin1Char(' ') +
                      (point.token.isEmpty() ? QStringLiteral("-") : point.token) + QLatin1Char(' ') +
                      recordsOf.at(at).join(QLatin1Char(' '));
    }
    return points.join(QLatin1Char('|'));
}

void SyncKeptDeletions::Add(const QString& id, const QString& date, qint64 size, qint32 crc, const SyncIndexMark& at)
{
    const QString stamp = StdTime::LocalTextToUtc(date);
    // A separator inside a field would split the line wrongly when read back, and a token "-"
    // would come back as none.
    if (!plainField(at.line) || !plainField(id) || !plainField(stamp) ||
        (!at.token.isEmpty() && !plainField(at.token)) || at.token == QLatin1String("-"))
        return;
    keep({id, stamp, size, crc, Point{at.line, at.saves, at.token}});
}

void SyncKeptDeletions::keep(Record record)
{
    // A point already listed keeps its place, so the order is that of first entry.
    if (!m_points.contains(record.point))
        m_points.append(record.point);
    const QString key = record.id.toLower();
    m_records.insert(key, std::move(record));
}

bool SyncKeptDeletions::DeletedSince(
    const QString& id, const QString& date, qint64 size, qint32 crc, const SyncIndexMark& index) const
{
    const auto found = m_records.constFind(id.toLower());
    if (found == m_records.constEnd())
        return false;
    const Record& record = *found;
    // The kept date is a UTC stamp already, so the given one is converted before comparing. A CRC
    // of 0 on either side leaves size and date to decide.
    if (record.size != size || record.date != StdTime::LocalTextToUtc(date) ||
        (record.crc != 0 && crc != 0 && record.crc != crc))
        return false;
    return !index.Follows(record.point.mark());
}

void SyncKeptDeletions::Forget(const SyncIndexMark& now, const std::function<bool(const QString& id)>& holds)
{
    m_records.removeIf([&now, &holds](const QHash<QString, Record>::iterator it) {
        return holds(it->id) && now.Follows(it->point.mark());
    });
    // A point whose records were all kept again under a later one is none.
    m_points.removeIf([this](const Point& point) {
        return std::none_of(
            m_records.cbegin(), m_records.cend(), [&point](const Record& record) { return record.point == point; });
    });
    // A copy, because dropPoint changes m_points during the loop.
    const QList<Point> points = m_points;
    for (const Point& point : points) {
        const std::optional<qint64> since = savesSince(now, point.line, point.saves);
        // 100 saves since still keeps the point, 101 drops it; a point on a line `now` does not
        // name stays.
        if (since && *since > KeptSaves)
            dropPoint(point);
    }
    while (m_points.size() > KeptPoints)
        dropPoint(m_points.first());
}

// By value: the point may be one of m_points, which the removal shifts.
void SyncKeptDeletions::dropPoint(Point point)
{
    m_points.removeAll(point);
    m_records.removeIf([&point](const QHash<QString, Record>::iterator it) { return it->point == point; });
}
