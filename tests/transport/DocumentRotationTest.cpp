#include "support/TempDir.h"

#include "transport/DocumentRotation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// A remote store played by a real folder. Operations are counted; the failAt-th fails (failAt < 0:
// none), and after stopAfter operations the "connection" is gone (the caller crashed). The loseAt-th is done but
// its answer is lost, the serverErrorAt-th is not done and its outcome left open (a server's error); while
// lookFails, no look can read the folder either.
class FolderStore : public DocumentStore
{
public:
    explicit FolderStore(const QString& folder)
        : folder_(folder)
    {}

    int failAt = -1;
    int stopAfter = -1;
    int loseAt = -1;
    int serverErrorAt = -1;
    bool lookFails = false;
    // The next move aside is done and answered as refused (a store that judged its answer wrongly).
    bool moveAsideDoneButRefused = false;
    int operations = 0;
    QStringList log;

    bool putDocument(const QString& name, const QString& data) override
    {
        if (!step(QStringLiteral("put ") + name))
            return false;
        QFile file(path(name));
        return answered(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        file.write(data.toUtf8()) == data.toUtf8().size());
    }
    bool removeDocument(const QString& name) override
    {
        return step(QStringLiteral("delete ") + name) && answered(QFile::remove(path(name)));
    }
    bool renameDocument(const QString& from, const QString& to) override
    {
        if (!step(QStringLiteral("rename ") + from + QStringLiteral(" ") + to))
            return false;
        if (!QFileInfo(path(from)).isFile())
            return answered(false);
        QFile::remove(path(to));
        return answered(QFile::rename(path(from), path(to)));
    }
    PutBack putBack(const QString& from, const QString& to) override
    {
        if (!step(QStringLiteral("put back ") + from + QStringLiteral(" ") + to))
            return PutBack::Failed;
        const PutBack result = QFileInfo::exists(path(to)) ? PutBack::NameTaken
                               : QFileInfo(path(from)).isFile() && QFile::rename(path(from), path(to))
                                   ? PutBack::Done
                                   : PutBack::Failed;
        return answered(true) ? result : PutBack::Failed;
    }
    QString lastError() const override { return QStringLiteral("refused"); }
    bool outcomeUnknown() const override { return unknown_; }
    Holds holds(const QString& name, const QString& stamp) override
    {
        if (lookFails)
            return Holds::Unknown;
        const QString now = read(name);
        if (now == QLatin1String("<none>"))
            return Holds::Nothing;
        return !stamp.isEmpty() && now == stamp ? Holds::Stamp : Holds::Other;
    }
    QString stampOf(const QString& data) const override { return data; }
    // The content stands for the stamp. A move whose answer did not come is judged by a look, as the stores do.
    Aside moveAsideIf(const QString& name, const QString& aside, const QString& stamp) override
    {
        if (!step(QStringLiteral("move aside ") + name + QStringLiteral(" ") + aside))
            return unknown_ ? lookAside(name, aside, stamp) : Aside::Failed;
        const QString now = read(name);
        if (now == QLatin1String("<none>"))
            return Aside::Missing;
        if (now != stamp)
            return Aside::Other;
        QFile::remove(path(aside));
        const bool moved = QFile::rename(path(name), path(aside));
        if (moved && std::exchange(moveAsideDoneButRefused, false))
            return Aside::Failed;
        if (!answered(moved))
            return unknown_ ? lookAside(name, aside, stamp) : Aside::Failed;
        return Aside::Done;
    }
    // The uploads lying in the folder.
    QStringList uploads() const
    {
        return QDir(folder_)
            .entryList({QStringLiteral("*.upload*")}, QDir::Files)
            .filter(QRegularExpression(QStringLiteral(R"(\.upload~[0-9a-f]{6}$)")));
    }
    // Called before each operation with its text; may run another save on the same folder.
    std::function<void(const QString&)> before;

    QString read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }

