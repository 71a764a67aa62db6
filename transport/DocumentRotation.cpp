#include "transport/DocumentRotation.h"

#include "base/StdModulValues.h"
#include "base/TextFile.h"
#include "core/SyncDatabase.h"

#include <QStringList>

// REPLACING A DOCUMENT WITHOUT LOSING IT
//
// The index of an exchange folder is the only record of which data file belongs to which file; a reader
// that finds no index takes the folder for empty. So the steps below keep one invariant:
//
//   At every moment the newest complete content is under `name`, or -- only between steps 3 and 4 --
//   under the upload with the previous content complete under `name.backup1`. No step ever writes
//   into `name` or a backup; they are only renamed, so none of them can be left half-written.
//
//   1. Write the new content to an upload of this save's own (`name.upload~` and six hex digits), so that
//      two saves never write into one upload. Nothing else has been touched; when this fails we stop,
//      and the document and its backups stay exactly as they were.
//   2. Shift the backups: delete `.backup3`, rename `.backup2` -> `.backup3`, `.backup1` -> `.backup2`.
//      Failures are normal here (backups that do not exist yet) and ignored: only backups move.
//   3. Rename `name` -> `name.backup1` (fails harmlessly for a first save).
//   4. Rename the upload -> `name`. When this fails, what step 3 moved goes back to `name`, but only while
//      the name is free: an index that another save put there meanwhile is never replaced by an older one.
//      When nothing could go back, the upload and its pointer stay, as after a crash between 3 and 4.
//
// A crash between 3 and 4 leaves both contents complete on the server; only the name is missing. From step
// 1 to the end of step 4 the save's own pointer (UploadPointerName) names its upload, so the next run takes
// the upload back rather than the older backup. Saves that overlap each have their own pointer: none removes
// or overwrites another's.
//
// An answer that did not come is not a "no": a step whose answer was lost (or a server error) may have been
// done. Before the save decides on it, it looks at what the store holds: the new content under the name is a
// save (and only that is one); the loaded document gone from its name and under `.backup1` was moved. When the
// look fails too, the save keeps its upload and pointer, as after a crash. A step's failure is what the save
// reports, whatever the clean-up after it answers.
QString UploadName(const QString& name)
{
    return name + QStringLiteral(".upload~") + StdModul::RandomHex(6);
}

QString UploadPointerName(const QString& upload)
{
    return upload.left(upload.size() - 6) + QLatin1Char('~') + upload.right(6);
}

QString DocumentStore::stampOf(const QString& data) const
{
    // Read back as the connection reads a document: as UTF-8, other bytes decoded first.
    const QByteArray bytes = TextFile::encode(data);
    return SyncDatabase::Stamp(bytes.isValidUtf8() ? bytes : data.toUtf8());
}

