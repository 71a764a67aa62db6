#include "core/SyncDatabase.h"

#include "base/StdFile.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

namespace {

const QString kId = QStringLiteral("ID");
const QString kText = QStringLiteral("Text");

// Local copies of a document are a help for diagnosis: their failures never stop a load or save, and no run
// waits for the disk to hold them. A copy that holds the document already is left as it is, so that a run that
// changed nothing writes nothing.
void writeLocalCopy(const QString& path, qsizetype size, const TextFile::Pieces& utf8)
{
    if (path.isEmpty())
        return;
    // The copies hold every file name and, of an encrypting folder, the key-test record: owner only.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto holds = [&](qsizetype bytes, const TextFile::Pieces& pieces) {
        if (!TextFile::holdsPieces(path, bytes, pieces))
            return false;
        // A copy an earlier version left readable to others is closed; one that is closed stays untouched.
        if ((QFile::permissions(path) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)) != 0)
            QFile::setPermissions(path, ownerOnly);
        return true;
    };
    // ASCII is written as it stands, without a copy of the whole; other text gets the encoding of the whole.
    if (TextFile::piecesAscii(utf8)) {
        if (holds(size, utf8))
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        TextFile::writePrivateCopyPieces(path, utf8);
        return;
    }
    const QByteArray bytes = TextFile::encodeUtf8(TextFile::joinPieces(size, utf8));
    const TextFile::Pieces whole = [&bytes](const auto& write) { return write(bytes); };
    if (holds(bytes.size(), whole))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    TextFile::writePrivateCopyPieces(path, whole);
}

void writeLocalCopy(const QString& path, const QByteArray& utf8)
{
    writeLocalCopy(path, utf8.size(), [&utf8](const auto& write) { return write(utf8); });
}

} // namespace

QString
SyncDatabase::CreateFileItem(const QString& id, const QString& txt, const QString& file, const QString& dat, qint64 sze)
{
    deselect();
    QString record = QStringLiteral("ID=") + StdModul::EscapeText(id, QString()) + QStringLiteral("|Type=file|Text=") +
                     StdModul::EscapeText(txt, QString());
    if (!file.isEmpty())
        record += QStringLiteral("|DataFile=") + StdModul::EscapeText(file, QString());
    if (!dat.isEmpty()) {
        QString date = dat;
        record += QStringLiteral("|DataDate=") + StdModul::NormalizeDate(date);
    }
    if (sze > 0)
        record += QStringLiteral("|DataSize=") + QString::number(sze);
    return record;
}

QString SyncDatabase::CreateTextItem(
    const QString& id, const QString& typ, const QString& txt, const QString& data, const QString& dat)
{
    deselect();
    QString record = QStringLiteral("ID=") + StdModul::EscapeText(id, QString()) + QStringLiteral("|Type=") + typ +
                     QStringLiteral("|Text=") + StdModul::EscapeText(txt, QString());
    if (!data.isEmpty()) {
        const QString field = typ.isEmpty() ? QString() : typ.left(1).toUpper() + typ.mid(1);
        record += QStringLiteral("|Data") + field + QLatin1Char('=') + StdModul::EscapeText(data, QString());
    }
    if (!dat.isEmpty()) {
        QString date = dat;
        record += QStringLiteral("|DataDate=") + StdModul::NormalizeDate(date);
    }
    return record;
}

void SyncDatabase::Clear()
{
    m_list.clear();
    m_holes = 0;
    m_places.clear();
    m_byId.clear();
    m_byText.clear();
    m_textsPending = true;
    m_setAside.clear();
    LoadedUrl.clear();
    LoadedMissing = false;
    LoadedComplete = false;
    LoadedEmpty = false;
    LoadedStamp.clear();
    // A selection into records that are gone would let a later write reach a record no list holds.
    deselect();
}

void SyncDatabase::Add(const QString& record)
{
    if (record.isEmpty()) {
        SelectItm.reset();
        return;
    }
    addItem(std::make_shared<vuskSync_DataItem>(record), false);
}

void SyncDatabase::addLine(const std::shared_ptr<const QByteArray>& document, qsizetype offset, qsizetype length)
{
    addItem(std::make_shared<vuskSync_DataItem>(document, offset, length), true);
}

