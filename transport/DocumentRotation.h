#pragma once

#include <QString>
#include <QtGlobal>

// What a remote exchange folder (FTP, WebDAV) offers for replacing a whole document while keeping its
// three older contents as ".backup1" (newest) to ".backup3".
class DocumentStore
{
public:
    virtual ~DocumentStore() = default;
    // Writes the complete content under the name, replacing what is there; false when it is not all there.
    virtual bool putDocument(const QString& name, const QString& data) = 0;
    virtual bool removeDocument(const QString& name) = 0;
    // Renames, replacing an existing target when the store allows it.
    virtual bool renameDocument(const QString& from, const QString& to) = 0;
    enum class PutBack { Done, NameTaken, Failed };
    // Renames only onto a free name: a document that someone else put there meanwhile stays (NameTaken).
    virtual PutBack putBack(const QString& from, const QString& to) = 0;
    // Text of the last failure.
    virtual QString lastError() const = 0;
    // The last failed request may have been done all the same: no answer came (the connection closed, a
    // time-out) or the server's error (HTTP 5xx) left it open. Only a look at the store tells.
    virtual bool outcomeUnknown() const { return false; }
    enum class Holds { Stamp, Other, Nothing, Unknown };
    // What stands under the name: the document of stamp (Stamp), another one (Other; any document when stamp is
    // ""), none (Nothing), or the look failed as well (Unknown).
    virtual Holds holds(const QString& name, const QString& stamp)
    {
        Q_UNUSED(name);
        Q_UNUSED(stamp);
        return Holds::Unknown;
    }
    // The stamp (SyncDatabase::Stamp) the store's look finds for data once it is stored.
    virtual QString stampOf(const QString& data) const;
    // "" while the save may go on to its steps that touch the document; otherwise why not (the lease of the
    // folder lock ended while the save stood still). Asked right before the first of those steps.
    virtual QString stillOwn() { return {}; }
    enum class Aside { Done, Other, Missing, Failed, Unknown };
    // Moves the document to aside (a backup's name, replaced) only while it is the one of stamp
    // (SyncDatabase::Stamp); Other when another document stands there, which then stays or is put back under
    // its name; Missing when none does; Failed when it stands under its name (lastError says why); Unknown when
    // the move may have been done and no look could tell (the document may be under aside, its name empty).
    virtual Aside moveAsideIf(const QString& name, const QString& aside, const QString& stamp)
    {
        Q_UNUSED(name);
        Q_UNUSED(aside);
        Q_UNUSED(stamp);
        return Aside::Failed;
    }
};

// Replaces the document `name` by data through the store, rotating the backups. Returns "" on success (the new
// content stands under the name, read back where an answer did not come), else the step that failed and why;
// the document then still holds a complete content (see the comment in the source).
// The new content goes up under a name of this save's own (UploadName).
QString SaveWithBackups(DocumentStore& store, const QString& name, const QString& data);
// The same, conditional: the new content goes in place only while the document is still the one of stamp
// ("" = only while there is none). lost is set when another run's document stands there; it stays.
QString
SaveReplacingOnly(DocumentStore& store, const QString& name, const QString& data, const QString& stamp, bool& lost);
// "<name>.upload~" and six hex digits, new for every save.
QString UploadName(const QString& name);
// The pointer of one save to its upload: the upload's name with "~" before its digits ("<name>.upload~~"
// and the six digits). It holds the upload's file name while the save is under way; each save writes and
// removes only its own.
QString UploadPointerName(const QString& upload);
