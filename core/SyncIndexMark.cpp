#include "core/SyncIndexMark.h"

#include "base/StdModulValues.h"
#include "core/SyncDatabase.h"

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
    return next;
}

QString SyncIndexMark::Seen() const
{
    return line.isEmpty() ? QString() : line + QLatin1Char(' ') + QString::number(saves);
}

SyncIndexMark SyncIndexMark::FromSeen(const QString& seen)
{
    SyncIndexMark mark;
    const QStringList parts = seen.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return mark;
    mark.line = parts.at(0);
    mark.countText = parts.mid(1).join(QLatin1Char(' '));
    mark.countUnreadable = parts.size() != 2 || !readCount(mark.countText, mark.saves);
    if (mark.countUnreadable)
        mark.saves = 0;
    return mark;
}

bool SyncIndexMark::Follows(const SyncIndexMark& seen) const
{
    if (seen.line.isEmpty() || seen.countUnreadable)
        return false;
    if (SameLine(seen))
        return saves >= seen.saves;
    for (const auto& [earlier, count] : from) {
        if (earlier.compare(seen.line, Qt::CaseInsensitive) == 0)
            return count >= seen.saves;
    }
    return false;
}

bool SyncIndexMark::SameLine(const SyncIndexMark& other) const
{
    return !line.isEmpty() && line.compare(other.line, Qt::CaseInsensitive) == 0;
}