void SyncDatabase::addItem(const vuskSync_DataItemPtr& item, bool keepDuplicate)
{
    SelectItm = item;
    const QString id = item->GetItemValue(kId);
    if (id.isEmpty() || m_byId.insert(id, item, true)) {
        append(item);
    } else {
        // A record outside the list still takes its Text, in the order the records came.
        texts();
        if (keepDuplicate)
            m_setAside.append(item);
    }
    if (!m_textsPending) {
        const QString text = item->GetItemValue(kText);
        if (!text.isEmpty())
            m_byText.insert(text, item, true);
    }
}

// While every record added since the load stands in the list in the order it came, with the Text it came with,
// their Texts are taken into the look-up only when it is first needed: a run that finds its records by ID never
// needs it. Whatever would break that order (a delete, a new Text, a sort, a record kept outside the list) makes
// it first.
HashedLookup<vuskSync_DataItemPtr>& SyncDatabase::texts()
{
    if (m_textsPending) {
        m_textsPending = false;
        for (const auto& item : std::as_const(m_list)) {
            const QString text = item ? textOf(item) : QString();
            if (!text.isEmpty())
                m_byText.insert(text, item, true);
        }
    }
    return m_byText;
}

// COMPLETENESS OF A SAVED DOCUMENT
//
// A document cut short (a transfer that broke, a disk that filled up) must never be taken for the whole
// one: every file behind the cut would look deleted. Save therefore frames the records:
//
//     ID={B}|Type=indexbegin|Text={E}      the first line
//     ... the records, each ended by CR LF ...
//     ID={E}|Type=indexend|Text={B}|Sum=c  the last line
//
// c is the CRC-32 of the records' bytes between the two lines, as eight hex digits: a page of a disk that
// went wrong inside a whole document is caught as well as a cut. Older readers take the two lines for
// records of a type they do not know and keep them, and an older writer appends its new records after them.
// So Load judges a document of a file location this way:
//   - a text that does not end in a line break was cut inside a line: damaged;
//   - an empty text is no document the system writes (an empty one is stored as "-"): damaged;
//   - a NUL byte is nothing the system writes (a page of zeros, a file system that lost a block): damaged;
//   - a text whose first ten characters hold no "ID=" is no index (an error page): damaged;
//   - a first line "indexbegin" whose "indexend" line (the ID its Text names) is nowhere: cut short;
//   - a last line "indexend" with a Sum that the records' bytes do not have, or whose first line is not the
//     "indexbegin" line it names: damaged. A Sum stands for the save that wrote the line; where records follow
//     the line, an older writer saved after it, and without a Sum (saved by an earlier version) the marks
//     alone decide: a last line "indexend" that does not name the first line is damaged all the same;
//   - a line that does not read as a record (WHAT READS AS A RECORD): damaged;
//   - without an "indexbegin" first line it was written by an older writer and is taken as it stands;
//   - the mark lines are never records: Load drops them (stale ones in the middle too), Save writes a new
//     pair around the records it holds.
// A server script builds its index itself: there only the first record's shape is judged (its lines are not held
// to the shape of a record), and an index without its "indexend" line loads but is not LoadedComplete.
namespace {

const QString kType = QStringLiteral("Type");
const QString kBegin = QStringLiteral("indexbegin");
const QString kEnd = QStringLiteral("indexend");
const QString kSum = QStringLiteral("Sum");

QString sumText(quint32 crc)
{
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

QString damaged(const QString& location, const QString& reason)
{
    return SyncDatabase::DamagedText(location) + QStringLiteral(" (") + reason + QLatin1Char(')');
}

// WHAT READS AS A RECORD
//
// An index without a Sum (written by an earlier version) shows a turned bit only by its shape, and a record
// whose ID no longer reads would make its file look deleted on every computer. So every line must read as a
// record: it begins with its ID, each entry is a key of letters and digits (no key twice), "=" and a value (a
// backslash escapes the character after it), and the fields of a fixed form (the Type, the numbers, the date, the
// attributes) have it. The two mark lines hold only their own fields. Anything else is damage, never a record without a
// key.
// The test is a template argument: called directly, and inlined, for each of the index's millions of bytes.
template <bool (*fits)(char)>
bool allOf(QByteArrayView value)
{
    return !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return fits(c); });
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isKeyCharacter(char c)
{
    return isLetter(c) || isDigit(c);
}

bool isIdCharacter(char c)
{
    return isKeyCharacter(c) || c == '{' || c == '}' || c == '-' || c == '_' || c == '.';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDateCharacter(char c)
{
    return isDigit(c) || c == '.' || c == '/' || c == ':' || c == ' ' || c == '-';
}

bool isUpperLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

// A key against one of the format's names, inline: the size first, then a few bytes (each record has several keys).
template <std::size_t N>
bool named(QByteArrayView key, const char (&name)[N])
{
    return key.size() == qsizetype(N - 1) && std::memcmp(key.data(), name, N - 1) == 0;
}

bool fieldFits(QByteArrayView key, QByteArrayView raw, bool mark)
{
    if (named(key, "ID") || (mark && named(key, "Text")))
        return allOf<isIdCharacter>(raw);
    if (named(key, "Type"))
        return allOf<isLetter>(raw);
    if (mark)
        return named(key, "Sum") && raw.size() == 8 && allOf<isHexDigit>(raw);
    if (named(key, "DataSize") || named(key, "Uploads") || named(key, "Views"))
        return allOf<isDigit>(raw);
    if (named(key, "DataCRC"))
        return allOf<isDigit>(raw.startsWith('-') ? raw.sliced(1) : raw);
    if (named(key, "DataDate"))
        return allOf<isDateCharacter>(raw.endsWith("UTC") ? raw.chopped(3) : raw);
    if (named(key, "DataAttributes"))
        return allOf<isUpperLetter>(raw);
    return true;
}

bool readsAsRecord(QByteArrayView line)
{
    if (!line.startsWith("ID="))
        return false;
    struct Entry
    {
        QByteArrayView key;
        QByteArrayView raw;
    };
    QVarLengthArray<Entry, 16> entries;
    bool mark = false;
    for (qsizetype at = 0;;) {
        const qsizetype equals = line.indexOf('=', at);
        if (equals < 0)
            return false;
        const QByteArrayView key = line.sliced(at, equals - at);
        if (!allOf<isKeyCharacter>(key))
            return false;
        qsizetype end = equals + 1;
        while (end < line.size() && line.at(end) != '|') {
            if (line.at(end) != '\\') {
                ++end;
                continue;
            }
            // Any character after a backslash stands for itself, as UnescapeText reads it: hand-made records
            // with Windows paths hold single backslashes.
            end += 2;
        }
        end = qMin(end, line.size());
        const QByteArrayView raw = line.sliced(equals + 1, end - equals - 1);
        mark = mark || (key == "Type" && (raw == "indexbegin" || raw == "indexend"));
        // A key twice is two records run together: the second one's would be lost.
        if (std::any_of(entries.cbegin(), entries.cend(), [key](const Entry& entry) { return entry.key == key; }))
            return false;
        entries.append({key, raw});
        if (end == line.size())
            break;
        at = end + 1;
    }
    if (entries.front().raw.isEmpty())
        return false;
    return std::all_of(
        entries.cbegin(), entries.cend(), [mark](const Entry& entry) { return fieldFits(entry.key, entry.raw, mark); });
}

} // namespace

QString SyncDatabase::Stamp(QByteArrayView document)
{
    static constexpr char kBeginMark[] = "|Type=indexbegin|";
    const qsizetype lineEnd = document.indexOf('\n');
    const QByteArrayView first = document.first(lineEnd < 0 ? document.size() : lineEnd);
    if (first.startsWith("ID=") && first.contains(kBeginMark))
        return QString::fromUtf8(first.sliced(3, first.indexOf('|') - 3));
    return QString::fromLatin1(QCryptographicHash::hash(document, QCryptographicHash::Sha1).toHex());
}

QString SyncDatabase::DamagedText(const QString& location)
{
    return StdModul::FileName(location) + QStringLiteral(": Index beschädigt");
}

void SyncDatabase::Load(SyncDocumentTransport& connection, const QString& location, const QString& LogFile)
{
    Clear();
    connection.LastError.clear();
    connection.Missing = false;
    const auto document = std::make_shared<const QByteArray>(connection.GetDocumentUtf8(location));
    LoadedMissing = connection.Missing && connection.LastError.isEmpty();
    if (!connection.LastError.isEmpty()) {
        // No copy of an earlier load may pass for this one.
        if (!LogFile.isEmpty())
            QFile::remove(LogFile);
        return;
    }
    const QByteArray& text = *document;
    writeLocalCopy(LogFile, text == "-" ? QByteArray() : text);
    LoadedStamp = LoadedMissing ? QString() : Stamp(text);

    const bool script = StdHttp::IsHttpQueryUrl(location);
    if (text == "-" || (text.isEmpty() && (LoadedMissing || script))) {
        LoadedUrl = location;
        return;
    }
    if (text.isEmpty()) {
        LoadedEmpty = true;
        connection.LastError = damaged(location, QStringLiteral("leer"));
        return;
    }
    if (!script && !text.endsWith('\n')) {
        connection.LastError = damaged(location, QStringLiteral("abgeschnitten"));
        return;
    }
    if (text.contains('\0')) {
        connection.LastError = damaged(location, QStringLiteral("Nullbytes"));
        return;
    }
    QString error;
    if (!loadLines(document, location, error)) {
        Clear();
        connection.LastError = error;
        return;
    }
    IsDirty = false;
    LoadedUrl = location;
}

// The records of a document's lines; false with the error when the document is damaged.
bool SyncDatabase::loadLines(const std::shared_ptr<const QByteArray>& document, const QString& location, QString& error)
{
    // One pass over the bytes: lines end at LF, one CR before it is dropped, empty lines add nothing.
    const QByteArrayView all(*document);
    QList<std::pair<qsizetype, qsizetype>> lines; // offset, length
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        qsizetype lineEnd = end;
        if (lineEnd > start && all.at(lineEnd - 1) == '\r')
            --lineEnd;
        if (lineEnd > start)
            lines.append({start, lineEnd - start});
        start = end + 1;
    }
    // A web server may answer with an error page instead of the index. The first ten characters lie within
    // the first 40 bytes, and 44 bytes show whether there are more than ten.
    const QString head = QString::fromUtf8(all.first(qMin<qsizetype>(all.size(), 44)));
    if (lines.isEmpty() || (head.size() > 10 && !QStringView(head).left(10).contains(QLatin1String("ID=")))) {
        error = damaged(location, QStringLiteral("keine Datensätze"));
        return false;
    }
    const auto lineText = [&all](const std::pair<qsizetype, qsizetype>& line) {
        return QString::fromUtf8(all.sliced(line.first, line.second));
    };
    const auto isMark = [&all](const std::pair<qsizetype, qsizetype>& line) {
        static constexpr char kMark[] = "|Type=index";
        return memmem(all.data() + line.first, size_t(line.second), kMark, sizeof kMark - 1) != nullptr;
    };
    QString beginId;
    QString endId;
    if (isMark(lines.constFirst())) {
        const QString first = lineText(lines.constFirst());
        if (StdModul::GetPropertyValue(first, kType) == kBegin) {
            beginId = StdModul::GetPropertyValue(first, kId);
            endId = StdModul::GetPropertyValue(first, kText);
        }
    }
    // A last line "indexend" was written together with the first line it names and, where it has a sum, the
    // records between.
    if (isMark(lines.constLast()) && lines.size() > 1) {
        const QString last = lineText(lines.constLast());
        const QString sum = StdModul::GetPropertyValue(last, kSum);
        if (StdModul::GetPropertyValue(last, kType) == kEnd) {
            const qsizetype from = all.indexOf('\n', lines.constFirst().first) + 1;
            const bool paired = !endId.isEmpty() && StdModul::GetPropertyValue(last, kId) == endId &&
                                StdModul::GetPropertyValue(last, kText) == beginId;
            if (!sum.isEmpty() &&
                (!paired || sum.compare(sumText(StdFile::Crc32(all.sliced(from, lines.constLast().first - from))),
                                        Qt::CaseInsensitive) != 0)) {
                error = damaged(location, QStringLiteral("Prüfsumme falsch"));
                return false;
            }
            if (!paired) {
                error = damaged(location, QStringLiteral("Schlusszeile falsch"));
                return false;
            }
        }
    }
    // A server script builds its answer itself, and one that broke off may carry its language's error text.
    const bool script = StdHttp::IsHttpQueryUrl(location);
    bool ended = false;
    m_list.reserve(lines.size());
    qsizetype count = 0;
    for (const auto& line : std::as_const(lines)) {
        if (++count % 1024 == 0 && m_yield)
            m_yield();
        if (!script && !readsAsRecord(all.sliced(line.first, line.second))) {
            error = damaged(location, QStringLiteral("Zeile %1 unlesbar").arg(all.first(line.first).count('\n') + 1));
            return false;
        }
        if (isMark(line)) {
            const QString record = lineText(line);
            const QString type = StdModul::GetPropertyValue(record, kType);
            if (type == kBegin || type == kEnd) {
                ended = ended || (type == kEnd && !endId.isEmpty() && StdModul::GetPropertyValue(record, kId) == endId);
                continue;
            }
        }
        addLine(document, line.first, line.second);
    }
    // A server script's answer that broke off (a limit of the script's language after the answer began) is
    // taken as it stands but never counts as whole (the run judges it).
    if (!endId.isEmpty() && !ended && !script) {
        error = damaged(location, QStringLiteral("abgeschnitten"));
        return false;
    }
    LoadedComplete = ended;
    return true;
}

