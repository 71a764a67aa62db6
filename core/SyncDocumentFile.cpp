// The configuration file of a SyncDocument: reading, writing, the reset, the summary and the companions.

#include "core/SyncDocument.h"

#include "base/DeferredSync.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdTime.h"
#include "base/TextFile.h"
#include "core/CommandAllowances.h"
#include "core/FileDoubts.h"
#include "core/HashedLookup.h"
#include "core/PathNames.h"
#include "core/SyncIndexMark.h"
#include "core/UserPlaces.h"
#include "core/vuskSyncModuleStatus.h"
#include "platform/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// The version this program writes; files below kNewFormVersion use the old form.
const QString kProgramVersion = QStringLiteral("3.0.4");
const QString kNewFormVersion = QStringLiteral("2.0.33");
// Depths 0 to 254 keep their parents.
constexpr int kMaxDepth = 254;

// The item keys, each held once: every item of a file shares its key's text.
const QString* itemKeyOf(QStringView key)
{
    static const std::array<QString, 6> keys{QStringLiteral("Path"),
                                             QStringLiteral("File"),
                                             QStringLiteral("FileExclude"),
                                             QStringLiteral("PathExclude"),
                                             QStringLiteral("Project"),
                                             QStringLiteral("Url")};
    for (const QString& known : keys) {
        if (key == known)
            return &known;
    }
    return nullptr;
}

// The data-file names of a configuration that names none, by its flag words.
QString defaultFilePattern(const QString& flags)
{
    const QString words = QLatin1Char(' ') + flags + QLatin1Char(' ');
    if (words.contains(QLatin1String(" versionpath ")))
        return QStringLiteral("[VERSION]/[ID][EXT]");
    if (words.contains(QLatin1String(" path ")))
        return QStringLiteral("[SUBPATH][FILE][EXT]");
    if (words.contains(QLatin1String(" file ")))
        return QStringLiteral("[FILE][EXT]");
    return QStringLiteral("[ID][EXT]");
}

bool isHeaderKey(const QString& key)
{
    static const QSet<QString> keys{QStringLiteral("Name"),
                                    QStringLiteral("Type"),
                                    QStringLiteral("SyncFolder"),
                                    QStringLiteral("Flag"),
                                    QStringLiteral("Flags"),
                                    QStringLiteral("Include"),
                                    QStringLiteral("Exclude"),
                                    QStringLiteral("BackupPath"),
                                    QStringLiteral("BackupRetention"),
                                    QStringLiteral("BackupCycles"),
                                    QStringLiteral("Source"),
                                    QStringLiteral("Reconnect"),
                                    QStringLiteral("PPPConnect"),
                                    QStringLiteral("Schedule"),
                                    QStringLiteral("ScriptPre"),
                                    QStringLiteral("ScriptPost"),
                                    QStringLiteral("DeleteFolder"),
                                    QStringLiteral("FilePattern"),
                                    QStringLiteral("EncryptExtension"),
                                    QStringLiteral("Key"),
                                    QStringLiteral("SendMail"),
                                    QStringLiteral("IndexSeenToken"),
                                    QStringLiteral("Log"),
                                    QStringLiteral("IndexSeen"),
                                    QStringLiteral("IndexDeleted"),
                                    QStringLiteral("StatesOf"),
                                    QStringLiteral("Mounts"),
                                    QStringLiteral("FolderDisks"),
                                    QStringLiteral("FilesInDoubt"),
                                    QStringLiteral("IndexSeenSince"),
                                    QStringLiteral("Version")};
    return keys.contains(key) || key.startsWith(QLatin1String("Dir[")) || key.startsWith(QLatin1Char('$'));
}

// True when version a.b.c is lower than b.
bool versionLower(const QString& version, const QString& than)
{
    const QStringList a = version.split(QLatin1Char('.'));
    const QStringList b = than.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        const double x = i < a.size() ? StdModul::LeadingNumber(a.at(i)) : 0.0;
        const double y = i < b.size() ? StdModul::LeadingNumber(b.at(i)) : 0.0;
        if (x != y)
            return x < y;
    }
    return false;
}

// Whether an item's ID field is what this version writes for an ID with a comma or a backslash: that ID, on
// one line, escaped as a name is.
bool writtenEscaped(QStringView field)
{
    const QString id = StdModul::UnescapeText(field.toString());
    return (id.contains(u',') || id.contains(u'\\')) && !id.contains(u'\r') && !id.contains(u'\n') &&
           StdModul::EscapeText(id, QStringLiteral(",")) == field;
}

// A version as the writer puts it after an ID: a UtcStamp, alone or before "|" and the size.
bool writtenVersion(QStringView text)
{
    const qsizetype bar = text.indexOf(u'|');
    return (bar < 0 ? text : text.first(bar)).endsWith(u"UTC") && !text.contains(u',');
}

// Include/Exclude values of files before the rule editor: conditions joined by "|", one rule each.
QString convertOldRules(const QString& value)
{
    if (value.isEmpty() || value.contains(QLatin1String("\\n")))
        return value;
    QString out;
    for (QString condition : value.split(QLatin1Char('|'))) {
        if (condition.startsWith(QLatin1String("date")))
            condition = QStringLiteral("age") + condition.mid(4);
        else if (condition.startsWith(QLatin1String("attr ")))
            condition = QStringLiteral("attr +") + condition.mid(5);
        else if (condition.startsWith(QLatin1Char('*')))
            condition = QStringLiteral("file ") + condition;
        out += StdModul::EscapeText(condition) + QStringLiteral("\\n");
    }
    return out;
}

