/*
 * Keeps the numbered history of an exchange folder's index: a version list beside the index, and
 * per version an old index and a change list, their names derived from the index URL by suffix. A
 * save finds a free number, copies the live index under the previous number, then writes the
 * change list and last the version list that names the new number. The lookups move the selection
 * of the version list they are given, so a caller can't count on its selected record afterwards.
 * Errors travel through the connection's LastError and Missing, which are cleared between steps.
 */
#include "core/SyncVersionHistory.h"

#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncConnection.h"
#include "core/SyncDatabase.h"

#include <algorithm>
#include <limits>

namespace SyncVersionHistory {

namespace {

const QString kDataFile = QStringLiteral("DataFile");

// The value of the leading digits, as a count or a version number is read.
qint64 leadingValue(const QString& text)
{
    qint64 value = 0;
    for (const QChar c : text) {
        // isDigit also accepts digits of other scripts, for which subtracting '0' would give
        // nonsense, hence the limit to ASCII.
        if (!c.isDigit() || c.unicode() > 127)
            break;
        value = value * 10 + (c.unicode() - '0');
        // Stopping just past the 32-bit range keeps a long row of digits from overflowing the
        // 64-bit value.
        if (value > std::numeric_limits<qint32>::max())
            break;
    }
    return value;
}

} // namespace

QString VersionListUrl(const QString& indexUrl)
{
    return indexUrl + QLatin1String(".versions");
}

QString OldIndexUrl(const QString& indexUrl, const QString& number)
{
    return indexUrl + QLatin1Char('.') + number;
}

QString ChangeListUrl(const QString& indexUrl, const QString& number)
{
    return OldIndexUrl(indexUrl, number) + QLatin1String(".changes");
}

QString IndexName(const QString& indexUrl)
{
    // Without a separator both searches give -1, so the name starts at 0 and is the whole text.
    // For a URL ending in "/?index.dat" the "?" is dropped as well, which leaves "index.dat".
    const qsizetype cut = std::max(indexUrl.lastIndexOf(QLatin1Char('/')), indexUrl.lastIndexOf(QLatin1Char('\\')));
    QString name = indexUrl.mid(cut + 1);
    if (name.startsWith(QLatin1Char('?')))
        name.remove(0, 1);
    return name;
}

QString NewestNumber(SyncDatabase& versions)
{
    if (versions.Count() == 0)
        return UntrackedNumber;
    versions.SelectItem(versions.Count());
    // The number is the last five characters of the newest record's data file: "index.dat.00042"
    // gives "00042".
    return versions.GetItemValue(kDataFile).right(5);
}

QString NextNumber(const QString& number)
{
    const qint64 next = leadingValue(number) + 1;
    if (next > MaxVersion)
        return QString();
    // Padding keeps the width of the number passed in, so "00009" becomes "00010". An empty result
    // means that the numbers are used up.
    return QString::number(next).rightJustified(std::max<qsizetype>(number.size(), 1), QLatin1Char('0'));
}

QString VersionTag(SyncDatabase& versions, qint32 position)
{
    versions.SelectItem(position);
    const QString dataFile = versions.GetItemValue(kDataFile);
    if (position != versions.Count())
        return dataFile;
    // The newest version is still the live index, so its tag goes without the number:
    // "index.dat.00042" gives "index.dat", while an older version keeps its full name.
    const qsizetype dot = dataFile.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? dataFile : dataFile.left(dot);
}

qint32 SelectVersion(SyncDatabase& versions, const QString& tag)
{
    const QString wanted = tag.toLower();
    for (qint32 position = 1; position <= versions.Count(); ++position) {
        versions.SelectItem(position);
        if (versions.GetItemValue(kDataFile).toLower() == wanted)
            return position;
    }
    // The newest version's tag has no number and so matches no data file: it ends here, as does an
    // unknown tag. An empty list gives 0.
    versions.SelectItem(versions.Count());
    return versions.Count();
}

QString Summary(qint32 total, qint32 added, qint32 changed, qint32 deleted, qint32 unchanged)
{
    const QString blank = QStringLiteral(" ");
    const QString comma = QStringLiteral(", ");
    return QString::number(total) + blank + StdRes::GetText(Text::Total) + comma + QString::number(added) + blank +
           StdRes::GetText(Text::New) + comma + QString::number(changed) + blank + StdRes::GetText(Text::Changed) +
           comma + QString::number(deleted) + blank + StdRes::GetText(Text::Deleted) + comma +
           QString::number(unchanged) + blank + StdRes::GetText(Text::Unchanged);
}

qint32 SummaryTotal(const QString& comment)
{
    // Relies on Summary putting the total first: a comment starting "120 " gives 120, one without
    // leading digits 0.
    return static_cast<qint32>(leadingValue(StdModul::TextBefore(comment, QStringLiteral(",")).trimmed()));
}

QString NewVersionRecord(const QString& indexUrl, const QString& number, const QString& stamp, const QString& comment)
{
    // Escaping changes none of the values the run writes; it keeps a translated summary holding "|" or
    // "\" from breaking the record.
    return QLatin1String("ID=") + StdModul::NewGuid() + QLatin1String("|Type=version|Text=") +
           StdModul::EscapeText(QLatin1String("Version ") + number) + QLatin1String("|DataFile=") +
           StdModul::EscapeText(IndexName(indexUrl) + QLatin1Char('.') + number) + QLatin1String("|DataDate=") +
           StdModul::EscapeText(stamp) + QLatin1String("|DataComment=") + StdModul::EscapeText(comment);
}

VersionSave SaveVersion(SyncConnection& connection,
                        SyncDatabase& versions,
                        const QString& indexUrl,
                        const QString& number,
                        const ChangeList& changes,
                        const QString& comment)
{
    VersionSave save;
    // With number "00041" the search starts at "00042" and goes on to "00043" if an old index of
    // that number exists. Server-script locations skip the search.
    save.number = NextNumber(number);
    // A number whose old index is on the disk is a set of its own, named by a list that is gone: it is never
    // given again, its index would be written over.
    while (!save.number.isEmpty() && !StdHttp::IsHttpQueryUrl(indexUrl)) {
        const QString oldIndex = OldIndexUrl(indexUrl, save.number);
        connection.GetDocument(oldIndex);
        const QString error = connection.LastError;
        const bool missing = connection.Missing;
        connection.LastError.clear();
        connection.Missing = false;
        // A failed read doesn't show that the number is free, so the save ends here, before
        // anything is written.
        if (!error.isEmpty()) {
            save.numberError = StdModul::FileName(oldIndex) + QStringLiteral(" ließ sich nicht lesen (") + error +
                               QStringLiteral("), so bleibt offen, ob die Nummer frei ist");
            return save;
        }
        if (missing)
            break;
        save.number = NextNumber(save.number);
    }
    if (save.number.isEmpty()) {
        save.oldIndexError =
            StdRes::TranslateLiteral(QStringLiteral("Versionsgeschichte voll: höchstens 99999 Versionen"));
        return save;
    }
    if (!StdHttp::IsHttpQueryUrl(indexUrl)) {
        const QString live = connection.GetDocument(indexUrl);
        if (!connection.LastError.isEmpty()) {
            save.oldIndexError = connection.LastError;
        } else if (connection.Missing) {
            // A missing live index is an error only after a numbered version; with a number of
            // value 0 there may be nothing to keep yet.
            if (leadingValue(number) > 0)
                save.oldIndexError = StdModul::FileName(indexUrl) + QStringLiteral(": fehlt");
        } else {
            // The live index goes under the previous number, not the new one, so this has to run
            // while it still holds the previous version's content.
            connection.SaveDocument(OldIndexUrl(indexUrl, number), live, false);
            save.oldIndexError = connection.LastError;
        }
    }
    // Cleared so that a failed copy, already noted in oldIndexError, isn't reported again as a
    // failure of the change list.
    connection.LastError.clear();
    changes.Save(connection, ChangeListUrl(indexUrl, save.number));
    save.changesError = connection.LastError;
    versions.Add(NewVersionRecord(indexUrl, save.number, StdModul::NowStamp(), comment));
    connection.LastError.clear();
    versions.Save(connection, VersionListUrl(indexUrl), false, QString());
    save.listError = connection.LastError;
    return save;
}

} // namespace SyncVersionHistory