namespace {

// Characters (UTF-16 code units) of valid UTF-8 bytes: one per byte that starts a character, two for one
// outside the basic plane.
qsizetype utf16Length(QByteArrayView utf8)
{
    const auto units = [](QByteArrayView bytes) {
        qsizetype length = 0;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) != 0x80)
                ++length;
            if (byte >= 0xF0)
                ++length;
        }
        return length;
    };
    // Eight bytes at a time where they are ASCII, as most of an index is.
    qsizetype length = 0;
    qsizetype i = 0;
    for (; i + 8 <= utf8.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, utf8.data() + i, sizeof word);
        length += (word & 0x8080808080808080ULL) == 0 ? 8 : units(utf8.sliced(i, 8));
    }
    return length + units(utf8.sliced(i));
}

} // namespace

qint32
SyncDatabase::Save(SyncDocumentTransport& connection, const QString& location, bool nohttp, const QString& LogFile)
{
    const QByteArray crlf("\r\n");
    const QString beginId = StdModul::NewGuid();
    const QString endId = StdModul::NewGuid();
    const QByteArray begin =
        (QStringLiteral("ID=") + beginId + QStringLiteral("|Type=") + kBegin + QStringLiteral("|Text=") + endId)
            .toUtf8() +
        crlf;
    closeHoles();
    const QList<vuskSync_DataItemPtr>* const records[] = {&m_list, &m_setAside};
    // Bytes, characters and the sum of the records.
    qsizetype size = 0;
    qsizetype length = 0;
    quint32 crc = 0;
    for (const auto* list : records) {
        for (const auto& item : *list) {
            size += item->utf8().size() + 2;
            length += utf16Length(item->utf8()) + 2;
            crc = StdFile::Crc32(crlf, StdFile::Crc32(item->utf8(), crc));
        }
    }
    const QByteArray end = (QStringLiteral("ID=") + endId + QStringLiteral("|Type=") + kEnd + QStringLiteral("|Text=") +
                            beginId + QLatin1Char('|') + kSum + QLatin1Char('=') + sumText(crc))
                               .toUtf8() +
                           crlf;
    // begin and end are ASCII.
    size += begin.size() + end.size();
    length += begin.size() + end.size();

    // The document goes out record by record: an index of many files is never held a second time whole.
    const TextFile::Pieces document = [&](const std::function<bool(QByteArrayView)>& write) {
        if (!write(begin))
            return false;
        for (const auto* list : records) {
            for (const auto& item : *list) {
                if (!write(item->utf8()) || !write(crlf))
                    return false;
            }
        }
        return write(end);
    };
    writeLocalCopy(LogFile, size, document);
    connection.SaveDocumentPieces(location, size, document, nohttp);
    IsDirty = false;
    return static_cast<qint32>(length);
}