private:
    // False when the operation is not to be done.
    bool step(const QString& what)
    {
        if (before)
            before(what);
        ++operations;
        unknown_ = operations == serverErrorAt;
        if (stopAfter >= 0 && operations > stopAfter)
            return false;
        log.append(what);
        return operations != failAt && operations != serverErrorAt;
    }
    // The answer of an operation that was done: lost at loseAt.
    bool answered(bool ok)
    {
        unknown_ = operations == loseAt;
        return ok && !unknown_;
    }
    Aside lookAside(const QString& name, const QString& aside, const QString& stamp)
    {
        if (lookFails)
            return Aside::Unknown;
        if (read(name) != QLatin1String("<none>"))
            return Aside::Failed;
        return read(aside) == stamp ? Aside::Done : Aside::Missing;
    }
    QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    QString folder_;
    bool unknown_ = false;
};

// After a save of "new" over "old" that ended anyhow, both are complete: the old or the new content under the name,
// or, with the name empty, the new one under the one upload its pointer names and the old one under ".backup1".
void expectNoContentLost(const FolderStore& store)
{
    const QString content = store.read(QStringLiteral("i"));
    if (content != QStringLiteral("<none>")) {
        EXPECT_TRUE(content == QStringLiteral("old") || content == QStringLiteral("new"));
        return;
    }
    ASSERT_EQ(store.uploads().size(), 1);
    EXPECT_EQ(store.read(store.uploads().first()), QStringLiteral("new"));
    EXPECT_EQ(store.read(UploadPointerName(store.uploads().first())), store.uploads().first());
    EXPECT_EQ(store.read(QStringLiteral("i.backup1")), QStringLiteral("old"));
}

} // namespace

TEST(DocumentRotation, KeepsTheThreeEarlierContentsNewestFirst)
{
    TempDir dir;
    FolderStore store(dir.path());
    for (const char* content : {"A", "B", "C", "D"})
        ASSERT_EQ(SaveWithBackups(store, QStringLiteral("index.dat"), QString::fromLatin1(content)), QString());
    EXPECT_EQ(store.read(QStringLiteral("index.dat")), QStringLiteral("D"));
    EXPECT_EQ(store.read(QStringLiteral("index.dat.backup1")), QStringLiteral("C"));
    EXPECT_EQ(store.read(QStringLiteral("index.dat.backup2")), QStringLiteral("B"));
    EXPECT_EQ(store.read(QStringLiteral("index.dat.backup3")), QStringLiteral("A"));

    ASSERT_EQ(SaveWithBackups(store, QStringLiteral("index.dat"), QStringLiteral("E")), QString());
    EXPECT_EQ(store.read(QStringLiteral("index.dat")), QStringLiteral("E"));
    EXPECT_EQ(store.read(QStringLiteral("index.dat.backup3")), QStringLiteral("B"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("index.dat.upload"))));
}

TEST(DocumentRotation, UploadsBeforeTouchingTheDocument)
{
    TempDir dir;
    FolderStore store(dir.path());
    SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
    store.log.clear();
    SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("new"));
    // Every save uploads under a name of its own, and names it in a pointer of its own while it replaces the
    // document.
    ASSERT_EQ(store.log.size(), 8);
    const QString upload = store.log.first().mid(4);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^i\\.upload~[0-9a-f]{6}$")).match(upload).hasMatch())
        << upload.toStdString();
    const QString pointer = UploadPointerName(upload);
    EXPECT_EQ(pointer, QStringLiteral("i.upload~~") + upload.right(6));
    const QStringList expected = {
        QStringLiteral("put ") + upload,
        QStringLiteral("put ") + pointer,
        QStringLiteral("delete i.backup3"),
        QStringLiteral("rename i.backup2 i.backup3"),
        QStringLiteral("rename i.backup1 i.backup2"),
        QStringLiteral("rename i i.backup1"),
        QStringLiteral("rename ") + upload + QStringLiteral(" i"),
        QStringLiteral("delete ") + pointer,
    };
    EXPECT_EQ(store.log, expected);
    store.log.clear();
    SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("newer"));
    EXPECT_NE(store.log.first(), QStringLiteral("put ") + upload);
    EXPECT_TRUE(store.uploads().isEmpty()) << store.uploads().join(u' ').toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("i.upload~*")}, QDir::Files).isEmpty());
}

