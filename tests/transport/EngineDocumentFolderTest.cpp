/*
 * Runs document commands from two engines on one shared folder and checks the saved index, the
 * data files and the messages shown. A command goes through Computer::run to Brannock, which
 * returns the ID and, for a text fetch, the content through its own arguments. The checks then
 * read index.dat from disk, so either engine can see what the other has saved. The folder is what
 * the two engines have in common, and index.dat.lock marks it as taken during a change. Where a
 * command asks or reports something, a scripted prompter answers in place of the user.
 */
#include "base/StdFile.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "support/IndexText.h"
#include "support/RecordingOwner.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

// A shared document folder used by two computers, each with its own engine on the real connection.
namespace {

// The opener set in the constructor captures this, so the object has to stay at one address; the
// fixture holds it through a unique_ptr.
class Computer : public SyncEngine
{
public:
    explicit Computer(const QString& exchange)
        : SyncEngine(std::make_unique<vuskConnection>(), [] { return std::make_unique<vuskConnector>(); })
    {
        setOwner(&owner);
        Settings.SyncFolder = exchange;
        // Notes the address and reports success, so no desktop program is started.
        setDocumentOpener([this](const QString& file) {
            opened << file;
            return true;
        });
    }
    RecordingOwner owner;
    // The listed records as "icon tag indent record".
    QStringList listed() const
    {
        QStringList shown;
        // The record is the second argument but goes last in the text, so a test can check icon,
        // tag and indent with one startsWith. Each engine lists once in a test, so the size is
        // that of a single listing.
        for (const QStringList& args : owner.argsOf(QStringLiteral("ListFolder")))
            shown << args[0] + u' ' + args[2] + u' ' + args[3] + u' ' + args[1];
        return shown;
    }
    QStringList opened;

    // file and id are copies that Brannock may change. The ID handed back is the new one after an
    // upload without an ID, and the given one after a replacement. downloadtxt leaves the fetched
    // text in file, which is kept in lastFile.
    QString run(const QString& action, QString file = QString(), QString id = QString())
    {
        Brannock(action, file, id);
        lastFile = file;
        return id;
    }
    QString lastFile;
    // The record with that ID as the folder's index holds it now.
    QString record(const QString& id)
    {
        // Read from disk on each call, so a change saved by the other computer shows up without a
        // new listing.
        QString rest;
        TextFile::read(SyncEngine::folder() + QStringLiteral("index.dat"), rest);
        for (const QString& line : rest.split(QStringLiteral("\r\n")))
            if (line.startsWith(QStringLiteral("ID=") + id + QLatin1Char('|')))
                return line;
        // An empty text means there is no such record; the tests for deletion rely on it.
        return {};
    }
    QString field(const QString& id, const QString& key)
    {
        vuskSync_DataItem item(record(id));
        return item.GetItemValue(key);
    }
};

// A prompter that lets something happen (the other computer) when the lock question comes.
class ActingPrompter : public ScriptedPrompter
{
public:
    std::function<void()> onQuestion;
    Answer message(const Message& message) override
    {
        // Runs before the answer is returned, so the folder has already changed when the engine
        // acts on a Retry.
        if (onQuestion)
            onQuestion();
        return ScriptedPrompter::message(message);
    }
};

class DocumentFolder : public ::testing::Test
{
protected:
    TempDir dir;
    // Built from dir, which therefore has to be declared above it: members are initialised in the
    // order of their declaration.
    QString exchange = dir.path() + QStringLiteral("/exchange/");
    QString home = dir.path() + QStringLiteral("/home/");
    std::unique_ptr<Computer> a;
    std::unique_ptr<Computer> b;