bool SyncDatabase::SaveFile(const QString& path) const
{
    closeHoles();
    qsizetype length = 0;
    for (const auto& item : std::as_const(m_list))
        length += item->utf8().size() + 2;
    QByteArray document;
    document.reserve(length);
    for (const auto& item : std::as_const(m_list))
        document.append(item->utf8()).append("\r\n");
    return TextFile::writeBytes(path, TextFile::encodeUtf8(document));
}

void SyncDatabase::Sort(const QString& key)
{
    texts();
    closeHoles();
    m_places.clear();
    QList<std::pair<QString, vuskSync_DataItemPtr>> keyed;
    keyed.reserve(m_list.size());
    for (const auto& item : std::as_const(m_list))
        keyed.append({item->GetItemValue(key), item});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < keyed.size(); ++i)
        m_list[i] = keyed[i].second;
    if (m_position > 0 && SelectItm) {
        const qsizetype index = indexOf(SelectItm);
        m_position = index < 0 ? 0 : static_cast<qint32>(index + 1);
    }
}

void SyncDatabase::EnumInit()
{
    deselect();
}

bool SyncDatabase::EnumNext()
{
    if (m_position < Count() + 1)
        ++m_position;
    SelectItm = ItemAt(m_position);
    return m_position <= Count();
}