// A failure at any step leaves a complete document under its own name and reports only when the new
// content did not arrive.
TEST(DocumentRotation, FailureAtEveryStepKeepsTheDocumentReachable)
{
    for (int failAt = 1; failAt <= 8; ++failAt) {
        SCOPED_TRACE(failAt);
        TempDir dir;
        FolderStore store(dir.path());
        SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
        store.operations = 0;
        store.failAt = failAt;

        const QString error = SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("new"));

        const QString content = store.read(QStringLiteral("i"));
        if (failAt == 1 || failAt == 7) {
            // The upload or the final rename failed: reported with its step, and the old document is back in place.
            EXPECT_TRUE(error.endsWith(failAt == 1 ? QStringLiteral(" hochladen: refused")
                                                   : QStringLiteral(" nach i verschieben: refused")))
                << error.toStdString();
            EXPECT_EQ(content, QStringLiteral("old"));
        } else {
            // Only a backup did not move, or the upload's name was not noted or not removed: the new content
            // still arrives.
            EXPECT_EQ(error, QString());
            EXPECT_EQ(content, QStringLiteral("new"));
        }
    }
}

// A crash after any number of steps leaves both contents complete: the newest under the name, or under
// the upload that the save's own pointer names while the previous one waits under ".backup1". So for the
// save that replaces only the document it loaded.
TEST(DocumentRotation, CrashAfterEveryStepLosesNoContent)
{
    for (const bool conditional : {false, true}) {
        for (int stopAfter = 0; stopAfter <= 8; ++stopAfter) {
            SCOPED_TRACE(stopAfter);
            SCOPED_TRACE(conditional ? "conditional" : "plain");
            TempDir dir;
            FolderStore store(dir.path());
            SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
            store.operations = 0;
            store.stopAfter = stopAfter;

            bool lost = false;
            if (conditional)
                SaveReplacingOnly(store, QStringLiteral("i"), QStringLiteral("new"), QStringLiteral("old"), lost);
            else
                SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("new"));

            EXPECT_FALSE(lost);
            expectNoContentLost(store);
        }
    }
}

// Saves that overlap each keep a pointer of their own: one that ends (placed, lost or left out) removes only
// its own, so a save stopped while the document's name stands empty still names its upload for the next
// run. A save that finds the name empty cannot tell what stood there last and loses, putting the backups back.
TEST(DocumentRotation, ASavesCleanUpNeverTouchesAnotherSavesPointer)
{
    struct Case
    {
        const char* what;
        bool conditional;
        // The step of the first save before which the second runs whole; the first stops right after.
        const char* at;
        // What the second loaded.
        QString otherLoaded;
        QString otherError;
        QString document;
    };
    const QString lostText = QStringLiteral("ein anderer Lauf hat ihn seit dem Laden gespeichert");
    const QString goneText = QStringLiteral("ein anderer Lauf speichert ihn gerade, oder er wurde entfernt");
    const QString old = QStringLiteral("old");
    const Case cases[] = {
        {"plain saves", false, "rename i.upload~", old, QString(), QStringLiteral("other")},
        {"the second finds the name empty", true, "put back i.upload~", old, goneText, QStringLiteral("<none>")},
        {"the second, built on an older document, finds the name empty",
         true,
         "put back i.upload~",
         QStringLiteral("older"),
         goneText,
         QStringLiteral("<none>")},
        {"the second finds the first's document", true, "delete i.upload~~", old, lostText, QStringLiteral("mine")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FolderStore store(dir.path());
        SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
        SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("older"));
        SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
        FolderStore other(dir.path());
        QString otherError = QStringLiteral("(not run)");
        store.before = [&](const QString& what) {
            if (!what.startsWith(QLatin1String(c.at)) || otherError != QLatin1String("(not run)"))
                return;
            bool lost = false;
            otherError =
                c.conditional
                    ? SaveReplacingOnly(other, QStringLiteral("i"), QStringLiteral("other"), c.otherLoaded, lost)
                    : SaveWithBackups(other, QStringLiteral("i"), QStringLiteral("other"));
            EXPECT_EQ(lost, !otherError.isEmpty());
            // The first save stops here, as if its computer went off.
            store.stopAfter = store.operations;
        };
        store.operations = 0;
        store.log.clear();
        bool lost = false;
        if (c.conditional)
            SaveReplacingOnly(store, QStringLiteral("i"), QStringLiteral("mine"), QStringLiteral("old"), lost);
        else
            SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("mine"));

        EXPECT_EQ(otherError, c.otherError);
        EXPECT_EQ(store.read(QStringLiteral("i")), c.document);
        const QString mine = store.log.first().mid(4);
        const QString pointer = UploadPointerName(mine);
        if (c.document == QLatin1String("mine")) {
            // Placed, only its pointer's removal was cut short.
            EXPECT_EQ(store.read(pointer), mine);
        } else {
            EXPECT_EQ(store.read(mine), QStringLiteral("mine"));
            EXPECT_EQ(store.read(pointer), mine);
        }
        if (c.document == QLatin1String("<none>")) {
            // What the first save moved aside is where the next run looks for it.
            EXPECT_EQ(store.read(QStringLiteral("i.backup1")), QStringLiteral("old"));
            EXPECT_EQ(store.read(QStringLiteral("i.backup2")), QStringLiteral("older"));
        }
        // Nothing of the second save's is left but what it placed.
        const QStringList pointers = QDir(dir.path()).entryList({QStringLiteral("i.upload~*")}, QDir::Files);
        EXPECT_EQ(pointers.filter(QStringLiteral("~~")), QStringList{pointer});
    }
}