    void SetUp() override
    {
        QDir().mkpath(exchange);
        QDir().mkpath(home);
        a = std::make_unique<Computer>(exchange);
        b = std::make_unique<Computer>(exchange);
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns a string.
    QString local(const QString& name, const QString& text)
    {
        EXPECT_TRUE(TextFile::write(home + name, text));
        return home + name;
    }
    // A file that cannot be opened gives "<missing>", so it cannot pass for an empty one.
    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
    bool locked() const { return QFile::exists(exchange + QStringLiteral("index.dat.lock")); }
};

TEST_F(DocumentFolder, TwoComputersAddFetchAndDeleteDocuments)
{
    const QString report = local(QStringLiteral("report.txt"), QStringLiteral("quarterly figures"));
    // No ID is given, so the command makes one. The data file in the exchange folder takes this ID
    // as its name.
    const QString fileId = a->run(QStringLiteral("upload"), report);
    ASSERT_FALSE(fileId.isEmpty());
    EXPECT_EQ(read(exchange + fileId), QStringLiteral("quarterly figures"));
    EXPECT_EQ(a->field(fileId, QStringLiteral("Type")), QStringLiteral("file"));
    EXPECT_EQ(a->field(fileId, QStringLiteral("Text")), report);
    EXPECT_EQ(a->field(fileId, QStringLiteral("DataFile")), fileId);
    // "quarterly figures" has 9 + 1 + 7 = 17 characters, one byte each.
    EXPECT_EQ(a->field(fileId, QStringLiteral("DataSize")), QStringLiteral("17"));
    EXPECT_TRUE(a->field(fileId, QStringLiteral("DataDate")).endsWith(QStringLiteral("UTC")));
    EXPECT_FALSE(locked());

    // The first line decides the type. Here it is a web address, so the record becomes a url with
    // that line as Text and both lines as DataUrl. "shopping" below is no address, so that record
    // becomes a text.
    const QString urlId = b->run(QStringLiteral("uploadtxt"), QStringLiteral("http://example.org/page\r\nsee there"));
    EXPECT_EQ(b->field(urlId, QStringLiteral("Type")), QStringLiteral("url"));
    EXPECT_EQ(b->field(urlId, QStringLiteral("Text")), QStringLiteral("http://example.org/page"));
    EXPECT_EQ(b->field(urlId, QStringLiteral("DataUrl")), QStringLiteral("http://example.org/page\r\nsee there"));
    const QString textId = b->run(QStringLiteral("uploadtxt"), QStringLiteral("shopping\r\nmilk"));
    EXPECT_EQ(b->field(textId, QStringLiteral("Type")), QStringLiteral("text"));
    EXPECT_EQ(b->field(textId, QStringLiteral("DataText")), QStringLiteral("shopping\r\nmilk"));

    // B lists what both have added, in index order.
    b->run(QString());
    ASSERT_EQ(b->listed().size(), 3);
    EXPECT_TRUE(b->listed()[0].startsWith(QStringLiteral("file file:") + fileId + QStringLiteral(" 0 ID=")));
    EXPECT_TRUE(b->listed()[1].startsWith(QStringLiteral("urldocument url:") + urlId + QStringLiteral(" 0 ")));
    EXPECT_TRUE(b->listed()[2].startsWith(QStringLiteral("window text:") + textId + QStringLiteral(" 0 ")));

    // B fetches A's document; each fetch counts a view.
    const QString copy = home + QStringLiteral("copy.txt");
    b->run(QStringLiteral("download"), copy, fileId);
    EXPECT_EQ(read(copy), QStringLiteral("quarterly figures"));
    EXPECT_EQ(b->field(fileId, QStringLiteral("Views")), QStringLiteral("1"));
    // downloadtxt needs no target path. B's fetch made the count 1 and A's makes it 2, because it
    // is kept in the shared index and not on each computer.
    a->run(QStringLiteral("downloadtxt"), QString(), fileId);
    EXPECT_EQ(a->lastFile, QStringLiteral("quarterly figures"));
    EXPECT_EQ(a->field(fileId, QStringLiteral("Views")), QStringLiteral("2"));
    a->run(QStringLiteral("downloadtxt"), QString(), textId);
    EXPECT_EQ(a->lastFile, QStringLiteral("shopping\r\nmilk"));

    // A text record is written exactly, without a line break added.
    const QString note = home + QStringLiteral("note.txt");
    a->run(QStringLiteral("download"), note, textId);
    EXPECT_EQ(read(note), QStringLiteral("shopping\r\nmilk"));

    // A comparison fetch changes nothing in the folder.
    const QString before = a->record(fileId);
    // The whole record is compared before and after, so a raised view count would be noticed just
    // like a change in another field.
    a->run(QStringLiteral("downloaddiff"), home + QStringLiteral("diff.txt"), fileId);
    EXPECT_EQ(read(home + QStringLiteral("diff.txt")), QStringLiteral("quarterly figures"));
    EXPECT_EQ(a->record(fileId), before);

    // B deletes A's document and an ID that names nothing.
    b->run(QStringLiteral("delete"), QString(), QStringLiteral("{00000000-0000-0000-0000-000000000000}\r\n") + fileId);
    // The unknown ID stood first in the list, so the delete had to pass over it to reach A's
    // document.
    EXPECT_TRUE(b->record(fileId).isEmpty());
    EXPECT_FALSE(QFile::exists(exchange + fileId));
    a->run(QString());
    EXPECT_EQ(a->listed().size(), 2);
    EXPECT_FALSE(locked());
}

TEST_F(DocumentFolder, ReplacingKeepsTheRecordInPlace)
{
    const QString id = a->run(QStringLiteral("uploadtxt"), QStringLiteral("first"));
    const QString other = a->run(QStringLiteral("uploadtxt"), QStringLiteral("second"));
    // With an ID given, the same command replaces the document and returns that ID. The type
    // changes from text to url, and a bare "\n" ends the first line as "\r\n" does.
    EXPECT_EQ(a->run(QStringLiteral("uploadtxt"), QStringLiteral("https://example.org/\nnew"), id), id);
    EXPECT_EQ(a->field(id, QStringLiteral("Type")), QStringLiteral("url"));
    EXPECT_EQ(a->field(id, QStringLiteral("Text")), QStringLiteral("https://example.org/"));
    a->run(QString());
    ASSERT_EQ(a->listed().size(), 2);
    // The record that was written last still comes first: it was changed in its place and not
    // moved to the end.
    EXPECT_TRUE(a->listed()[0].contains(id));
    EXPECT_TRUE(a->listed()[1].contains(other));

    // A file upload over a record with a CRC refreshes it.
    const QString file = local(QStringLiteral("a.txt"), QStringLiteral("one"));
    const QString fileId = a->run(QStringLiteral("upload"), file);
    EXPECT_TRUE(a->field(fileId, QStringLiteral("DataCRC")).isEmpty());
    // An upload writes no DataCRC, so the test has to plant one: it sets a keyword and then turns
    // "Keywords=x" into "DataCRC=1" in the index text.
    a->run(QStringLiteral("keywords"), fileId + QStringLiteral("\tx\n"));
    QString index;
    TextFile::read(exchange + QStringLiteral("index.dat"), index);
    index.replace(QStringLiteral("Keywords=x"), QStringLiteral("DataCRC=1"));
    ASSERT_TRUE(TextFile::write(exchange + QStringLiteral("index.dat"), withoutSum(index)));
    local(QStringLiteral("a.txt"), QStringLiteral("two"));
    EXPECT_EQ(a->run(QStringLiteral("upload"), file, fileId), fileId);
    EXPECT_EQ(read(exchange + fileId), QStringLiteral("two"));
    // The expected value comes from the local file, which holds "two" by now; the planted 1 must
    // not be left standing.
    EXPECT_EQ(a->field(fileId, QStringLiteral("DataCRC")), QString::number(StdFile::FileCrc32(file)));
}

TEST_F(DocumentFolder, KeywordsAndRatings)
{
    const QString id = a->run(QStringLiteral("uploadtxt"), QStringLiteral("doc"));
    // Each line is an ID, a tab and the value. The line for {nobody} comes first: it must neither
    // create a record nor keep the next line from being applied.
    a->run(QStringLiteral("keywords"), QStringLiteral("{nobody}\tlost\n") + id + QStringLiteral("\tred, blue\n"));
    a->run(QStringLiteral("eval"), id + QStringLiteral("\t5\n"));
    EXPECT_EQ(a->field(id, QStringLiteral("Keywords")), QStringLiteral("red, blue"));
    EXPECT_EQ(a->field(id, QStringLiteral("Eval")), QStringLiteral("5"));
    EXPECT_TRUE(a->record(QStringLiteral("{nobody}")).isEmpty());
    // An empty value takes the whole field out of the record and does not leave an empty
    // "Keywords=" behind.
    a->run(QStringLiteral("keywords"), id + QStringLiteral("\t\n"));
    EXPECT_FALSE(a->record(id).contains(QStringLiteral("Keywords")));
}

// Another computer saves while this one waits for the lock: its change must survive this command's save.
TEST_F(DocumentFolder, AChangeSavedWhileWaitingForTheLockIsKept)
{
    const QString id = a->run(QStringLiteral("uploadtxt"), QStringLiteral("doc"));
    ASSERT_TRUE(TextFile::write(exchange + QStringLiteral("index.dat.lock"), QStringLiteral("01.02.2024 10:00:00")));
    ActingPrompter prompter;
    prompter.answer(Prompter::Answer::Retry);
    QString otherId;
    prompter.onQuestion = [&] {
        // The lock has to go first, because B needs it for its own upload, which runs in the
        // middle of A's command.
        QFile::remove(exchange + QStringLiteral("index.dat.lock"));
        otherId = b->run(QStringLiteral("uploadtxt"), QStringLiteral("from b"));
    };
    // A has to work on the index as it is once the lock is free. Saving a copy read before the
    // wait would wipe out B's new record.
    a->run(QStringLiteral("keywords"), id + QStringLiteral("\tmine\n"));
    EXPECT_FALSE(otherId.isEmpty());
    EXPECT_EQ(a->field(otherId, QStringLiteral("Text")), QStringLiteral("from b"));
    EXPECT_EQ(a->field(id, QStringLiteral("Keywords")), QStringLiteral("mine"));
    EXPECT_FALSE(locked());
}

TEST_F(DocumentFolder, OpeningHandsOnlyFetchedFilesAndWebPagesToTheDesktop)
{
    const QString fileId = a->run(QStringLiteral("upload"), local(QStringLiteral("plan.txt"), QStringLiteral("plan")));
    const QString webId = a->run(QStringLiteral("uploadtxt"), QStringLiteral("https://example.org/x"));
    const QString textId = a->run(QStringLiteral("uploadtxt"), QStringLiteral("just text"));

    a->run(QStringLiteral("open"), QString(), fileId);
    ASSERT_EQ(a->opened.size(), 1);
    // The opened copy carries the name of the uploaded file and not the ID under which the folder
    // stores it, so its ending is kept.
    EXPECT_TRUE(a->opened[0].endsWith(QStringLiteral("/plan.txt")));
    EXPECT_EQ(read(a->opened[0]), QStringLiteral("plan"));
    a->run(QStringLiteral("open"), QString(), webId);
    // A web page is handed over as its address; no file is fetched for it.
    EXPECT_EQ(a->opened.last(), QStringLiteral("https://example.org/x"));
    a->run(QStringLiteral("open"), QString(), textId);
    EXPECT_TRUE(a->opened.last().endsWith(QStringLiteral(".txt")));
    EXPECT_EQ(read(a->opened.last()), QStringLiteral("just text"));
    EXPECT_EQ(a->opened.size(), 3);

    // A missing data file: the box titled "Öffnen", the view still counted, nothing opened.
    QFile::remove(exchange + fileId);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    a->run(QStringLiteral("open"), QString(), fileId);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Öffnen"));
    // The first open made the count 1, and this one makes it 2 although the file could not be
    // fetched.
    EXPECT_EQ(a->field(fileId, QStringLiteral("Views")), QStringLiteral("2"));
    EXPECT_EQ(a->opened.size(), 3);

    // Addresses of other schemes are never opened.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm"}) {
        // The record is written straight into the index and does not come from an upload, so the
        // address has to be checked at the time of opening.
        ASSERT_TRUE(
            TextFile::write(exchange + QStringLiteral("index.dat"),
                            QStringLiteral("ID={U}|Type=url|Text=x|DataUrl=%1\r\n").arg(QLatin1String(address))));
        a->run(QStringLiteral("open"), QString(), QStringLiteral("{U}"));
        EXPECT_EQ(a->opened.size(), 3) << address;
    }
}

TEST_F(DocumentFolder, ProblemsAreShownInABox)
{
    // Serves twice: the record shows that the failing commands change nothing, and k.txt is the
    // file that the third case tries to upload.
    const QString id = a->run(QStringLiteral("upload"), local(QStringLiteral("k.txt"), QStringLiteral("k")));
    const struct
    {
        const char* action;
        QString file;
        QString id;
        const char* title;
        // A null text leaves the wording open; title and icon are still checked.
        const char* text;
    } cases[] = {
        {"Upload", {}, {}, "Brannock", "unknown command: Upload"},
        {"upload", home + QStringLiteral("missing.txt"), {}, "Upload", nullptr},
        {"upload", home + QStringLiteral("k.txt"), QStringLiteral("../escape"), "Upload", nullptr},
    };
    // "Upload" with a capital letter is unknown, so command names depend on case. The third case
    // passes "../escape" as the ID, and since the ID serves as the data file's name, the file
    // would land above the exchange folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        const QString before = a->record(id);
        a->run(QString::fromLatin1(c.action), c.file, c.id);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
        if (c.text) {
            EXPECT_EQ(prompter.messages[0].text, QString::fromLatin1(c.text));
        }
        EXPECT_EQ(a->record(id), before);
        EXPECT_FALSE(locked());
        // exchange + "../escape" would be this path.
        EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/escape")));
    }
}

TEST_F(DocumentFolder, ADataFileThatCannotBeDeletedKeepsItsRecord)
{
    const QString keep = a->run(QStringLiteral("upload"), local(QStringLiteral("k.txt"), QStringLiteral("k")));
    const QString gone = a->run(QStringLiteral("uploadtxt"), QStringLiteral("gone"));
    // The data file became a folder with content: it cannot be deleted as a document.
    QFile::remove(exchange + keep);
    QDir().mkpath(exchange + keep + QStringLiteral("/inner"));
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    // The document that cannot be deleted comes first, so its failure must not keep the second one
    // from going.
    a->run(QStringLiteral("delete"), QString(), keep + QStringLiteral("\n") + gone);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Löschen"));
    // The record has to stay as long as its data does, or nothing in the index would lead to what
    // is left in the folder.
    EXPECT_FALSE(a->record(keep).isEmpty());
    EXPECT_TRUE(a->record(gone).isEmpty());
    EXPECT_FALSE(locked());
}

} // namespace