// A plain header value stays on its own line: a line break in it would start a line of its own choosing.
QString oneLine(const QString& value)
{
    if (!value.contains(u'\r') && !value.contains(u'\n'))
        return value;
    QString line = value;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// Where the password of a mail setting "[scheme://][user:password@]host[:port]/sender/recipients" lies:
// start and length in the text; length -1 when the setting holds no password.
struct Span
{
    qsizetype start = 0;
    qsizetype length = -1;
};

Span mailPassword(const QString& setting)
{
    const qsizetype scheme = setting.indexOf(QLatin1String("://"));
    const qsizetype serverStart = scheme < 0 ? 0 : scheme + 3;
    qsizetype serverEnd = setting.indexOf(QLatin1Char('/'), serverStart);
    if (serverEnd < 0)
        serverEnd = setting.size();
    // The host holds no "@": the last one ends the credentials, so a user name may be a mail address.
    const qsizetype at = setting.lastIndexOf(QLatin1Char('@'), serverEnd - 1);
    if (at < serverStart)
        return {};
    const qsizetype colon = setting.indexOf(QLatin1Char(':'), serverStart);
    if (colon < 0 || colon > at)
        return {};
    return {colon + 1, at - colon - 1};
}

QString scrambleMailPassword(const QString& setting)
{
    const Span pw = mailPassword(setting);
    if (pw.length <= 0)
        return setting;
    QString out = setting;
    out.replace(pw.start, pw.length, StdHttp::ScramblePassword(setting.mid(pw.start, pw.length)));
    return out;
}

QString unscrambleMailPassword(const QString& setting)
{
    const Span pw = mailPassword(setting);
    if (pw.length <= 0 || !QStringView(setting).mid(pw.start, pw.length).startsWith(QLatin1String("%A")))
        return setting;
    QString out = setting;
    out.replace(pw.start, pw.length, StdHttp::UnscramblePassword(setting.mid(pw.start, pw.length)));
    return out;
}

// The date part of an item version as a UtcStamp; a version that has one already, or whose date names no
// time, stays as it is.
QString versionForFile(const QString& version)
{
    if (version.contains(QLatin1String("UTC")))
        return version;
    const qsizetype bar = version.indexOf(QLatin1Char('|'));
    const QString date = bar < 0 ? version : version.left(bar);
    const QString rest = bar < 0 ? QString() : version.mid(bar + 1);
    QString utc = StdTime::LocalTextToUtc(date);
    if (utc.isEmpty())
        utc = date;
    return rest.isEmpty() ? utc : utc + QLatin1Char('|') + rest;
}

// Item lines written as ASCII bytes, as long as every piece is ASCII.
struct AsciiOut
{
    QByteArray bytes;
    bool ascii = true;
};

void put(QString& out, QStringView piece)
{
    out += piece;
}

void put(AsciiOut& out, QStringView piece)
{
    if (!out.ascii)
        return;
    const qsizetype at = out.bytes.size();
    out.bytes.resize(at + piece.size());
    char* bytes = out.bytes.data() + at;
    // Checked while copied: a character beyond ASCII drops these bytes (the caller writes the text the other way).
    char16_t seen = 0;
    for (const QChar c : piece) {
        seen |= c.unicode();
        *bytes++ = char(c.unicode());
    }
    if (seen >= 0x80)
        out.ascii = false;
}

// A piece of one line: line breaks become blanks, as oneLine makes them. A text read out of its packed form
// (into the buffer) holds none.
template <typename Out>
void putOneLine(Out& out, QStringView piece, const PackedText::Buffer& buffer)
{
    if (piece.utf16() != buffer && (piece.contains(u'\r') || piece.contains(u'\n')))
        put(out, oneLine(piece.toString()));
    else
        put(out, piece);
}

// Appends an item's line, written straight into the output: a configuration holds one line per file.
template <typename Out>
void appendItemLine(Out& out, const vuskSync_Item& item, qint16 indent, bool withoutState)
{
    static constexpr char16_t blanks[] = u"                                ";
    constexpr qint16 kBlanks = sizeof(blanks) / sizeof(blanks[0]) - 1;
    for (; indent > 0; indent -= kBlanks)
        put(out, QStringView(blanks, qMin(indent, kBlanks)));
    put(out, item.Key);
    put(out, u"=");
    const QString& name = item.ParameterFilename();
    const bool plainName = std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == u'\\' || c == u'|' || c == u'\r' || c == u'\n' || c == u',';
    });
    put(out, plainName ? name : StdModul::EscapeText(name, QStringLiteral(",")));
    if (item.Key == QLatin1String("Path")) {
        if (item.flags == SyncItemFlag::Scan)
            put(out, u", scan");
    } else {
        // Read in place: a configuration holds one ID and one version per file.
        PackedText::Buffer idBuffer;
        PackedText::Buffer versionBuffer;
        const QStringView id = item.ParameterID(idBuffer);
        const QStringView version = withoutState ? QStringView() : item.ParameterVersion(versionBuffer);
        if (!id.isEmpty()) {
            put(out, u", ");
            // An ID with a comma or a backslash is escaped, as a name is: the comma would end it early.
            if (id.contains(u',') || id.contains(u'\\'))
                put(out, StdModul::EscapeText(oneLine(id.toString()), QStringLiteral(",")));
            else
                putOneLine(out, id, idBuffer);
        } else if (!version.isEmpty()) {
            put(out, u", ");
        }
        if (!version.isEmpty()) {
            put(out, u", ");
            if (version.contains(u"UTC"))
                putOneLine(out, version, versionBuffer);
            else
                put(out, versionForFile(oneLine(version.toString())));
        }
    }
    put(out, kCrLf);
}