QString SyncDatabase::EnumItem() const
{
    return SelectItm ? SelectItm->Data() : QString();
}

bool SyncDatabase::EnumEOF() const
{
    return m_position == Count();
}

QString SyncDatabase::EnumValue(const QString& key) const
{
    return GetItemValue(key);
}

QString SyncDatabase::NewID()
{
    deselect();
    return StdModul::NewGuid();
}

QString SyncDatabase::FindItemID(const QString& id)
{
    const auto item = SelectItemID(id);
    return item ? item->Data() : QString();
}

QString SyncDatabase::FindItemText(const QString& txt)
{
    const auto item = SelectItemText(txt);
    return item ? item->Data() : QString();
}

vuskSync_DataItemPtr SyncDatabase::SelectItemID(const QString& id)
{
    deselect();
    SelectItm = m_byId.find(id);
    if (SelectItm)
        m_position = -1;
    return SelectItm;
}

vuskSync_DataItemPtr SyncDatabase::SelectItemText(const QString& txt)
{
    deselect();
    SelectItm = texts().find(txt);
    if (SelectItm)
        m_position = -1;
    return SelectItm;
}

QString SyncDatabase::FindItem(const QString& key, const QString& value)
{
    deselect();
    closeHoles();
    // The format's keys are short ASCII names: each record's value is then compared as it is written, and made
    // into a text only where it holds an escape or other characters.
    QByteArray latin1Key;
    if (QtPrivate::isAscii(QStringView(key)) && !key.contains(u'='))
        latin1Key = key.toLatin1();
    const bool asciiValue = QtPrivate::isAscii(QStringView(value));
    const auto matches = [&](const vuskSync_DataItem& record) {
        if (latin1Key.isNull())
            return LowerText::equal(record.GetItemValue(key), value);
        QByteArrayView raw;
        record.GetRawValues({{QLatin1StringView(latin1Key), &raw}});
        if (!asciiValue || raw.contains('\\') || !QtPrivate::isAscii(QLatin1StringView(raw.data(), raw.size())))
            return LowerText::equal(vuskSync_DataItem::RawValue(raw), value);
        if (raw.size() != value.size())
            return false;
        for (qsizetype c = 0; c < raw.size(); ++c) {
            if (LowerText::asciiLower(char16_t(raw[c])) != LowerText::asciiLower(value.at(c).unicode()))
                return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        if (matches(*m_list.at(i))) {
            SelectItm = m_list.at(i);
            m_position = static_cast<qint32>(i + 1);
            return SelectItm->Data();
        }
    }
    return QString();
}

void SyncDatabase::SelectItem(qint32 position)
{
    m_position = position;
    SelectItm = ItemAt(position);
}

QString SyncDatabase::GetItemValue(const QString& key) const
{
    return SelectItm ? SelectItm->GetItemValue(key) : QString();
}

void SyncDatabase::DeleteItem()
{
    // A deleted record stays found by its Text.
    texts();
    if (m_position == -1) {
        if (SelectItm) {
            const qsizetype index = indexOf(SelectItm);
            if (index >= 0) {
                unkeyItem(SelectItm);
                m_places.remove(SelectItm.get());
                m_list[index].reset();
                ++m_holes;
                IsDirty = true;
            } else if (m_setAside.removeOne(SelectItm)) {
                IsDirty = true;
            }
        }
        deselect();
    } else if (m_position > 0 && m_position <= Count()) {
        closeHoles();
        removeAt(m_position - 1);
        SelectItm = ItemAt(m_position);
        IsDirty = true;
    }
}

void SyncDatabase::SetItemValue(const QString& key, const QString& value)
{
    IsDirty = true;
    if (!SelectItm) {
        auto item = std::make_shared<vuskSync_DataItem>();
        item->SetItemValue(key, value);
        SelectItm = item;
        append(item);
        if (key == kId)
            keyItem(item, value);
        else if (key == kText)
            registerText(item, value);
        return;
    }
    if (key == kId) {
        if (value != SelectItm->GetItemValue(kId))
            changeId(value);
        return;
    }
    if (key == kText) {
        const QString old = SelectItm->GetItemValue(kText);
        if (value == old)
            return;
        texts();
        // Found under its old Text still, as every Text since the load.
        if (!old.isEmpty() && !LowerText::equal(old, value))
            m_byText.keepWhole(old, SelectItm);
        SelectItm->SetItemValue(key, value);
        registerText(SelectItm, value);
        return;
    }
    SelectItm->SetItemValue(key, value);
}

// The selected record gets another ID and keeps its place in the list; the ID look-up follows it.
void SyncDatabase::changeId(const QString& value)
{
    closeHoles();
    const qsizetype index = indexOf(SelectItm);
    if (m_position == -1)
        m_position = index < 0 ? 0 : static_cast<qint32>(index + 1);
    // Unkeyed under the ID it holds until now.
    if (index >= 0)
        unkeyItem(SelectItm);
    SelectItm->SetItemValue(kId, value);
    if (index < 0)
        return;
    keyItem(SelectItm, value);
}

void SyncDatabase::Log(qint16 level) const
{
    closeHoles();
    for (const auto& item : std::as_const(m_list))
        StdLog::WriteLog(item->Data(), level, StdLog::LogKind::Plain);
}

void SyncDatabase::ForEachRecord(const std::function<void(const vuskSync_DataItem&)>& visit) const
{
    closeHoles();
    for (const vuskSync_DataItemPtr& item : m_list)
        visit(*item);
}

void SyncDatabase::ForEachHeldRecord(const std::function<void(const vuskSync_DataItemPtr&)>& visit) const
{
    closeHoles();
    for (const vuskSync_DataItemPtr& item : m_list)
        visit(item);
}

vuskSync_DataItemPtr SyncDatabase::ItemAt(qint32 position) const
{
    if (position < 1 || position > Count())
        return nullptr;
    closeHoles();
    return m_list.at(position - 1);
}

void SyncDatabase::deselect()
{
    SelectItm.reset();
    m_position = 0;
}

void SyncDatabase::registerText(const vuskSync_DataItemPtr& item, const QString& text)
{
    // The first record registered under a Text keeps it.
    if (text.isEmpty())
        return;
    texts().insert(text, item);
}

// Keys a record of the list under its ID. An ID that another record of the list holds already stays
// with that record; this one then stays in the list without a key, so that nothing is lost.
bool SyncDatabase::keyItem(const vuskSync_DataItemPtr& item, const QString& id)
{
    if (id.isEmpty())
        return false;
    return m_byId.insert(id, item);
}

void SyncDatabase::unkeyItem(const vuskSync_DataItemPtr& item)
{
    const QString id = item->GetItemValue(kId);
    if (!id.isEmpty())
        m_byId.remove(id, item);
}

QString SyncDatabase::idOf(const vuskSync_DataItemPtr& item)
{
    return item->GetItemValue(kId);
}

QString SyncDatabase::textOf(const vuskSync_DataItemPtr& item)
{
    return item->GetItemValue(kText);
}

void SyncDatabase::append(const vuskSync_DataItemPtr& item)
{
    if (!m_places.isEmpty())
        m_places.insert(item.get(), m_list.size());
    m_list.append(item);
}

// The record's index in m_list (empty places counted), -1 when the list does not hold it.
qsizetype SyncDatabase::indexOf(const vuskSync_DataItemPtr& item) const
{
    if (!item)
        return -1;
    if (m_places.isEmpty()) {
        m_places.reserve(m_list.size());
        for (qsizetype i = 0; i < m_list.size(); ++i) {
            if (m_list.at(i))
                m_places.insert(m_list.at(i).get(), i);
        }
    }
    return m_places.value(item.get(), -1);
}

void SyncDatabase::removeAt(qsizetype index)
{
    unkeyItem(m_list.at(index));
    m_list.removeAt(index);
    m_places.clear();
}

void SyncDatabase::closeHoles() const
{
    if (m_holes == 0)
        return;
    m_list.removeIf([](const vuskSync_DataItemPtr& item) { return !item; });
    m_holes = 0;
    m_places.clear();
}
