/*
 * Holds the notes about doubtful files and turns them into one line of text and back. Four escaped
 * fields make a note, with the kinds written as letters, and Read takes apart what Written joins.
 * Look-ups use the lower-case ID as key, while the entry keeps the ID as it was given, so that it
 * is written back in that spelling.
 */
#include "core/FileDoubts.h"

#include "base/StdModulText.h"

#include <QStringList>

#include <algorithm>

namespace {

// Order and Held together (1 + 4) give "oh".
QString kindsText(quint8 kinds)
{
    QString text;
    if (kinds & FileDoubts::Order)
        text += QLatin1Char('o');
    if (kinds & FileDoubts::Disk)
        text += QLatin1Char('d');
    if (kinds & FileDoubts::Held)
        text += QLatin1Char('h');
    return text;
}

// Unknown letters are passed over; if no letter is known the result is 0, which Read replaces.
quint8 kindsOf(const QString& text)
{
    quint8 kinds = 0;
    if (text.contains(QLatin1Char('o')))
        kinds |= FileDoubts::Order;
    if (text.contains(QLatin1Char('d')))
        kinds |= FileDoubts::Disk;
    if (text.contains(QLatin1Char('h')))
        kinds |= FileDoubts::Held;
    return kinds;
}

} // namespace

FileDoubts FileDoubts::Read(const QString& written)
{
    // Every field counts, the empty last one too: a file whose exchange version is "" ends the note with "|".
    QStringList fields;
    // Without this check an empty text would give one empty field.
    if (!written.isEmpty()) {
        QString rest = written;
        for (bool more = true; more;) {
            // Asked before the token is taken off rest, so that one more round follows the last
            // separator: "a|o|x|" gives four fields, the last one empty.
            more = StdModul::FindUnescaped(rest, QStringLiteral("|")) > 0;
            fields << StdModul::UnescapeText(StdModul::GetEscapedToken(rest, QStringLiteral("|")));
        }
    }
    FileDoubts doubts;
    // Fields left over after the last full group of four are ignored.
    for (qsizetype i = 0; i + 3 < fields.size(); i += 4) {
        const quint8 kinds = kindsOf(fields.at(i + 1));
        // A note of a kind this version does not know holds the file as an order doubt: the safer reading.
        doubts.Set(fields.at(i), {kinds ? kinds : quint8(Order), fields.at(i + 2), fields.at(i + 3)});
    }
    return doubts;
}

QString FileDoubts::Written() const
{
    // Sorted, so that an unchanged note is written unchanged.
    QList<const Entry*> entries;
    for (const Entry& entry : m_files)
        entries << &entry;
    std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->id < b->id; });
    QStringList fields;
    for (const Entry* entry : std::as_const(entries)) {
        for (const QString& field :
             {entry->id, kindsText(entry->doubt.kinds), entry->doubt.local, entry->doubt.exchange})
            fields << StdModul::EscapeText(field);
    }
    return fields.join(QLatin1Char('|'));
}

// The pointer leads into the stored notes, so do not keep it across Set, Drop or KeepOnly.
const FileDoubts::Doubt* FileDoubts::Of(const QString& id) const
{
    if (m_files.isEmpty() || id.isEmpty())
        return nullptr;
    const auto it = m_files.constFind(id.toLower());
    return it == m_files.constEnd() ? nullptr : &it->doubt;
}

void FileDoubts::Set(const QString& id, const Doubt& doubt)
{
    // A note without an ID is not stored. The same ID in another case replaces the earlier note
    // along with its spelling.
    if (!id.isEmpty())
        m_files.insert(id.toLower(), {id, doubt});
}

void FileDoubts::Drop(const QString& id)
{
    if (!m_files.isEmpty())
        m_files.remove(id.toLower());
}

void FileDoubts::KeepOnly(const QSet<QString>& ids)
{
    m_files.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
}

bool FileDoubts::HoldsOtherThan(quint8 kinds) const
{
    // With Order and Disk given (3), a Held note leaves 4 & ~3 = 4 and counts, while an Order note
    // leaves 0.
    return std::any_of(
        m_files.cbegin(), m_files.cend(), [kinds](const Entry& entry) { return (entry.doubt.kinds & ~kinds) != 0; });
}