// Depth-first. An item removed by a run ("-") goes with everything below it. An item taken over from the
// index is not written, unless an item below it is: then its line keeps that item in its place.
template <typename Out>
void appendItemLines(Out& out, const vuskSync_ItemPtr& root, const QSet<const vuskSync_Item*>& withoutState = {})
{
    const auto write = [&out, &withoutState](const vuskSync_Item& item) {
        const qint16 indent = item.Indent();
        if (indent == 0)
            put(out, kCrLf);
        appendItemLine(out, item, indent, !withoutState.isEmpty() && withoutState.contains(&item));
    };
    // The items from the top-level item down to the one the walk stands on, each with whether its line is
    // written: the only items whose lines an item may need before its own.
    std::vector<std::pair<const vuskSync_Item*, bool>> path;
    vuskSync_ItemPtr item = root ? root->FirstChild() : nullptr;
    while (item) {
        const vuskSync_ItemPtr parent = item->Parent();
        while (!path.empty() && path.back().first != parent.get())
            path.pop_back();
        const bool removed = item->Key == QLatin1String("-");
        const bool own = !removed && item->flags != SyncItemFlag::New;
        if (own) {
            for (auto& [ancestor, written] : path) {
                if (!written)
                    write(*ancestor);
                written = true;
            }
            write(*item);
        }
        path.emplace_back(item.get(), own);
        if (!removed && item->FirstChild()) {
            item = item->FirstChild();
            continue;
        }
        while (item && item->Parent() && !item->NextSibling())
            item = item->Parent();
        item = item && item->Parent() ? item->NextSibling() : nullptr;
    }
}

// One item line as read: a line that repeats the one before it is read once.
struct ItemLine
{
    qsizetype depth = -1;
    QString key;
    QString file;
    QString id;
    QString version;
    bool operator==(const ItemLine&) const = default;
};

void header(QString& out, const char* key, const QString& value)
{
    out += QLatin1String(key) + QLatin1Char('=') + value + kCrLf;
}

} // namespace

void SyncDocument::Clear()
{
    typ.clear();
    SyncFolder.clear();
    Include.clear();
    Exclude.clear();
    flags.clear();
    Name.clear();
    BackupPath.clear();
    BackupRetention.clear();
    BackupCycles = 0;
    Source.clear();
    Reconnect = QStringLiteral("3/1000");
    Schedule.clear();
    PPPConnect.clear();
    readonly = false;
    ScriptPre.clear();
    ScriptPost.clear();
    CommandsGiven.clear();
    DeleteFolder.clear();
    FilePattern.clear();
    EncryptExtension = QStringLiteral("$");
    SavedKey.clear();
    SendMail.clear();
    LogPath.clear();
    IndexSeen.clear();
    IndexSeenBefore.clear();
    StatesOf.clear();
    Mounts.clear();
    FolderDisks.clear();
    FilesInDoubt.clear();
    LastError.clear();
    m_filename.clear();
    m_fileLines = {};
    ClearItems();
    ClearDir();
}

void SyncDocument::Copy(const SyncDocument& source)
{
    SyncFolder = source.SyncFolder;
    Source = source.Source;
    flags = source.flags;
    typ = source.typ;
    Name = source.Name;
    Exclude = source.Exclude;
    Include = source.Include;
    BackupPath = source.BackupPath;
    BackupRetention = source.BackupRetention;
    BackupCycles = source.BackupCycles;
    Reconnect = source.Reconnect;
    PPPConnect = source.PPPConnect;
    ScriptPre = source.ScriptPre;
    ScriptPost = source.ScriptPost;
    CommandsGiven = source.CommandsGiven;
    DeleteFolder = source.DeleteFolder;
    FilePattern = source.FilePattern;
    EncryptExtension = source.EncryptExtension;
    SavedKey = source.SavedKey;
    SendMail = source.SendMail;
    LogPath = source.LogPath;
}

// What reading one configuration file carries from line to line.
struct SyncDocument::LoadState
{
    std::array<vuskSync_ItemPtr, kMaxDepth + 2> parents{};
    // Files below version 2.0.33 indent by three blanks and write no escapes.
    bool oldForm = true;
    ItemLine previous;
    // The IDs read so far, compared ignoring case.
    QHash<size_t, QString> seenIds;
    QSet<QString> seenIdClashes; // lower case, of IDs whose hash another ID holds