QStringList ChangeList::Ids(const QString& word) const
{
    QStringList ids;
    // The word must match exactly, case included; the IDs keep their order and duplicates.
    for (const Line& line : Lines)
        if (line.word == word)
            ids.append(line.id);
    return ids;
}

ChangeList ChangeList::FromText(const QString& text)
{
    ChangeList list;
    if (text == QLatin1String("-"))
        return list;
    QString rest = text;
    while (!rest.isEmpty()) {
        QString line = StdModul::GetLine(rest);
        if (line.isEmpty())
            continue;
        // The word is cut off the line in place, so what remains, further blanks included, is the
        // ID.
        const QString word = StdModul::GetToken(line, QStringLiteral(" "));
        list.Lines.append({word, line});
    }
    return list;
}

QString ChangeList::ToText() const
{
    // An empty list is written as "-", which FromText reads back as no lines.
    if (Lines.isEmpty())
        return QStringLiteral("-");
    QString text;
    for (const Line& line : Lines)
        text += line.word + QLatin1Char(' ') + line.id + QLatin1String("\r\n");
    return text;
}

ChangeList ChangeList::Load(SyncDocumentTransport& connection, const QString& location)
{
    QString text = connection.GetDocument(location);
    // A save of the list that stopped between its last two renames left the list it replaced under ".backup1":
    // the expiry saves a list before the version it merges into it goes, so that is the one to go on from.
    if (connection.Missing && connection.LastError.isEmpty() && !StdHttp::IsHttpQueryUrl(location)) {
        const QString kept = connection.GetDocument(location + QStringLiteral(".backup1"));
        if (connection.LastError.isEmpty() && !connection.Missing)
            text = kept;
        // Reset even if the backup is missing too: the caller then gets an empty list and no sign
        // that the document was missing.
        connection.Missing = false;
    }
    // A failed read also gives an empty list, so only LastError tells it from a version without
    // changes.
    if (!connection.LastError.isEmpty())
        return ChangeList();
    return FromText(text);
}

void ChangeList::Save(SyncDocumentTransport& connection, const QString& location, bool nohttp) const
{
    connection.SaveDocument(location, ToText(), nohttp);
}
