// The note of item states that runs settled since the configuration file was last saved.
#include "core/SyncDocument.h"

#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdTime.h"
#include "core/FileDoubts.h"
#include "core/PathNames.h"
#include "core/SideFiles.h"
#include "core/SyncDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <sys/stat.h>
#include <utility>

namespace {

const QString kText = QStringLiteral("Text");
const QString kId = QStringLiteral("ID");
const QString kVersion = QStringLiteral("Version");
const QString kRemoved = QStringLiteral("Removed");
const QString kPartial = QStringLiteral("Partial");
// The largest part a batch of notes writes at once.
constexpr qsizetype kNotePart = 256 * 1024;
const QString kPending = QStringLiteral("Pending");
const QString kLocal = QStringLiteral("Local");
const QString kDoubt = QStringLiteral("Doubt");

// A download's state counts where the local file has the version's date and size: the new copy is in place.
bool shownByFile(const QString& line)
{
    const QString file = StdModul::GetPropertyValue(line, kLocal);
    const QString version = StdModul::GetPropertyValue(line, kVersion);
    const QFileInfo info(file);
    return info.isFile() && StdTime::FileTimeUtc(file) == version.section(QLatin1Char('|'), 0, 0) &&
           QString::number(info.size()) == version.section(QLatin1Char('|'), 1, 1);
}

// A pending state counts where the index shows it: the record of its ID with the version's date and size,
// or, for a removal, no record of its ID.
bool shownBy(SyncDatabase& index, const QString& line)
{
    const QString id = StdModul::GetPropertyValue(line, kId);
    if (id.isEmpty())
        return false;
    const QString record = index.FindItemID(id);
    if (!StdModul::GetPropertyValue(line, kRemoved).isEmpty())
        return record.isEmpty();
    const QString version = StdModul::GetPropertyValue(line, kVersion);
    return !record.isEmpty() &&
           StdModul::GetPropertyValue(record, QStringLiteral("DataDate")) == version.section(QLatin1Char('|'), 0, 0) &&
           StdModul::GetPropertyValue(record, QStringLiteral("DataSize")) == version.section(QLatin1Char('|'), 1, 1);
}

// The side file a note's line names, or "" when the name has neither the form a download gives its side file nor
// that of older versions (ending in "~"): a damaged note must not make a user's file look like one and go.
QString notedPartial(const QString& line)
{
    const QString partial = StdModul::GetPropertyValue(line, kPartial);
    if (partial.endsWith(QLatin1Char('~')) || SideFiles::LooksLikeSideName(PathNames::FileName(partial)))
        return partial;
    return QString();
}

// A side file a download named in the note, and what a copy into it left beside it. The name was free when
// it was noted, so whatever lies there is the download's.
void removePartial(const QString& partial)
{
    const bool left = QFileInfo::exists(partial);
    QFile::remove(partial);
    // Only older versions copied through a side file of the side file.
    if (!left && !partial.endsWith(QLatin1Char('~')))
        return;
    const QString folder = PathNames::ParentPath(partial);
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (SideFiles::BelongsTo(partial, folder, name))
            QFile::remove(folder + name);
    }
}

} // namespace

QStringList SyncDocument::NotedPartials() const
{
    QStringList partials;
    if (StateFile().isEmpty())
        return partials;
    QFile in(StateFile());
    if (!in.open(QIODevice::ReadOnly))
        return partials;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        const QString partial = notedPartial(QString::fromUtf8(raw.endsWith('\r') ? raw.chopped(1) : raw));
        if (!partial.isEmpty())
            partials << partial;
    }
    return partials;
}

QString SyncDocument::StateFile() const
{
    // An update's items live for one run only: there is nothing to take back into a later one.
    if (m_filename.isEmpty() || IsUpdate())
        return QString();
    return PathNames::ParentPath(m_filename) + PathNames::BaseName(m_filename) + QStringLiteral(".state");
}

// One line per state, appended with a single write: a process killed afterwards loses nothing, as the data
// is in the system's hands; one killed during the write leaves at most a last line without its end, which
// is not taken.
void SyncDocument::NoteState(const vuskSync_Item& item, bool removed)
{
    NoteState(item.FullFilename(), item.ParameterID(), item.ParameterVersion(), removed, false);
}

void SyncDocument::NoteState(const QString& name, const QString& id, const QString& version, bool removed, bool pending)
{
    QString line;
    StdModul::SetPropertyValue(line, kText, name);
    StdModul::SetPropertyValue(line, kId, id);
    StdModul::SetPropertyValue(line, kVersion, version);
    if (removed)
        StdModul::SetPropertyValue(line, kRemoved, QStringLiteral("1"));
    if (pending)
        StdModul::SetPropertyValue(line, kPending, QStringLiteral("1"));
    appendNote(line);
}

void SyncDocument::NoteDownload(const QString& name,
                                const QString& id,
                                const QString& version,
                                const QString& localfile)
{
    QString line;
    StdModul::SetPropertyValue(line, kText, name);
    StdModul::SetPropertyValue(line, kId, id);
    StdModul::SetPropertyValue(line, kVersion, version);
    StdModul::SetPropertyValue(line, kLocal, localfile);
    appendNote(line);
}

void SyncDocument::NoteHeld(const vuskSync_Item& item, const QString& doubt)
{
    // No version: the state an earlier version reads is "not known here", whether or not the file saves.
    QString line;
    StdModul::SetPropertyValue(line, kText, item.FullFilename());
    StdModul::SetPropertyValue(line, kId, item.ParameterID());
    StdModul::SetPropertyValue(line, kDoubt, doubt);
    appendNote(line);
}

