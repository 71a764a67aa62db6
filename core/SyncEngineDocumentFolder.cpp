// The document folder: a shared folder of documents and short texts, one record per document in the
// folder's index and the uploaded files as data files named by the record's ID.
//
// A command that changes the index takes the folder's lock and reads the index again under it, so a change
// another computer saved since the command started is kept. A data file is deleted only after the index
// without its record has been saved.
#include "core/SyncEngine.h"

#include "base/Prompter.h"
#include "base/StdFile.h"
#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/PathNames.h"
#include "core/SyncModuleExeIndex.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleUtil.h"

#include <QFileInfo>
#include <QProcess>

namespace {

const QString kId = QStringLiteral("ID");
const QString kType = QStringLiteral("Type");
const QString kText = QStringLiteral("Text");
const QString kDataFile = QStringLiteral("DataFile");
const QString kDataDate = QStringLiteral("DataDate");
const QString kDataSize = QStringLiteral("DataSize");
const QString kDataCrc = QStringLiteral("DataCRC");
const QString kViews = QStringLiteral("Views");
// The one type whose content lies in a data file of the folder. Records of other types hold their
// content in a field of the record itself, named by dataField.
const QString kFile = QStringLiteral("file");

// The field that holds the whole text of a record of that type: "Data" and the type, first letter upper.
QString dataField(const QString& type)
{
    // "text" gives "DataText" and "url" gives "DataUrl"; brannockOpen reads the latter by its
    // literal name, so a change of this rule must be made there too.
    if (type.isEmpty())
        return QStringLiteral("Data");
    return QStringLiteral("Data") + type.left(1).toUpper() + type.mid(1);
}

// An ID names a data file of the folder: it must stay one plain name inside it.
bool isPlainName(const QString& id)
{
    // The upload target is the index folder with the ID appended as it stands, so "a/b" would
    // leave the folder's own level, and "." would be the folder itself.
    return !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && id != QLatin1String(".") &&
           !vuskSyncModule::DataFileInside(id).isEmpty();
}

bool isHttpAddress(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Error texts can contain the folder's location, so the message is masked before it is shown. The
// title is shown as given.
void warn(const QString& text, const QString& title)
{
    Prompter::MsgBox(StdHttp::MaskCredentials(text), Prompter::Buttons::Ok, Prompter::Icon::Exclamation, title);
}

} // namespace

// Answers true with the lock held and m_index freshly read; the caller must then call
// ReleaseFolder on every way out. After false the caller releases nothing. A true result from
// LockSyncFolder counts as failure here. Since the index is loaded again, a record selected
// earlier must be looked up again with FindItemID.
bool SyncEngine::brannockLock(const QString& indexUrl)
{
    if (LockSyncFolder(folder()) || !CommandLocked(folder()))
        return false;
    m_index.Load(*m_connection, indexUrl, QString());
    if (!m_connection->LastError.isEmpty()) {
        LastError = m_connection->LastError;
        // The lock is given back first because PrintError disconnects.
        ReleaseFolder(folder());
        PrintError();
        return false;
    }
    return true;
}

// Needs the lock from brannockLock. Failure is shown to the user but not passed on: the callers go
// on to release the lock and end as usual, with the change existing only in m_index.
void SyncEngine::brannockSave(const QString& indexUrl)
{
    if (!CommandMayWrite(folder(), true)) {
        warn(LastError, QStringLiteral("Brannock"));
        return;
    }
    m_index.Save(*m_connection, indexUrl, true, QString());
    if (!m_connection->LastError.isEmpty())
        warn(m_connection->LastError, QStringLiteral("Brannock"));
}

// Adds one view under the lock, starting from the number just read again, so a view another
// computer saved meanwhile is kept. A record that has vanished by then is no failure; false means
// only that the lock or the index could not be had. Callers must take what they need from the
// record before this call, as the reload replaces it.
bool SyncEngine::brannockCountView(const QString& indexUrl, const QString& id)
{
    if (!brannockLock(indexUrl))
        return false;
    m_index.FindItemID(id);
    if (m_index.SelectItm) {
        // A missing or unreadable number converts to 0, so the first view stores 1; "41" becomes
        // "42".
        m_index.SetItemValue(kViews, QString::number(m_index.GetItemValue(kViews).toLongLong() + 1));
        brannockSave(indexUrl);
    }
    ReleaseFolder(folder());
    return true;
}

// Downloads the data file of the record now selected in m_index, so FindItemID must have found one
// before. The title is the number of a StdRes text used for the message boxes. Failures are
// already reported here, and callers need not warn again.
bool SyncEngine::brannockFetch(const QString& file, bool allowzip, qint16 title)
{
    const QString dataFile = m_index.GetItemValue(kDataFile);
    const QString below = vuskSyncModule::DataFileInside(dataFile);
    // Also reached when the record names no data file at all; nothing is transferred then.
    if (below.isEmpty()) {
        warn(StdRes::GetText(Text::InvalidDataFileInIndex) + QLatin1Char(' ') + dataFile, StdRes::GetText(title));
        return false;
    }
    QString date = StdTime::LocalTextToUtc(m_index.GetItemValue(kDataDate));
    qint64 uncompressed = 0;
    qint64 transferred = 0;
    m_connection->LastError.clear();
    m_connection->ExpectedSize = vuskSyncModule::RecordedSize(m_index.GetItemValue(QStringLiteral("DataSize")));
    // Its record names no rights: the fetched document is the user's alone unless the data file says more.
    FileTransfer transfer;
    transfer.fetchRights = -1;
    const bool ok = SyncDownload(file,
                                 vuskSyncModule::IndexFolder(SyncModuleExe::IndexUrl(folder())) + below,
                                 PathNames::FileName(m_index.GetItemValue(kText)),
                                 date,
                                 allowzip,
                                 uncompressed,
                                 transferred,
                                 0,
                                 QString(),
                                 transfer);
    if (!ok)
        warn(m_connection->LastError, StdRes::GetText(title));
    return ok;
}

// Takes one ID per line and works in three passes under one lock: records leave m_index, the index
// is saved, the data files go. A record whose data file could not be deleted is added again and
// the index saved a second time.
void SyncEngine::brannockDelete(const QString& indexUrl, const QString& ids)
{
    if (!brannockLock(indexUrl))
        return;
    const QString dataFolder = vuskSyncModule::IndexFolder(indexUrl);
    struct Dropped
    {
        // The record's whole text, kept so that it can be added again with all its fields.
        QString record;
        // Stays empty when there is no data file to delete; the last pass skips such entries.
        QString location;
        QString id;
    };
    QList<Dropped> dropped;
    QString rest = ids;
    while (!rest.isEmpty()) {
        const QString id = StdModul::GetLine(rest);
        m_index.FindItemID(id);
        // Unknown IDs and records without a text are passed over. An ID listed twice no longer
        // finds the record removed the first time.
        if (!m_index.SelectItm || m_index.GetItemValue(kText).isEmpty())
            continue;
        // Copied before DeleteItem, which takes the record and its fields away.
        Dropped entry{m_index.SelectItm->Data(), QString(), m_index.GetItemValue(kId)};
        if (m_index.GetItemValue(kType) == kFile) {
            const QString below = vuskSyncModule::DataFileInside(m_index.GetItemValue(kDataFile));
            if (!below.isEmpty())
                entry.location = dataFolder + below;
        }
        m_index.DeleteItem();
        dropped.append(entry);
    }

    // The index without the records first; only then their data files.
    if (!CommandMayWrite(folder(), true)) {
        warn(LastError, StdRes::GetText(Text::Delete));
        ReleaseFolder(folder());
        return;
    }
    m_index.Save(*m_connection, indexUrl, true, QString());
    // No data file has been touched yet, so stopping here loses no content.
    if (!m_connection->LastError.isEmpty()) {
        warn(m_connection->LastError, StdRes::GetText(Text::Delete));
        ReleaseFolder(folder());
        return;
    }
    bool restored = false;
    for (const Dropped& entry : std::as_const(dropped)) {
        // A data file that stays keeps no record: a lease lost meanwhile leaves it to the next delete.
        if (entry.location.isEmpty() || !CommandMayWrite(folder(), false) ||
            m_connection->DeleteDocument(entry.location, entry.id))
            continue;
        // The data file is still there: its record comes back.
        warn(m_connection->LastError, StdRes::GetText(Text::Delete));
        m_index.Add(entry.record);
        restored = true;
    }
    // The records put back exist only in memory until this save; it is done once for all of them.
    if (restored)
        brannockSave(indexUrl);
    ReleaseFolder(folder());
}

// Lists the index as loaded when the command connected, without a lock, since nothing is changed.
// Each entry is identified as type and ID, for example "text:" followed by the ID; types other
// than "file" and "url" get the window icon.
void SyncEngine::brannockList()
{
    m_index.EnumInit();
    while (m_index.EnumNext()) {
        const QString type = m_index.EnumValue(kType);
        const QString ico = type == kFile                  ? QStringLiteral("file")
                            : type == QLatin1String("url") ? QStringLiteral("urldocument")
                                                           : QStringLiteral("window");
        ListFolder(ico, m_index.EnumItem(), type + QLatin1Char(':') + m_index.EnumValue(kId), 0);
    }
}

// An empty id is filled with a new one, which the caller gets back; a given id is used for both
// the record and its data file. The file is transferred before the record is touched, so a failed
// upload leaves the index as it was.
bool SyncEngine::brannockUpload(const QString& indexUrl, const QString& file, QString& id)
{
    // Checked before the lock is taken, so there is nothing to release, and true lets the command
    // disconnect normally.
    if (!id.isEmpty() && !isPlainName(id)) {
        warn(StdRes::GetText(Text::InvalidId) + QLatin1Char(' ') + id, StdRes::GetText(Text::Upload));
        return true;
    }
    if (!brannockLock(indexUrl))
        return false;
    if (id.isEmpty())
        id = m_index.NewID();
    qint64 uncompressed = 0;
    qint64 transferred = 0;
    m_connection->LastError.clear();
    if (!UploadFile(file, vuskSyncModule::IndexFolder(indexUrl) + id, false, id, file, uncompressed, transferred)) {
        warn(m_connection->LastError, StdRes::GetText(Text::Upload));
    } else {
        m_index.FindItemID(id);
        // A checksum is renewed only where the record already has one: left alone, it would
        // describe the content just replaced. A record without one gets none.
        const bool keepsCrc = !m_index.GetItemValue(kDataCrc).isEmpty();
        m_index.SetItemValue(kId, id);
        m_index.SetItemValue(kType, kFile);
        m_index.SetItemValue(kText, file);
        m_index.SetItemValue(kDataFile, id);
        m_index.SetItemValue(kDataDate, StdTime::LocalTextToUtc(StdModul::GetFileDate(file)));
        // The size of the local file, not the number of bytes transferred. brannockFetch later
        // hands it to the connection as the expected size.
        m_index.SetItemValue(kDataSize, QString::number(QFileInfo(file).size()));
        if (keepsCrc)
            m_index.SetItemValue(kDataCrc, QString::number(StdFile::FileCrc32(file)));
        brannockSave(indexUrl);
    }
    ReleaseFolder(folder());
    return true;
}

// Keeps the text inside the record, with no data file. The first line alone decides the type and
// becomes the title: "Note" followed by more lines gives type "text", Text "Note" and the full
// text in DataText.
bool SyncEngine::brannockUploadText(const QString& indexUrl, const QString& text, QString& id)
{
    if (!brannockLock(indexUrl))
        return false;
    QString rest = text;
    const QString firstLine = StdModul::GetLine(rest);
    const QString type = StdHttp::IsWebUrl(firstLine) ? QStringLiteral("url") : QStringLiteral("text");
    if (!id.isEmpty())
        m_index.FindItemID(id);
    else
        id = m_index.NewID();
    m_index.SetItemValue(kId, id);
    m_index.SetItemValue(kType, type);
    m_index.SetItemValue(kText, firstLine);
    // The untouched parameter, not rest, from which GetLine has already taken the first line.
    m_index.SetItemValue(dataField(type), text);
    m_index.SetItemValue(kDataDate, StdTime::UtcNow());
    brannockSave(indexUrl);
    ReleaseFolder(folder());
    return true;
}

// Reads from the index loaded at connect and takes the lock only afterwards, to count the view, so
// a long transfer does not block other computers.
bool SyncEngine::brannockDownload(const QString& indexUrl,
                                  const QString& action,
                                  const QString& file,
                                  const QString& id)
{
    m_index.FindItemID(id);
    const QString type = m_index.GetItemValue(kType);
    if (!m_index.SelectItm) {
        warn(QStringLiteral("not found: ") + id, StdRes::GetText(Text::Download));
        return true;
    }
    if (type != kFile) {
        if (!TextFile::write(file, m_index.GetItemValue(dataField(type))))
            warn(file, StdRes::GetText(Text::Download));
    } else {
        // Only the plain "download" forbids unpacking; "downloadunzip" and "downloaddiff" allow
        // it.
        brannockFetch(file, action != QLatin1String("download"), 3074);
    }
    // A download for comparison does not count as a view, and therefore never takes the lock.
    return action == QLatin1String("downloaddiff") || brannockCountView(indexUrl, id);
}

bool SyncEngine::brannockDownloadText(const QString& indexUrl, QString& text, const QString& id)
{
    m_index.FindItemID(id);
    const QString type = m_index.GetItemValue(kType);
    if (!m_index.SelectItm) {
        text.clear();
    } else if (type != kFile) {
        text = m_index.GetItemValue(dataField(type));
    } else {
        const QString temporary = vuskSyncModule::NewTempFile(QString(), QString());
        brannockFetch(temporary, true, 3074);
        // Cleared before reading, so a failed fetch yields an empty text and not the caller's old
        // one.
        text.clear();
        if (QFileInfo::exists(temporary))
            TextFile::read(temporary, text);
        vuskSyncModule::DeleteTempFiles(temporary);
    }
    // A missing record ends the command normally with an empty text; there is no view to count.
    return !m_index.SelectItm || brannockCountView(indexUrl, id);
}

// Hands back in file what was opened: a temporary file, or the address of a "url" record. The
// temporary file is not deleted here, because the program started runs on its own and still has to
// read it.
bool SyncEngine::brannockOpen(const QString& indexUrl, QString& file, const QString& id)
{
    m_index.FindItemID(id);
    const QString type = m_index.GetItemValue(kType);
    // Stays false for a missing record, a failed fetch or write, and a refused address, so nothing
    // is started for them.
    bool openable = false;
    if (!m_index.SelectItm) {
        file.clear();
    } else if (type == kFile) {
        file = vuskSyncModule::NewTempFile(m_index.GetItemValue(kText), QString());
        openable = brannockFetch(file, true, 3016);
    } else if (type == QLatin1String("url")) {
        file = m_index.GetItemValue(QStringLiteral("DataUrl"));
        // Only web pages: an address of another scheme could start a program.
        openable = isHttpAddress(file);
    } else {
        file = vuskSyncModule::NewTempFile(QString(), QStringLiteral(".txt"));
        openable = TextFile::write(file, m_index.GetItemValue(dataField(type)));
    }
    // Counted before opening: if the lock or the index cannot be had, the document is not opened
    // either.
    if (m_index.SelectItm && !brannockCountView(indexUrl, id))
        return false;
    if (openable) {
        // A handler that has been set takes the place of xdg-open. The name is passed as one
        // argument without a shell, so blanks in it need no quoting.
        if (m_openDocument)
            m_openDocument(file);
        else
            QProcess::startDetached(QStringLiteral("xdg-open"), {file});
    }
    return true;
}

// Sets one field in many records with a single lock and a single save. Each line is an ID, a tab
// and the value.
bool SyncEngine::brannockSetField(const QString& indexUrl, const QString& field, const QString& lines)
{
    if (!brannockLock(indexUrl))
        return false;
    QString rest = lines;
    while (!rest.isEmpty()) {
        const QString line = StdModul::GetLine(rest);
        // Only the first tab separates: "A1", tab, "red" stores "red", and later tabs belong to
        // the value. "A1" without a tab empties the field.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString recordId = tab < 0 ? line : line.left(tab);
        m_index.FindItemID(recordId);
        // Blank lines and IDs no longer in the index are skipped, and the remaining lines still
        // apply.
        if (!recordId.isEmpty() && m_index.SelectItm)
            m_index.SetItemValue(field, tab < 0 ? QString() : line.mid(tab + 1));
    }
    brannockSave(indexUrl);
    ReleaseFolder(folder());
    return true;
}

// Each step answers false when it stopped where it stood (the folder's lock or the index could not be had);
// the command then ends without disconnecting, as it always did.
void SyncEngine::Brannock(const QString& action, QString& file, QString& id)
{
    StdModul::SetReadyCursor(false);
    setCancel(false);
    // These members outlive a command, so the counts of the previous one are reset here.
    m_filesActedOn = 0;
    m_bytesActedOn = 0;
    FilesToSync = 0;
    const QString indexUrl = SyncModuleExe::IndexUrl(folder());
    // This load is made without the lock. Steps that only read use it directly; those that change
    // the index load it again through brannockLock.
    if (!ConnectAndLoad(QString(), QString(), false))
        return;

    // Listing and deleting give no answer, so after them, as after an unknown command, the
    // connection is closed in the normal way.
    bool finished = true;
    if (action.isEmpty())
        brannockList();
    else if (action == QLatin1String("upload"))
        finished = brannockUpload(indexUrl, file, id);
    else if (action == QLatin1String("uploadtxt"))
        finished = brannockUploadText(indexUrl, file, id);
    else if (action == QLatin1String("download") || action == QLatin1String("downloadunzip") ||
             action == QLatin1String("downloaddiff"))
        finished = brannockDownload(indexUrl, action, file, id);
    else if (action == QLatin1String("downloadtxt"))
        finished = brannockDownloadText(indexUrl, file, id);
    else if (action == QLatin1String("open"))
        finished = brannockOpen(indexUrl, file, id);
    else if (action == QLatin1String("delete"))
        brannockDelete(indexUrl, id);
    else if (action == QLatin1String("keywords"))
        finished = brannockSetField(indexUrl, QStringLiteral("Keywords"), file);
    else if (action == QLatin1String("eval"))
        finished = brannockSetField(indexUrl, QStringLiteral("Eval"), file);
    else
        warn(StdRes::GetText(Text::UnknownCommand) + QStringLiteral(": ") + action, QStringLiteral("Brannock"));
    if (!finished)
        return;

    Disconnect();
    StatusText(QString());
    StdModul::SetReadyCursor(true);
}
