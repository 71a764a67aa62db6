#include "core/SyncIndexMark.h"

#include "base/StdModulValues.h"
#include "core/SyncDatabase.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

const QString kType = QStringLiteral("Type");
const QString kParameter = QStringLiteral("parameter");
const QString kLine = QStringLiteral("IndexID");
const QString kSaves = QStringLiteral("IndexSeq");
const QString kFrom = QStringLiteral("IndexFrom");
// The earlier lines a new line names: enough for a computer that stood still through a few take-backs.
constexpr qsizetype kFromKept = 8;
const QString kTrail = QStringLiteral("IndexTrail");
// The saves a trail names: a computer that stood still for fewer saves than this tells a step back by its token,
// and one away for longer trusts the index no more. Half a year of hourly saves, about 37 KB in the index.
constexpr qsizetype kTrailKept = 4096;
const QString kUploadAgain = QStringLiteral("UploadAgain");
const QString kReplace = QStringLiteral("DataReplace");

// A count as this system writes it: decimal digits only, within range.
bool readCount(const QString& text, qint64& count)
{
    if (text.isEmpty() ||
        !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return false;
    bool ok = false;
    count = text.toLongLong(&ok);
    return ok;
}

} // namespace

SyncIndexMark SyncIndexMark::Read(SyncDatabase& index)
{
    SyncIndexMark mark;
    if (index.FindItem(kType, kParameter).isEmpty())
        return mark;
    mark.line = index.GetItemValue(kLine).trimmed();
    if (!mark.line.isEmpty()) {
        mark.countText = index.GetItemValue(kSaves).trimmed();
        // An unreadable count reads as no save at all: every computer that saw the line sees an index that
        // went back, which deletes nothing.
        mark.countUnreadable = !readCount(mark.countText, mark.saves);
        if (mark.countUnreadable)
            mark.saves = 0;
    }
    // Pairs of a line and its count; a damaged one ends the list (fewer lines followed, never more).
    const QStringList from = index.GetItemValue(kFrom).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < from.size(); i += 2) {
        qint64 count = 0;
        if (!readCount(from.at(i + 1), count))
            break;
        mark.from.append({from.at(i), count});
    }
    // Groups of a line, a count and the tokens of that count and the ones before; a damaged group ends the trail.
    for (const QString& group : index.GetItemValue(kTrail).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = group.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        qint64 count = 0;
        if (parts.size() < 3 || !readCount(parts.at(1), count) || count - (parts.size() - 3) < 1)
            break;
        for (qsizetype i = 2; i < parts.size(); ++i)
            mark.trail.append({parts.at(0), count - (i - 2), parts.at(i)});
    }
    mark.trail = mark.trail.mid(0, kTrailKept);
    // The head of the trail is this save's own only where the save was made by a version that writes it.
    if (!mark.trail.isEmpty() && mark.trail.first().saves == mark.saves &&
        mark.trail.first().line.compare(mark.line, Qt::CaseInsensitive) == 0)
        mark.token = mark.trail.first().token;
    const QStringList ids = index.GetItemValue(kUploadAgain).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& id : ids)
        mark.uploadAgain.insert(id.toLower());
    const QStringList replace = index.GetItemValue(kReplace).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (replace.size() > 1) {
        mark.replaceDigits = replace.first();
        mark.replaceIds = replace.mid(1);
    }
    return mark;
}

void SyncIndexMark::Write(SyncDatabase& index) const
{
    index.FindItem(kType, kParameter);
    if (index.GetItemValue(QStringLiteral("ID")).isEmpty()) {
        index.SetItemValue(QStringLiteral("ID"), StdModul::NewGuid());
        index.SetItemValue(kType, kParameter);
    }
    index.SetItemValue(kLine, line);
    index.SetItemValue(kSaves, line.isEmpty() ? QString() : QString::number(saves));
    // Written only when there is something to say or to clear: an index without it stays as it was.
    QStringList fromText;
    for (const auto& [earlier, count] : from)
        fromText << earlier << QString::number(count);
    if (!fromText.isEmpty() || !index.GetItemValue(kFrom).isEmpty())
        index.SetItemValue(kFrom, fromText.join(QLatin1Char(' ')));
    QStringList groups;
    for (qsizetype i = 0; i < trail.size(); ++i) {
        const bool goesOn =
            i > 0 && trail.at(i).line == trail.at(i - 1).line && trail.at(i).saves + 1 == trail.at(i - 1).saves;
        if (goesOn)
            groups.last() += QLatin1Char(' ') + trail.at(i).token;
        else
            groups << trail.at(i).line + QLatin1Char(' ') + QString::number(trail.at(i).saves) + QLatin1Char(' ') +
                          trail.at(i).token;
    }
    if (!groups.isEmpty() || !index.GetItemValue(kTrail).isEmpty())
        index.SetItemValue(kTrail, groups.join(QLatin1Char(';')));
    QStringList ids(uploadAgain.cbegin(), uploadAgain.cend());
    ids.sort();
    index.SetItemValue(kUploadAgain, ids.join(QLatin1Char(' ')));
    const bool replacing = !replaceDigits.isEmpty() && !replaceIds.isEmpty();
    // Written only when there is something to say or to clear: an index without it stays as it was.
    if (replacing || !index.GetItemValue(kReplace).isEmpty())
        index.SetItemValue(
            kReplace, replacing ? replaceDigits + QLatin1Char(' ') + replaceIds.join(QLatin1Char(' ')) : QString());
}

