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
//      When nothing could go back, the upload and its name stay, as after a crash between 3 and 4.
//
// A crash between 3 and 4 leaves both contents complete on the server; only the name is missing. The
// upload's name stands in `name.upload~` from step 1 to the end of step 4, so the next run takes the upload
// back rather than the older backup.
QString UploadName(const QString& name)
{
    return name + QStringLiteral(".upload~") + StdModul::RandomHex(6);
}

QString UploadPointerName(const QString& name)
{
    return name + QStringLiteral(".upload~");
}

QString SaveWithBackups(DocumentStore& store, const QString& name, const QString& data)
{
    const QString upload = UploadName(name);
    const QString backup1 = name + QLatin1String(".backup1");
    const QString backup2 = name + QLatin1String(".backup2");
    const QString backup3 = name + QLatin1String(".backup3");

    if (!store.putDocument(upload, data)) {
        const QString error = store.lastError();
        store.removeDocument(upload);
        return error;
    }
    // The upload's name, for a run that finds the document missing after a crash between steps 3 and 4.
    const QString pointer = UploadPointerName(name);
    const bool pointed = store.putDocument(pointer, upload.mid(upload.lastIndexOf(QLatin1Char('/')) + 1));

    store.removeDocument(backup3);
    store.renameDocument(backup2, backup3);
    store.renameDocument(backup1, backup2);
    const bool hadDocument = store.renameDocument(name, backup1);

    if (store.renameDocument(upload, name)) {
        if (pointed)
            store.removeDocument(pointer);
        return QString();
    }
    const QString error = store.lastError();
    // The upload goes only once the earlier content is back under the name, or another save's is there;
    // otherwise the name may be empty, and the upload with its pointer stays for the next run to take back.
    const DocumentStore::PutBack back = hadDocument ? store.putBack(backup1, name) : DocumentStore::PutBack::Failed;
    if (back != DocumentStore::PutBack::Failed) {
        store.removeDocument(upload);
        if (pointed)
            store.removeDocument(pointer);
    }
    return error.isEmpty() ? QStringLiteral("rename failed: ") + upload : error;
}

// The conditional save shifts the backups, then moves the document to ".backup1" only while it is the one the
// run loaded (moveAsideIf: checked there), and puts the upload in place only onto the free name (putBack): a
// save of another run in between is never replaced, and no step writes into what another run wrote. While
// the name stands empty, the loaded document is complete under ".backup1" and the new one under the upload
// that the pointer names, as in the unconditional save. A save that loses has cost a backup at most.
QString
SaveReplacingOnly(DocumentStore& store, const QString& name, const QString& data, const QString& stamp, bool& lost)
{
    lost = false;
    const QString upload = UploadName(name);
    const QString backup1 = name + QLatin1String(".backup1");
    if (!store.putDocument(upload, data)) {
        const QString error = store.lastError();
        store.removeDocument(upload);
        return error;
    }
    const QString pointer = UploadPointerName(name);
    const bool pointed = store.putDocument(pointer, upload.mid(upload.lastIndexOf(QLatin1Char('/')) + 1));
    const auto dropUpload = [&] {
        store.removeDocument(upload);
        if (pointed)
            store.removeDocument(pointer);
    };
    const QString saved = QStringLiteral("ein anderer Lauf hat ihn seit dem Laden gespeichert");
    bool movedAside = false;
    if (!stamp.isEmpty()) {
        store.removeDocument(name + QLatin1String(".backup3"));
        store.renameDocument(name + QLatin1String(".backup2"), name + QLatin1String(".backup3"));
        store.renameDocument(backup1, name + QLatin1String(".backup2"));
        const DocumentStore::Aside moved = store.moveAsideIf(name, backup1, stamp);
        // A name that stands free takes the new document only while it is free (putBack below).
        if (moved != DocumentStore::Aside::Done && moved != DocumentStore::Aside::Missing) {
            const QString error = store.lastError();
            dropUpload();
            lost = moved == DocumentStore::Aside::Other;
            return lost ? saved : error;
        }
        movedAside = moved == DocumentStore::Aside::Done;
    }
    const DocumentStore::PutBack placed = store.putBack(upload, name);
    const QString error = store.lastError();
    if (placed == DocumentStore::PutBack::NameTaken) {
        dropUpload();
        lost = true;
        return saved;
    }
    if (placed == DocumentStore::PutBack::Failed) {
        // The name stands empty: what was there goes back; the upload stays for the next run only when
        // nothing could go back.
        if (stamp.isEmpty() || !movedAside || store.putBack(backup1, name) != DocumentStore::PutBack::Failed)
            dropUpload();
        return error.isEmpty() ? QStringLiteral("rename failed: ") + upload : error;
    }
    if (pointed)
        store.removeDocument(pointer);
    return QString();
}