    // False when the ID was read before.
    bool firstSeen(const QString& id)
    {
        const size_t hash = LowerText::hash(id);
        const auto it = seenIds.constFind(hash);
        if (it != seenIds.constEnd() && LowerText::equal(*it, id))
            return false;
        if (!seenIdClashes.isEmpty() && seenIdClashes.contains(id.toLower()))
            return false;
        if (it == seenIds.constEnd())
            seenIds.insert(hash, id);
        else
            seenIdClashes.insert(id.toLower());
        return true;
    }
    qsizetype lineNo = 0;
    // "IndexSeenToken=", joined to IndexSeen once the whole file is read, and "IndexSeenSince=", this version's
    // own IndexSeen while files wait.
    QString seenWithToken;
    QString seenSince;
    int lastItemDepth = -1;
    QStringList warnings;

    void warn(const QString& text) { warnings.append(QStringLiteral("line %1: %2").arg(lineNo).arg(text)); }
};

void SyncDocument::startLoad(const QString& file)
{
    Clear();
    Name = PathNames::FileName(file);
    if (Name.toLower().endsWith(QLatin1String(".sync")))
        Name.chop(5);
    m_filename = file;
}

void SyncDocument::Load(const QString& file)
{
    startLoad(file);
    if (!StdModul::FileExists(file))
        return;

    QString text;
    if (!TextFile::read(file, text)) {
        // Nothing was read: a later Save must not replace the file by an empty configuration.
        readonly = true;
        LastError = file + QStringLiteral(" kann nicht gelesen werden");
        return;
    }
    loadText(text);
}

void SyncDocument::LoadText(const QString& file, const QString& text)
{
    startLoad(file);
    loadText(text);
}

void SyncDocument::loadText(QString text)
{
    LoadState state;
    state.parents[0] = RootItem;
    for (QStringView line : QStringView(text).split(QLatin1Char('\n')))
        loadLine(state, line);
    text.clear();
    IndexSeen = SyncIndexMark::JoinSeen(IndexSeen, state.seenWithToken);
    // Saved while files waited, and not saved by an earlier version since (it drops the lines it skips): the lines
    // every version reads hold what this computer saw before the files were left waiting.
    if (!state.seenSince.isEmpty() && !FilesInDoubt.isEmpty()) {
        IndexSeenBefore = IndexSeen;
        IndexSeen = state.seenSince;
    }

    if (FilePattern.isEmpty())
        FilePattern = defaultFilePattern(flags);
    LastError = state.warnings.join(kCrLf);
    restoreHeldStates();
    ApplyNotedStates();
}

QSet<const vuskSync_Item*> SyncDocument::heldItems() const
{
    QSet<const vuskSync_Item*> held;
    if (FilesInDoubt.isEmpty())
        return held;
    const FileDoubts doubts = FileDoubts::Read(FilesInDoubt);
    for (vuskSync_ItemPtr item = RootItem; GetNext(item);) {
        if (!item->HasParameterID())
            continue;
        const FileDoubts::Doubt* noted = doubts.Of(item->ParameterID());
        // Only where the note keeps the very state the line leaves out.
        if (noted && (noted->kinds & FileDoubts::Held) && !noted->local.isEmpty() &&
            noted->local == item->ParameterVersion())
            held.insert(item.get());
    }
    return held;
}

void SyncDocument::restoreHeldStates()
{
    if (FilesInDoubt.isEmpty())
        return;
    const FileDoubts doubts = FileDoubts::Read(FilesInDoubt);
    for (vuskSync_ItemPtr item = RootItem; GetNext(item);) {
        if (!item->HasParameterID() || item->HasParameterVersion())
            continue;
        const FileDoubts::Doubt* noted = doubts.Of(item->ParameterID());
        if (noted && (noted->kinds & FileDoubts::Held))
            item->SetParameterVersion(noted->local);
    }
}

void SyncDocument::loadLine(LoadState& state, QStringView rawLine)
{
    ++state.lineNo;
    QStringView line = rawLine;
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    qsizetype blanks = 0;
    while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
        ++blanks;
    line = line.mid(blanks);
    const qsizetype depth = state.oldForm ? (blanks + 1) / 3 : blanks;
    if (line.isEmpty() || line == QLatin1String("{") || line == QLatin1String("}"))
        return;

    const qsizetype equals = line.indexOf(QLatin1Char('='));
    const QStringView key = equals < 0 ? line : line.left(equals);
    const QString value = equals < 0 ? QString() : line.mid(equals + 1).toString();
    if (key.contains(QLatin1Char(','))) {
        state.warn(QStringLiteral("no key, line ignored"));
        if (depth == 0)
            m_fileLines.unknown.append({state.lineNo, equals < 0 ? QString() : key.toString()});
        return;
    }
    if (depth == 0 && isHeaderKey(key.toString())) {
        loadHeader(state, key.toString(), value);
        return;
    }
    const QString* itemKey = itemKeyOf(key);
    if (!itemKey) {
        // A file item its project no longer lists is written but not read back.
        if (isHeaderKey(key.toString()))
            state.warn(QStringLiteral("indented \"%1\" ignored").arg(key.left(40)));
        else if (key != QLatin1String("Delete"))
            state.warn(QStringLiteral("unknown key \"%1\" ignored").arg(key.left(40)));
        if (depth == 0 && key != QLatin1String("Delete"))
            m_fileLines.unknown.append({state.lineNo, equals < 0 ? QString() : key.toString()});
        return;
    }
    loadItem(state, depth, *itemKey, value);
}