SyncIndexMark SyncIndexMark::Next(bool newLine) const
{
    SyncIndexMark next = *this;
    next.countUnreadable = false;
    next.countText.clear();
    // Each save names only the contents it waits for itself.
    next.replaceDigits.clear();
    next.replaceIds.clear();
    if (newLine || next.line.isEmpty()) {
        if (!next.line.isEmpty()) {
            next.from.prepend({next.line, next.saves});
            next.from = next.from.mid(0, kFromKept);
        }
        next.line = StdModul::NewGuid();
        next.saves = 0;
    }
    ++next.saves;
    next.token = StdModul::RandomHex(8);
    next.trail.prepend({next.line, next.saves, next.token});
    next.trail = next.trail.mid(0, kTrailKept);
    return next;
}

QString SyncIndexMark::Seen() const
{
    if (line.isEmpty())
        return QString();
    return line + QLatin1Char(' ') + QString::number(saves) + (token.isEmpty() ? QString() : QLatin1Char(' ') + token);
}

SyncIndexMark SyncIndexMark::FromSeen(const QString& seen)
{
    SyncIndexMark mark;
    const QStringList parts = seen.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return mark;
    mark.line = parts.at(0);
    // A token is the one a save made: eight hexadecimal digits.
    static const QRegularExpression tokenForm(QStringLiteral("^[0-9a-fA-F]{8}$"));
    const bool withToken = parts.size() == 3 && tokenForm.match(parts.at(2)).hasMatch();
    if (withToken)
        mark.token = parts.at(2);
    mark.countText = withToken ? parts.at(1) : parts.mid(1).join(QLatin1Char(' '));
    mark.countUnreadable = (parts.size() != 2 && !withToken) || !readCount(mark.countText, mark.saves);
    if (mark.countUnreadable)
        mark.saves = 0;
    return mark;
}

bool SyncIndexMark::Follows(const SyncIndexMark& seen) const
{
    if (seen.line.isEmpty() || seen.countUnreadable)
        return false;
    // Where both keep tokens the trail alone decides: the counts of a save it does not name may be those of a
    // save made on an older copy, which lacks what was added since as if it had been deleted.
    if (!seen.token.isEmpty() && !trail.isEmpty()) {
        for (const Save& save : trail) {
            if (save.saves == seen.saves && save.line.compare(seen.line, Qt::CaseInsensitive) == 0)
                return save.token.compare(seen.token, Qt::CaseInsensitive) == 0;
        }
        return false;
    }
    return followsByCounts(seen);
}

bool SyncIndexMark::followsByCounts(const SyncIndexMark& seen) const
{
    if (SameLine(seen))
        return saves >= seen.saves;
    for (const auto& [earlier, count] : from) {
        if (earlier.compare(seen.line, Qt::CaseInsensitive) == 0)
            return count >= seen.saves;
    }
    return false;
}

SyncIndexMark::SeenLines SyncIndexMark::SplitSeen(const QString& seen)
{
    const SyncIndexMark mark = FromSeen(seen);
    if (mark.token.isEmpty() || mark.countUnreadable)
        return {seen, QString()};
    const QString plain = mark.line + QLatin1Char(' ') + mark.countText;
    return {plain, plain + QLatin1Char(' ') + mark.token};
}

QString SyncIndexMark::JoinSeen(const QString& seen, const QString& withToken)
{
    SyncIndexMark mark = FromSeen(seen);
    const SyncIndexMark tokened = FromSeen(withToken);
    // An earlier version that saved the configuration again may have seen another save since.
    if (!mark.token.isEmpty() || mark.countUnreadable || tokened.token.isEmpty() || tokened.countUnreadable ||
        !mark.SameLine(tokened) || mark.saves != tokened.saves)
        return seen;
    mark.token = tokened.token;
    return mark.Seen();
}

bool SyncIndexMark::ReachesNotBackTo(const SyncIndexMark& seen) const
{
    if (seen.line.isEmpty() || seen.countUnreadable || seen.token.isEmpty() || trail.isEmpty())
        return false;
    const auto named = [&seen](const Save& save) {
        return save.saves <= seen.saves && save.line.compare(seen.line, Qt::CaseInsensitive) == 0;
    };
    if (std::any_of(trail.cbegin(), trail.cend(), named))
        return false;
    return followsByCounts(seen);
}

bool SyncIndexMark::SameLine(const SyncIndexMark& other) const
{
    return !line.isEmpty() && line.compare(other.line, Qt::CaseInsensitive) == 0;
}
