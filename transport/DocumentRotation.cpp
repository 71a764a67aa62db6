#include "transport/DocumentRotation.h"

#include "base/StdModulValues.h"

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
QString UploadName(const QString& name)
{
    return name + QStringLiteral(".upload~") + StdModul::RandomHex(6);
}

QString UploadPointerName(const QString& upload)
{
    return upload.left(upload.size() - 6) + QLatin1Char('~') + upload.right(6);
}

namespace {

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
            const QString error = store_.lastError();
            store_.removeDocument(name_);
            return error;
        }
        pointed_ = store_.putDocument(pointer_, name_.mid(name_.lastIndexOf(QLatin1Char('/')) + 1));
        return QString();
    }
    // The upload is in place: only the pointer goes.
    void placed()
    {
        if (pointed_)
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
    const bool hadDocument = store.renameDocument(name, backup1);

    if (store.renameDocument(upload.name(), name)) {
        upload.placed();
        return QString();
    }
    const QString error = store.lastError();
    // The upload goes only once the earlier content is back under the name, or another save's is there;
    // otherwise the name may be empty, and the upload with its pointer stays for the next run to take back.
    const DocumentStore::PutBack back = hadDocument ? store.putBack(backup1, name) : DocumentStore::PutBack::Failed;
    if (back != DocumentStore::PutBack::Failed)
        upload.drop();
    return error.isEmpty() ? QStringLiteral("rename failed: ") + upload.name() : error;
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
        if (moved != DocumentStore::Aside::Done) {
            const QString error = store.lastError();
            upload.drop();
            lost = moved == DocumentStore::Aside::Other || moved == DocumentStore::Aside::Missing;
            if (!lost)
                return error;
            unshiftBackups(store, name);
            return moved == DocumentStore::Aside::Other
                       ? saved
                       : QStringLiteral("ein anderer Lauf speichert ihn gerade, oder er wurde entfernt");
        }
    }
    // A name that stands free takes the new document only while it is free.
    const DocumentStore::PutBack placed = store.putBack(upload.name(), name);
    const QString error = store.lastError();
    if (placed == DocumentStore::PutBack::NameTaken) {
        upload.drop();
        lost = true;
        return saved;
    }
    if (placed == DocumentStore::PutBack::Failed) {
        // The name stands empty: what was there goes back; the upload stays for the next run only when
        // nothing could go back.
        if (stamp.isEmpty() || store.putBack(backup1, name) != DocumentStore::PutBack::Failed)
            upload.drop();
        return error.isEmpty() ? QStringLiteral("rename failed: ") + upload.name() : error;
    }
    upload.placed();
    return QString();
}