void SyncDocument::loadHeader(LoadState& state, const QString& key, const QString& value)
{
    if (key == QLatin1String("Name"))
        Name = value;
    else if (key == QLatin1String("Type")) {
        typ = value;
        m_fileLines.type = state.lineNo;
    } else if (key == QLatin1String("BackupPath"))
        BackupPath = value;
    else if (key == QLatin1String("Source"))
        Source = value;
    else if (key == QLatin1String("BackupRetention"))
        BackupRetention = value;
    else if (key == QLatin1String("Reconnect"))
        Reconnect = value;
    else if (key == QLatin1String("Schedule"))
        Schedule = value;
    else if (key == QLatin1String("PPPConnect"))
        PPPConnect = value;
    else if (key == QLatin1String("ScriptPre"))
        ScriptPre = value;
    else if (key == QLatin1String("ScriptPost"))
        ScriptPost = value;
    else if (key == QLatin1String("DeleteFolder"))
        DeleteFolder = value;
    else if (key == QLatin1String("FilePattern"))
        FilePattern = value;
    else if (key == QLatin1String("EncryptExtension"))
        EncryptExtension = value;
    else if (key == QLatin1String("SendMail"))
        SendMail = unscrambleMailPassword(value);
    else if (key == QLatin1String("Flag") || key == QLatin1String("Flags"))
        flags = value;
    else if (key == QLatin1String("IndexSeenToken"))
        state.seenWithToken = value;
    else if (key == QLatin1String("Log"))
        LogPath = value;
    else if (key == QLatin1String("IndexSeen"))
        IndexSeen = value;
    else if (key == QLatin1String("IndexDeleted")) {
        // Deletions an earlier build kept in mind to make again after a step back: no run deletes on such
        // memory, so the line is read and left out of the next save.
    } else if (key == QLatin1String("StatesOf"))
        StatesOf = value;
    else if (key == QLatin1String("Mounts"))
        Mounts = value;
    else if (key == QLatin1String("FolderDisks"))
        FolderDisks = value;
    else if (key == QLatin1String("FilesInDoubt"))
        FilesInDoubt = value;
    else if (key == QLatin1String("IndexSeenSince"))
        state.seenSince = value;
    else if (key == QLatin1String("SyncFolder")) {
        if (StdHttp::IsQueryStub(value)) {
            typ = QStringLiteral("directsync");
            SyncFolder = value.chopped(1);
        } else {
            SyncFolder = value;
        }
    } else if (key == QLatin1String("Include")) {
        Include = StdModul::UnescapeText(convertOldRules(value));
    } else if (key == QLatin1String("Exclude")) {
        Exclude = StdModul::UnescapeText(convertOldRules(value));
    } else if (key == QLatin1String("BackupCycles")) {
        const double cycles = std::nearbyint(StdModul::LeadingNumber(value));
        if (cycles > 32767 || cycles < -32768)
            state.warn(QStringLiteral("BackupCycles out of range, limited"));
        BackupCycles = static_cast<qint16>(qBound(-32768.0, cycles, 32767.0));
    } else if (key == QLatin1String("Key")) {
        SavedKey = StdHttp::UnscramblePassword(value);
    } else if (key == QLatin1String("Version")) {
        state.oldForm = versionLower(value, kNewFormVersion);
    } else if (key.startsWith(QLatin1String("Dir["))) {
        QString name = key.mid(4);
        const QString variable = StdModul::GetToken(name, QStringLiteral("]"));
        SetDir(variable, value);
        m_dirsRead.insert(variable.toLower());
    } else if (key.startsWith(QLatin1Char('$'))) {
        SetDir(key.mid(1), value);
        m_dirsRead.insert(key.mid(1).toLower());
    }
}