namespace {

QString fileName(const QString& name)
{
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// A step that failed, as the run names it: the step, then the store's answer.
QString failedStep(const QString& step, const QString& answer)
{
    return step + QStringLiteral(": ") + (answer.isEmpty() ? QStringLiteral("fehlgeschlagen") : answer);
}

QString moveStep(const QString& from, const QString& to)
{
    return fileName(from) + QStringLiteral(" nach ") + fileName(to) + QStringLiteral(" verschieben");
}

// Step 1 of a save: the new content under an upload of its own, then the pointer to it.
class Upload
{
public:
    Upload(DocumentStore& store, const QString& name)
        : store_(store)
        , name_(UploadName(name))
        , pointer_(UploadPointerName(name_))
    {}
    const QString& name() const { return name_; }
    // "" when the content is all there; the pointer is only a help for a run after a crash.
    QString put(const QString& data)
    {
        if (!store_.putDocument(name_, data)) {
            const QString error = failedStep(fileName(name_) + QStringLiteral(" hochladen"), store_.lastError());
            store_.removeDocument(name_);
            return error;
        }
        // A pointer whose answer was lost may stand: it goes with the save all the same.
        pointed_ = store_.putDocument(pointer_, fileName(name_)) || store_.outcomeUnknown();
        return QString();
    }
    // The upload is in place: only the pointer goes. One left would be read by the runs until it is old enough
    // to go as a stale side file: a removal refused or unanswered is tried once more.
    void placed()
    {
        if (pointed_ && !store_.removeDocument(pointer_))
            store_.removeDocument(pointer_);
    }
    // Left out: the upload and its pointer go.
    void drop()
    {
        store_.removeDocument(name_);
        placed();
    }

private:
    DocumentStore& store_;
    QString name_;
    QString pointer_;
    bool pointed_ = false;
};

// Step 2: each backup one place further; `.backup3` goes.
void shiftBackups(DocumentStore& store, const QString& name)
{
    store.removeDocument(name + QLatin1String(".backup3"));
    store.renameDocument(name + QLatin1String(".backup2"), name + QLatin1String(".backup3"));
    store.renameDocument(name + QLatin1String(".backup1"), name + QLatin1String(".backup2"));
}

// A save that lost after step 2 moves the backups back while their names are free, so ".backup1" holds again
// what the save that won (or stopped) between its steps 3 and 4 moved there.
void unshiftBackups(DocumentStore& store, const QString& name)
{
    if (store.putBack(name + QLatin1String(".backup2"), name + QLatin1String(".backup1")) ==
        DocumentStore::PutBack::Done)
        store.putBack(name + QLatin1String(".backup3"), name + QLatin1String(".backup2"));
}

// Step 4 failed, or its answer did not come: the new content stands under the name all the same only when a
// look reads it there.
bool placedAfterAll(DocumentStore& store, const QString& name, const QString& stamp)
{
    return store.outcomeUnknown() && store.holds(name, stamp) == DocumentStore::Holds::Stamp;
}

// What step 3 moved goes back onto the free name. True when a document stands under the name again (the one
// put back, or another save's), so the upload may go; false when the name may stand empty.
bool documentBack(DocumentStore& store, const QString& backup1, const QString& name)
{
    if (store.putBack(backup1, name) != DocumentStore::PutBack::Failed)
        return true;
    if (!store.outcomeUnknown())
        return false;
    const DocumentStore::Holds now = store.holds(name, QString());
    return now == DocumentStore::Holds::Other || now == DocumentStore::Holds::Stamp;
}

} // namespace

QString SaveWithBackups(DocumentStore& store, const QString& name, const QString& data)
{
    const QString backup1 = name + QLatin1String(".backup1");
    Upload upload(store, name);
    const QString failed = upload.put(data);
    if (!failed.isEmpty())
        return failed;
    if (const QString lost = store.stillOwn(); !lost.isEmpty()) {
        upload.drop();
        return lost;
    }

    shiftBackups(store, name);
    // A move whose answer was lost may have been done: what it moved goes back below like one that was.
    const bool hadDocument = store.renameDocument(name, backup1) || store.outcomeUnknown();

    if (store.renameDocument(upload.name(), name) || placedAfterAll(store, name, store.stampOf(data))) {
        upload.placed();
        return QString();
    }
    const QString error = failedStep(moveStep(upload.name(), name), store.lastError());
    // The upload goes only once the earlier content is back under the name, or another save's is there (or the
    // document never left it); otherwise the name may be empty, and the upload with its pointer stays for the next
    // run to take back.
    if (hadDocument ? documentBack(store, backup1, name) : store.holds(name, QString()) == DocumentStore::Holds::Other)
        upload.drop();
    return error;
}

// The conditional save shifts the backups, then moves the document to ".backup1" only while it is the one the
// run loaded (moveAsideIf: checked there), and puts the upload in place only onto the free name (putBack): a
// save of another run in between is never replaced, and no step writes into what another run wrote. While
// the name stands empty, the loaded document is complete under ".backup1" and the new one under the upload
// that the pointer names, as in the unconditional save. A save that loaded a document and finds the name
// empty cannot tell what stood there last (another save is between its steps 3 and 4): it loses, and puts
// the backups back. A save that loses has cost a backup at most.
QString
SaveReplacingOnly(DocumentStore& store, const QString& name, const QString& data, const QString& stamp, bool& lost)
{
    lost = false;
    const QString backup1 = name + QLatin1String(".backup1");
    Upload upload(store, name);
    const QString failed = upload.put(data);
    if (!failed.isEmpty())
        return failed;
    if (const QString gone = store.stillOwn(); !gone.isEmpty()) {
        upload.drop();
        lost = true;
        return gone;
    }
    const QString saved = QStringLiteral("ein anderer Lauf hat ihn seit dem Laden gespeichert");
    if (!stamp.isEmpty()) {
        shiftBackups(store, name);
        const DocumentStore::Aside moved = store.moveAsideIf(name, backup1, stamp);
        const QString error = failedStep(moveStep(name, backup1), store.lastError());
        switch (moved) {
        case DocumentStore::Aside::Done:
            break;
        case DocumentStore::Aside::Unknown:
            // The name may stand empty with the loaded document under ".backup1": the upload and its pointer
            // stay for the next run, as after a crash between steps 3 and 4.
            return error;
        case DocumentStore::Aside::Failed:
            // The backups go back one place only while the loaded document stands under its name: with the
            // name empty it may lie under ".backup1", where no older backup may go over it.
            switch (store.holds(name, QString())) {
            case DocumentStore::Holds::Stamp:
            case DocumentStore::Holds::Other:
                upload.drop();
                unshiftBackups(store, name);
                return error;
            case DocumentStore::Holds::Nothing:
                // Moved after all when ".backup1" holds it: it goes back first. Another save's document there
                // (that save between its steps 3 and 4) stays, as when the document was missing.
                if (store.holds(backup1, stamp) == DocumentStore::Holds::Stamp && !documentBack(store, backup1, name))
                    return error;
                upload.drop();
                unshiftBackups(store, name);
                return error;
            case DocumentStore::Holds::Unknown:
                // As Unknown: the upload and its pointer stay for the next run.
                return error;
            }
            return error;
        case DocumentStore::Aside::Other:
        case DocumentStore::Aside::Missing:
            upload.drop();
            lost = true;
            unshiftBackups(store, name);
            return moved == DocumentStore::Aside::Other
                       ? saved
                       : QStringLiteral("ein anderer Lauf speichert ihn gerade, oder er wurde entfernt");
        }
    }
    // A name that stands free takes the new document only while it is free.
    DocumentStore::PutBack placed = store.putBack(upload.name(), name);
    const QString error = failedStep(moveStep(upload.name(), name), store.lastError());
    if (placed == DocumentStore::PutBack::Failed && store.outcomeUnknown()) {
        const DocumentStore::Holds now = store.holds(name, store.stampOf(data));
        if (now == DocumentStore::Holds::Stamp)
            placed = DocumentStore::PutBack::Done;
        else if (now == DocumentStore::Holds::Other)
            placed = DocumentStore::PutBack::NameTaken;
    }
    if (placed == DocumentStore::PutBack::NameTaken) {
        upload.drop();
        lost = true;
        return saved;
    }
    if (placed == DocumentStore::PutBack::Failed) {
        // The name stands empty: what was there goes back; the upload stays for the next run only when
        // nothing could go back.
        if (stamp.isEmpty() || documentBack(store, backup1, name))
            upload.drop();
        return error;
    }
    upload.placed();
    return QString();
}