// Saves meet: the one whose final rename fails takes back only what it moved, and only into a free name.
// What the others saved in between stays, and no upload is left behind.
TEST(DocumentRotation, AFailedSaveNeverPutsItsBackupOverAnotherSave)
{
    TempDir dir;
    FolderStore store(dir.path());
    SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
    FolderStore other(dir.path());
    QStringList otherErrors;
    store.before = [&](const QString& what) {
        // Just before this save's last rename, two other saves run whole; then the rename fails.
        if (what.startsWith(QStringLiteral("rename i.upload~")) && otherErrors.isEmpty()) {
            otherErrors << SaveWithBackups(other, QStringLiteral("i"), QStringLiteral("other"))
                        << SaveWithBackups(other, QStringLiteral("i"), QStringLiteral("newest"));
            store.failAt = store.operations + 1;
        }
    };
    store.operations = 0;
    EXPECT_TRUE(
        SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("mine")).endsWith(QStringLiteral(": refused")));
    EXPECT_EQ(otherErrors, (QStringList{QString(), QString()}));
    EXPECT_EQ(store.read(QStringLiteral("i")), QStringLiteral("newest"));
    EXPECT_EQ(store.read(QStringLiteral("i.backup1")), QStringLiteral("other"));
    EXPECT_TRUE(store.uploads().isEmpty()) << store.uploads().join(u' ').toStdString();
}