void SyncDocument::loadItem(LoadState& state, qsizetype depth, const QString& key, const QString& value)
{
    if (value.startsWith(QLatin1Char('$'))) {
        const auto end = std::find_if(
            value.cbegin() + 1, value.cend(), [](QChar c) { return c == u'\\' || c == u'/' || c == u','; });
        const QString variable = QStringView(value.cbegin() + 1, end).trimmed().toString().toLower();
        if (!m_fileLines.variables.contains(variable))
            m_fileLines.variables.insert(variable, state.lineNo);
    }
    ItemLine item;
    item.depth = depth;
    item.key = key;
    // "name, id, version": read in place, one string made per field.
    const auto trimBlanks = [](QStringView text) {
        while (text.startsWith(u' '))
            text = text.sliced(1);
        while (text.endsWith(u' '))
            text.chop(1);
        return text;
    };
    QStringView rest(value);
    if (state.oldForm) {
        const qsizetype comma = rest.indexOf(u',');
        item.file = trimBlanks(comma < 0 ? rest : rest.left(comma)).toString();
        rest = comma < 0 ? QStringView() : trimBlanks(rest.sliced(comma + 1));
    } else {
        const qsizetype comma = StdModul::FindUnescaped(value, QStringLiteral(",")) - 1;
        item.file = StdModul::UnescapeText((comma < 0 ? rest : rest.left(comma)).toString());
        rest = comma < 0 ? QStringView() : rest.sliced(comma + 1);
    }
    // The writer puts one blank after the comma; any other blank belongs to the ID, which then reads back
    // as it was written.
    const auto afterBlank = [](QStringView written) { return written.startsWith(u' ') ? written.sliced(1) : written; };
    // An ID ends at the first comma. This version escapes an ID with a comma or a backslash, which then ends at
    // the first comma it does not escape. An earlier version wrote every ID as it was: its "c:\d\" before
    // the version's comma, which would read as an escaped comma, is no escaped form, nor is "c:\" before a
    // version, which would take the version into the ID. (An ID of this version that ends in ", " and a
    // version while it has none of its own would read the earlier way; no ID the engine gives looks so.)
    qsizetype comma = rest.indexOf(u',');
    bool escaped = false;
    if (!state.oldForm && rest.contains(u'\\')) {
        const qsizetype unescaped = StdModul::FindUnescaped(rest.toString(), QStringLiteral(",")) - 1;
        const bool versionTaken = unescaped < 0 && comma >= 0 && writtenVersion(rest.sliced(comma + 1).trimmed());
        if (!versionTaken && writtenEscaped(afterBlank(unescaped < 0 ? rest : rest.left(unescaped)))) {
            comma = unescaped;
            escaped = true;
        }
    }
    const QStringView written = comma < 0 ? rest : rest.left(comma);
    item.id = (state.oldForm ? trimBlanks(written) : afterBlank(written)).toString();
    if (escaped)
        item.id = StdModul::UnescapeText(item.id);
    rest = comma < 0 ? QStringView() : rest.sliced(comma + 1);
    item.version = rest.trimmed().toString();

    // A line that repeats the one before it word for word is the same item written twice. Two items
    // that carry one ID are both kept, the later one without the ID: it finds its record by name, and
    // two files never share one record.
    if (item == state.previous) {
        state.warn(QStringLiteral("same item as the line before, read once"));
        return;
    }
    state.previous = item;
    QString id = item.id;
    if (!id.isEmpty() && id != QLatin1String("scan")) {
        if (!state.firstSeen(id)) {
            state.warn(QStringLiteral("ID %1 of another item: read without it").arg(id.left(40)));
            id.clear();
        }
    }
    if (state.oldForm && key == QLatin1String("Path"))
        id = QStringLiteral("scan");

    const QString& itemFile = item.file;
    const bool isPath = itemFile.contains(QLatin1Char('\\')) ||
                        (itemFile.contains(QLatin1Char('/')) && itemFile != QLatin1String("/") &&
                         !itemFile.contains(QLatin1String("://")));
    if (isPath) {
        AddFilePath(key, itemFile);
        return;
    }

    if (depth > kMaxDepth) {
        state.warn(QStringLiteral("nested too deep, kept at the deepest level"));
        depth = kMaxDepth;
    }
    if (depth > state.lastItemDepth + 1)
        state.warn(QStringLiteral("indented deeper than the line before"));
    // A line without a parent at its own level goes to the nearest level above that has one, so that
    // no item read is lost by saving again.
    qsizetype level = depth;
    while (!state.parents[level])
        --level;
    if (level != depth)
        state.warn(QStringLiteral("no item above it, attached higher up"));
    const vuskSync_ItemPtr child = state.parents[level]->NewItem(key, itemFile, id, item.version);
    state.parents[level + 1] = child;
    state.lastItemDepth = static_cast<int>(level);
    if (child->Key == QLatin1String("Path") && child->flags == SyncItemFlag::Plain)
        child->flags = SyncItemFlag::AboveScan;
}