void SyncDocument::NotePartial(const QString& file)
{
    QString line;
    StdModul::SetPropertyValue(line, kPartial, file);
    appendNote(line);
}

namespace {

// The note a run appends to, open while a NoteHold lasts: one write per line instead of an open and a close.
struct HeldNote
{
    int holds = 0;
    QFile file;
};

HeldNote& heldNote()
{
    static HeldNote note;
    return note;
}

} // namespace

SyncDocument::NoteHold::NoteHold()
{
    ++heldNote().holds;
}

SyncDocument::NoteHold::~NoteHold()
{
    if (--heldNote().holds == 0)
        heldNote().file.close();
}

void SyncDocument::releaseNote()
{
    heldNote().file.close();
}

SyncDocument::NoteBatch::NoteBatch(SyncDocument& doc)
    : m_doc(doc)
{
    if (!m_doc.m_noteBatch) {
        m_doc.m_noteBatch.emplace();
        m_doc.m_noteBatch->reserve(kNotePart);
    }
}

SyncDocument::NoteBatch::~NoteBatch()
{
    if (!m_doc.m_noteBatch)
        return;
    const QByteArray bytes = *std::exchange(m_doc.m_noteBatch, std::nullopt);
    if (!bytes.isEmpty())
        m_doc.writeNote(bytes);
}

void SyncDocument::appendNote(const QString& line)
{
    if (StateFile().isEmpty() || readonly)
        return;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (!m_noteBatch) {
        writeNote(bytes);
        return;
    }
    // A long batch goes in parts of whole lines that fill the block it took at its start: memory does not grow
    // with the files, and no part is copied into a bigger block on its way.
    if (!m_noteBatch->isEmpty() && m_noteBatch->size() + bytes.size() > kNotePart) {
        writeNote(*m_noteBatch);
        m_noteBatch->resize(0);
    }
    m_noteBatch->append(bytes);
}

void SyncDocument::writeNote(const QByteArray& bytes)
{
    // The note names files of the configuration: a new one is readable by its owner only.
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString file = StateFile();
    if (file.isEmpty() || readonly)
        return;
    HeldNote& held = heldNote();
    if (held.holds > 0) {
        // A note removed or replaced meanwhile (the configuration saved by another program) is opened anew.
        struct stat st
        {
        };
        if (held.file.isOpen() &&
            (held.file.fileName() != file || ::fstat(held.file.handle(), &st) != 0 || st.st_nlink == 0))
            held.file.close();
        if (!held.file.isOpen()) {
            held.file.setFileName(file);
            if (!held.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, ownerOnly))
                return;
        }
        held.file.write(bytes);
        return;
    }
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, ownerOnly))
        out.write(bytes);
}

void SyncDocument::ApplyNotedStates(SyncDatabase* index)
{
    if (StateFile().isEmpty())
        return;
    QFile in(StateFile());
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = in.readAll().split('\n');
    in.close();
    // The last state noted for a name counts.
    QHash<QString, QString> states;
    for (const QByteArray& raw : lines) {
        if (!raw.endsWith('\r'))
            continue;
        const QString line = QString::fromUtf8(raw.chopped(1));
        const QString partial = notedPartial(line);
        if (!partial.isEmpty())
            removePartial(partial);
        // Exact names: an item whose name differs only in case is not the noted one (it may be a file that
        // came back under a name of another case), and a noted ID or version must not make it look synchronised.
        const QString name = StdModul::GetPropertyValue(line, kText);
        if (name.isEmpty())
            continue;
        // A removal, like a pending state, counts only while the index shows it: a file that came back to
        // the exchange folder since must not lose its item again.
        const bool removal = !StdModul::GetPropertyValue(line, kRemoved).isEmpty();
        if ((removal || !StdModul::GetPropertyValue(line, kPending).isEmpty()) && !(index && shownBy(*index, line)))
            continue;
        if (!StdModul::GetPropertyValue(line, kLocal).isEmpty() && !shownByFile(line))
            continue;
        states.insert(name, line);
    }
    if (states.isEmpty())
        return;
    // A hold noted last for its file stands with the states beside it: the configuration may not have saved it.
    QString held;
    for (const QString& line : std::as_const(states)) {
        const QString doubt = StdModul::GetPropertyValue(line, kDoubt);
        if (!doubt.isEmpty())
            held += QLatin1Char('|') + doubt;
    }
    if (!held.isEmpty())
        FilesInDoubt = FileDoubts::Read(FilesInDoubt.isEmpty() ? held.mid(1) : FilesInDoubt + held).Written();
    QList<vuskSync_ItemPtr> removed;
    for (vuskSync_ItemPtr item = RootItem; GetNext(item);) {
        if (item->Key != QLatin1String("File") && item->Key != QLatin1String("Project"))
            continue;
        const auto state = states.constFind(item->FullFilename());
        if (state == states.constEnd())
            continue;
        if (!StdModul::GetPropertyValue(*state, kRemoved).isEmpty()) {
            // Only the item that had the record goes, not one the scan has found anew.
            if (item->ParameterID().compare(StdModul::GetPropertyValue(*state, kId), Qt::CaseInsensitive) == 0)
                removed.append(item);
            continue;
        }
        item->SetParameterID(StdModul::GetPropertyValue(*state, kId));
        item->SetParameterVersion(StdModul::GetPropertyValue(*state, kVersion));
    }
    for (const vuskSync_ItemPtr& item : std::as_const(removed))
        item->Remove();
    if (!held.isEmpty())
        restoreHeldStates();
}