// The last rename fails and nothing goes back under the name (the put-back fails too, or there was no
// earlier document): the upload and the name of it stay, so the next run takes the newest content back
// instead of the older backup, or instead of nothing.
TEST(DocumentRotation, AFailedSaveThatCouldNotPutBackLeavesItsUploadForTheNextRun)
{
    struct Case
    {
        const char* what;
        bool earlier;
    };
    for (const Case& c : {Case{"rename and put back fail", true}, Case{"first save, rename fails", false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FolderStore store(dir.path());
        if (c.earlier)
            SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
        store.operations = 0;
        // The last rename fails, and so does the put-back; deletes would go through.
        store.before = [&](const QString& what) {
            if (what.startsWith(QStringLiteral("rename i.upload~")) || what.startsWith(QStringLiteral("put back")))
                store.failAt = store.operations + 1;
        };

        EXPECT_TRUE(
            SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("new")).endsWith(QStringLiteral(": refused")));

        EXPECT_EQ(store.read(QStringLiteral("i")), QStringLiteral("<none>"));
        ASSERT_EQ(store.uploads().size(), 1);
        EXPECT_EQ(store.read(store.uploads().first()), QStringLiteral("new"));
        EXPECT_EQ(store.read(UploadPointerName(store.uploads().first())), store.uploads().first());
        EXPECT_EQ(store.read(QStringLiteral("i.backup1")),
                  c.earlier ? QStringLiteral("old") : QStringLiteral("<none>"));
    }
}

// One step's answer does not come, or the server answers it with an error and leaves open whether it was done:
// the save looks before it decides. It reports success exactly when the new content stands under the name; a
// failure leaves the old content there, or (only where the look could not read either) the new one under the
// upload its pointer names with the old one under ".backup1", for the next run to take back.
TEST(DocumentRotation, AnAnswerThatDidNotComeIsLookedUpBeforeTheSaveDecides)
{
    for (const bool conditional : {false, true}) {
        for (const bool lost : {true, false}) {
            for (const bool lookFails : {false, true}) {
                for (int at = 1; at <= 10; ++at) {
                    SCOPED_TRACE(std::string(conditional ? "conditional, " : "plain, ") +
                                 (lost ? "answer lost" : "server error") + (lookFails ? ", look fails" : "") +
                                 ", step " + std::to_string(at));
                    TempDir dir;
                    FolderStore store(dir.path());
                    SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
                    store.operations = 0;
                    store.log.clear();
                    (lost ? store.loseAt : store.serverErrorAt) = at;
                    store.lookFails = lookFails;

                    bool lostToOther = false;
                    const QString error =
                        conditional
                            ? SaveReplacingOnly(
                                  store, QStringLiteral("i"), QStringLiteral("new"), QStringLiteral("old"), lostToOther)
                            : SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("new"));

                    EXPECT_FALSE(lostToOther);
                    const QString content = store.read(QStringLiteral("i"));
                    if (error.isEmpty()) {
                        EXPECT_EQ(content, QStringLiteral("new")) << store.log.join(u'\n').toStdString();
                    } else if (!lookFails) {
                        EXPECT_NE(content, QStringLiteral("new")) << error.toStdString();
                    }
                    // The name stands empty only where the look could not tell either.
                    EXPECT_TRUE(content != QStringLiteral("<none>") || lookFails)
                        << store.log.join(u'\n').toStdString();
                    expectNoContentLost(store);
                }
            }
        }
    }
}

// A conditional save whose move of the document aside fails without a text of its own still fails: the save
// names its step, and never reports a failure as success.
TEST(DocumentRotation, AFailedMoveAsideIsNeverASuccessEvenWithoutAText)
{
    class Quiet : public FolderStore
    {
    public:
        using FolderStore::FolderStore;
        QString lastError() const override { return QString(); }
    };
    TempDir dir;
    Quiet store(dir.path());
    SaveWithBackups(store, QStringLiteral("i"), QStringLiteral("old"));
    store.operations = 0;
    store.failAt = 6;
    bool lost = false;
    const QString error =
        SaveReplacingOnly(store, QStringLiteral("i"), QStringLiteral("new"), QStringLiteral("old"), lost);
    EXPECT_EQ(error, QStringLiteral("i nach i.backup1 verschieben: fehlgeschlagen"));
    EXPECT_EQ(store.read(QStringLiteral("i")), QStringLiteral("old"));
    EXPECT_TRUE(store.uploads().isEmpty());
}

// A move aside said to have failed that was done after all: the loaded document, under ".backup1" now, goes back
// under its name, and no older backup goes over it.
TEST(DocumentRotation, AMoveAsideRefusedThoughDoneNeverLetsAnOlderBackupTakeItsPlace)
{
    TempDir dir;
    FolderStore store(dir.path());
    for (const char* content : {"one", "two", "three"})
        ASSERT_EQ(SaveWithBackups(store, QStringLiteral("i"), QString::fromLatin1(content)), QString());
    store.moveAsideDoneButRefused = true;
    bool lost = false;
    const QString error =
        SaveReplacingOnly(store, QStringLiteral("i"), QStringLiteral("four"), QStringLiteral("three"), lost);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(store.moveAsideDoneButRefused) << "no move aside was asked for";
    EXPECT_EQ(store.read(QStringLiteral("i")), QStringLiteral("three"));
    EXPECT_EQ(store.read(QStringLiteral("i.backup1")), QStringLiteral("two"));
    EXPECT_EQ(store.read(QStringLiteral("i.backup2")), QStringLiteral("one"));
    EXPECT_TRUE(store.uploads().isEmpty());
}