bool SyncDocument::Save()
{
    if (m_filename.isEmpty() || readonly)
        return true;
    StdModul::MakePath(PathNames::ParentPath(m_filename));

    QString out;
    const auto plain = [&out](const char* key, const QString& value) {
        if (!value.isEmpty())
            header(out, key, oneLine(value));
    };
    // Written also when empty: without the line the next load would name the configuration after its file.
    header(out, "Name", oneLine(Name));
    plain("Type", typ);
    // Every password a location holds is stored scrambled (the parsers read both forms).
    plain("SyncFolder", StdHttp::ScrambleLocation(SyncFolder));
    plain("Flags", flags);
    if (!Include.isEmpty())
        header(out, "Include", StdModul::EscapeText(Include));
    if (!Exclude.isEmpty())
        header(out, "Exclude", StdModul::EscapeText(Exclude));
    plain("BackupPath", StdHttp::ScrambleLocation(BackupPath));
    plain("BackupRetention", BackupRetention);
    if (BackupCycles > 0)
        header(out, "BackupCycles", QString::number(BackupCycles));
    plain("Source", StdHttp::ScrambleLocation(Source));
    if (Reconnect != QLatin1String("3/1000"))
        plain("Reconnect", Reconnect);
    plain("PPPConnect", PPPConnect);
    plain("Schedule", Schedule);
    plain("ScriptPre", ScriptPre);
    plain("ScriptPost", ScriptPost);
    plain("DeleteFolder", StdHttp::ScrambleLocation(DeleteFolder));
    plain("FilePattern", FilePattern);
    if (EncryptExtension != QLatin1String("$"))
        header(out, "EncryptExtension", oneLine(EncryptExtension));
    if (!SavedKey.isEmpty())
        header(out, "Key", StdHttp::ScramblePassword(SavedKey));
    plain("SendMail", scrambleMailPassword(SendMail));
    // The line the previous release reads stays "line saves"; the token goes on a line of its own. While files
    // wait, those lines hold what this computer saw before, and this version's own state a line the previous
    // release skips: it judges the exchange folder as it did before the files were left waiting.
    const bool holdBefore = !FilesInDoubt.isEmpty() && !IndexSeenBefore.isEmpty();
    const SyncIndexMark::SeenLines seen = SyncIndexMark::SplitSeen(holdBefore ? IndexSeenBefore : IndexSeen);
    plain("IndexSeenToken", seen.withToken);
    plain("Log", LogPath);
    plain("IndexSeen", seen.seen);
    plain("StatesOf", StatesOf);
    plain("Mounts", Mounts);
    // A line of its own: the previous release skips a line it does not know and keeps reading.
    plain("FolderDisks", FolderDisks);
    plain("FilesInDoubt", FilesInDoubt);
    if (holdBefore)
        plain("IndexSeenSince", IndexSeen);
    header(out, "Version", kProgramVersion);
    SaveDirs(out);

    // A configuration of many items is large: when it is all ASCII (the file's bytes are then its characters)
    // its item lines are written straight into the file's bytes, else the text is made and encoded.
    const QSet<const vuskSync_Item*> held = heldItems();
    QByteArray bytes;
    if (QtPrivate::isAscii(QStringView(out))) {
        AsciiOut ascii;
        ascii.bytes.reserve(QFileInfo(m_filename).size() + out.size() + 4096);
        ascii.bytes.append(out.toLatin1());
        appendItemLines(ascii, RootItem, held);
        if (ascii.ascii)
            bytes = std::move(ascii.bytes);
    }
    if (bytes.isEmpty()) {
        appendItemLines(out, RootItem, held);
        bytes = TextFile::encode(out);
    }
    out = QString();
    // A file that holds this text already is left as it is: a run that changed nothing rewrites nothing.
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (!(QFile::permissions(m_filename) & others) && TextFile::holdsBytes(m_filename, bytes)) {
        allowGivenCommands();
        releaseNote();
        QFile::remove(StateFile());
        return true;
    }
    // The states it records are of files that must be on the disk first.
    const QString unsettled = DeferredSync::settle();
    if (!unsettled.isEmpty()) {
        LastError =
            m_filename +
            QStringLiteral(" kann nicht geschrieben werden, da diese Dateien nicht auf den Datenträger kamen: ") +
            unsettled;
        return false;
    }
    // Scrambled passwords and the key are in it: readable by the owner only, and replaced in one step so
    // that a failed write leaves the old file whole.
    if (!TextFile::writePrivateBytes(m_filename, bytes)) {
        LastError =
            m_filename + QStringLiteral(" kann nicht geschrieben werden: Die Datei lässt sich nicht ersetzen "
                                        "(schreibgeschützt, gesperrt, ohne Zugriffsrecht oder Datenträger voll).");
        return false;
    }
    allowGivenCommands();
    releaseNote();
    QFile::remove(StateFile());
    return true;
}

void SyncDocument::allowGivenCommands()
{
    for (const QString& command : std::as_const(CommandsGiven)) {
        if (command == ScriptPre || command == ScriptPost)
            CommandAllowances::Allow(m_filename, oneLine(command));
    }
    CommandsGiven.clear();
}

void SyncDocument::SaveDirs(QString& out) const
{
    QString lines;
    for (qint32 n = 1; n <= CountDir(); ++n) {
        const QString name = GetDirKey(n);
        const auto saved = m_savedDirs.constFind(name.toLower());
        const QString folder = saved != m_savedDirs.constEnd() ? saved.value() : GetDir(name);
        if (!folder.isEmpty() && (IsDirUsed(name) || m_dirsRead.contains(name.toLower())))
            lines += QLatin1Char('$') + oneLine(name) + QLatin1Char('=') + oneLine(StdHttp::ScrambleLocation(folder)) +
                     kCrLf;
    }
    if (!lines.isEmpty())
        out += kCrLf + lines;
}

void SyncDocument::SaveItems(QString& out) const
{
    appendItemLines(out, RootItem);
}

QString SyncDocument::ToString() const
{
    QString out;
    const auto line = [&out](const QString& text) { out += text + kCrLf; };
    const auto rules = [](const QString& list) {
        QString text = list;
        text.remove(QLatin1Char('\r'));
        text.replace(QLatin1Char('\n'), QLatin1String(", "));
        text.chop(2);
        text.replace(QLatin1Char('<'), QLatin1String("<<>"));
        return text;
    };
    if (!Name.isEmpty())
        line(QStringLiteral("Name = ") + Name);
    if (!typ.isEmpty())
        line(QStringLiteral("Type = ") + typ);
    if (!SyncFolder.isEmpty() && !vuskSyncModule::DirectSyncSwitch())
        line(QStringLiteral("SyncFolder = ") + StdHttp::MaskCredentials(SyncFolder));
    if (!flags.isEmpty())
        line(QStringLiteral("Flags = ") + flags);
    if (!Include.isEmpty())
        line(QStringLiteral("Include = ") + rules(Include));
    if (!Exclude.isEmpty())
        line(QStringLiteral("Exclude = ") + rules(Exclude));
    if (!BackupPath.isEmpty())
        line(QStringLiteral("BackupPath = ") + StdHttp::MaskCredentials(BackupPath));
    if (!BackupRetention.isEmpty())
        line(QStringLiteral("BackupRetention = ") + BackupRetention);
    if (BackupCycles > 0)
        line(QStringLiteral("BackupCycles=") + QString::number(BackupCycles));
    if (!Source.isEmpty())
        line(QStringLiteral("Source = ") + StdHttp::MaskCredentials(Source));
    if (Reconnect != QLatin1String("3/1000"))
        line(QStringLiteral("Reconnect = ") + Reconnect);
    if (!PPPConnect.isEmpty())
        line(QStringLiteral("PPPConnect = ") + PPPConnect);
    if (!Schedule.isEmpty())
        line(QStringLiteral("Schedule = ") + Schedule);
    if (!ScriptPre.isEmpty())
        line(QStringLiteral("ScriptPre = ") + ScriptPre);
    if (!ScriptPost.isEmpty())
        line(QStringLiteral("ScriptPost = ") + ScriptPost);
    if (!DeleteFolder.isEmpty())
        line(QStringLiteral("DeleteFolder = ") + StdHttp::MaskCredentials(DeleteFolder));
    if (!FilePattern.isEmpty())
        line(QStringLiteral("FilePattern = ") + FilePattern);
    if (EncryptExtension != QLatin1String("$"))
        line(QStringLiteral("EncryptExtension = ") + EncryptExtension);
    if (!SavedKey.isEmpty())
        line(QStringLiteral("Key = ********"));
    if (!SendMail.isEmpty()) {
        // Only the recipients: scheme, server with its credentials and sender are dropped.
        QString mail = SendMail;
        StdModul::GetToken(mail, QStringLiteral("://"));
        StdModul::GetToken(mail, QStringLiteral("/"));
        StdModul::GetToken(mail, QStringLiteral("/"));
        line(QStringLiteral("SendMail = ") + mail);
    }
    if (!LogPath.isEmpty())
        line(QStringLiteral("Log = ") + LogPath);
    return out;
}

QString SyncDocument::MaskMailPassword(const QString& setting, const QString& mask)
{
    const Span pw = mailPassword(setting);
    if (pw.length <= 0)
        return setting;
    QString out = setting;
    out.replace(pw.start, pw.length, mask);
    return out;
}

QString SyncDocument::companion(const QString& suffix) const
{
    // A configuration without a file (an update's, a connection test's) has no companions: they would land
    // in whatever the current folder is.
    if (m_filename.isEmpty())
        return QString();
    const QString own = PathNames::ParentPath(m_filename);
    QString folder = LogPath.isEmpty() ? own : StdModul::AddSeparator(LogPath);
    // A stranger's configuration keeps its log and index copies in its own folder: its "Log" may name
    // none of the user's.
    if (folder != own && !UserPlaces::IsUsersConfiguration(m_filename)) {
        // A folder below it as it is on disk, links resolved: a link on a stick may point anywhere.
        const QString base = QFileInfo(own).canonicalFilePath();
        const QString wanted = QFileInfo(QDir(own).absoluteFilePath(LogPath)).canonicalFilePath();
        folder = !base.isEmpty() && wanted.startsWith(base + QLatin1Char('/')) ? StdModul::AddSeparator(wanted) : own;
    }
    return folder + PathNames::BaseName(m_filename) + suffix;
}

QString SyncDocument::LogFile() const
{
    return companion(QStringLiteral(".log"));
}

QString SyncDocument::BackupDatFile1() const
{
    return companion(QStringLiteral("1.dat"));
}

QString SyncDocument::BackupDatFile2() const
{
    return companion(QStringLiteral("2.dat"));
}

bool SyncDocument::IsSync() const
{
    return typ == QLatin1String("directsync") || typ == QLatin1String("pellvar");
}

bool SyncDocument::IsDirectSync() const
{
    return typ == QLatin1String("directsync");
}

bool SyncDocument::IsBackup() const
{
    return typ == QLatin1String("galdern");
}

bool SyncDocument::IsUpdate() const
{
    return typ == QLatin1String("update");
}

bool SyncDocument::IsFolder() const
{
    return typ == QLatin1String("brannock");
}

QString SyncDocument::GetScheduleParameter() const
{
    // Quoted so that a quote or backslash inside the path splits back into exactly this path. No
    // "-nolock": two computers timed alike would otherwise write one index without the folder lock.
    return CommandLine::quote(m_filename) + QStringLiteral(" -") +
           (IsSync() ? QStringLiteral("sync") : QStringLiteral("backup")) + QStringLiteral(" -exit -minimized");
}

bool SyncDocument::CheckScheduleParameter(const QString& arguments) const
{
    // Exact: on Linux two paths that differ in case are two configurations, and a task of the other one
    // must never be taken over. Tasks made earlier still end in " -nolock".
    const QString current = GetScheduleParameter();
    return arguments == current || arguments == current + QStringLiteral(" -nolock");
}
