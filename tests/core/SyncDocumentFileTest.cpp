/*
 * Tests reading and writing of SyncDocument configuration files, mostly by loading a text, saving
 * it under another name and comparing the two as UTF-8. The fixture's load and saved form that
 * path, while tree and expectIdsAndVersions show the items in memory. Further tests cover the
 * older line form, damaged input, scrambled passwords and the file head. The last ones deal with
 * the state note that collects item states between saves, and with header lines kept readable for
 * the previous release. Tests that load or save repeatedly reuse one document, so they also rely
 * on Load replacing its contents.
 */
#include "base/StdHttp.h"
#include "base/StdModulText.h"
#include "base/StdTime.h"
#include "base/TextFile.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleHeader.h"
#include "core/vuskSyncModuleStatus.h"
#include "support/TempDir.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Whole file texts compare as UTF-8, so a failure shows the lines.
std::string utf8(const QString& value)
{
    return value.toStdString();
}

// A list as one line each, so a failure shows them.
std::string lines(const QStringList& list)
{
    return list.join(u'\n').toStdString();
}

// The three IDs differ because items sharing an ID do not all keep it on loading.
const QString kId1 = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC96401}");
const QString kId2 = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC96402}");
const QString kId3 = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC96403}");

class SyncDocumentFileTest : public ::testing::Test
{
protected:
    TempDir dir;
    // One document serves a whole test; what a test sets on it stays until Load or Clear.
    SyncDocument doc;

    // load and this default share "work.sync", so path() with no argument is the file load wrote
    // last under its default name.
    QString path(const char* name = "work.sync") const { return dir.file(QString::fromUtf8(name)); }

    void load(const QString& text, const char* name = "work.sync")
    {
        // Encoded the way the program stores its text files, so non-ASCII names arrive as they
        // would from a real file.
        dir.write(QString::fromUtf8(name), TextFile::encode(text));
        doc.Load(path(name));
    }
    // Saves doc under a new name and returns the file's text.
    QString saved(const char* name = "saved.sync")
    {
        // The document stays bound to the new name afterwards. Whatever depends on the file name,
        // such as the state note, then follows "saved.sync" and no longer "work.sync".
        doc.setFilename(path(name));
        EXPECT_TRUE(doc.Save()) << doc.LastError.toStdString();
        return TextFile::decode(dir.read(QString::fromUtf8(name)));
    }
    // The IDs and versions of the items below the first top-level item, in their order.
    void expectIdsAndVersions(const QStringList& ids, const QStringList& versions, int round) const
    {
        QStringList readIds;
        QStringList readVersions;
        // GetNext moves the item on before the first use, so the starting item is itself not
        // listed. Starting at the first top-level item leaves out that folder and lists what comes
        // after it.
        vuskSync_ItemPtr item = doc.RootItem->FirstChild();
        while (SyncDocument::GetNext(item)) {
            readIds << item->ParameterID();
            readVersions << item->ParameterVersion();
        }
        // The round is printed on failure, which tells a first reading from one after a save.
        EXPECT_EQ(lines(readIds), lines(ids)) << round;
        EXPECT_EQ(lines(readVersions), lines(versions)) << round;
    }
    // "key=name|flags" lines of the tree, depth-first, indented like the file.
    QStringList tree() const
    {
        QStringList lines;
        // Starting at the root leaves the root out of the list.
        vuskSync_ItemPtr item = doc.RootItem;
        while (SyncDocument::GetNext(item)) {
            // A version may contain bars itself, so
            // "File=plan.txt|0|ID|20200301100000UTC|99|0|20200301090000" is still one name, one
            // flags number, one ID and one version.
            lines << QString(item->Indent(), QLatin1Char(' ')) + item->Key + QLatin1Char('=') +
                         item->ParameterFilename() + QLatin1Char('|') + QString::number(item->flags) +
                         QLatin1Char('|') + item->ParameterID() + QLatin1Char('|') + item->ParameterVersion();
        }
        return lines;
    }
};

// A configuration in the current form, as this program writes it.
QString currentFormText()
{
    // The lines stand in the order in which the writer puts them, because several tests expect a
    // save to return exactly this text. Placeholders 1 to 3 take scrambled passwords and 4 to 6
    // the item IDs. All six go into one arg call, which fills them in a single pass, so a "%"
    // inside a scrambled password is not taken for another placeholder.
    return QStringLiteral("Name=Büro\r\n"
                          "Type=pellvar\r\n"
                          "SyncFolder=ftp://sync:%1@ftp.example.com/büro/\r\n"
                          "Flags=zip encrypt\r\n"
                          "Include=file *.doc\\nage<30\\n\r\n"
                          "Exclude=file ~*\\n\r\n"
                          "BackupCycles=5\r\n"
                          "Reconnect=5/2000\r\n"
                          "PPPConnect=Büro-VPN|disconnect\r\n"
                          "Schedule=windows:Büro\r\n"
                          "ScriptPre=/usr/local/bin/mount-share\r\n"
                          "FilePattern=[ID][EXT]\r\n"
                          "EncryptExtension=.bf\r\n"
                          "Key=%2\r\n"
                          "SendMail=smtp://me:%3@mail.example.com:587/me@example.com/you@example.com\r\n"
                          "Log=/home/u/logs\r\n"
                          "Version=3.0.4\r\n"
                          "\r\n"
                          "$Docs=/home/u/Dokumente\r\n"
                          // A variable the user wrote that no item uses stays.
                          "$Web=http://example.com/dav\r\n"
                          "\r\n"
                          "Path=$Docs, scan\r\n"
                          "\r\n"
                          "Path=/\r\n"
                          " Path=home\r\n"
                          "  Path=u\r\n"
                          "   Path=Projekte, scan\r\n"
                          "   File=notes\\, 2020.txt, %4, 20200201090000UTC|1234\r\n"
                          "   File=plan.txt, %5, 20200301100000UTC|99|0|20200301090000\r\n"
                          "\r\n"
                          "Url=http://example.com/\r\n"
                          " Url=http://example.com/a.html, %6, 20200401120000UTC\r\n")
        .arg(StdHttp::ScramblePassword(QStringLiteral("ftp secret")),
             StdHttp::ScramblePassword(QStringLiteral("0123456789abcdef")),
             StdHttp::ScramblePassword(QStringLiteral("mail secret")),
             kId1,
             kId2,
             kId3);
}

TEST_F(SyncDocumentFileTest, CurrentFormRoundTripsByteForByte)
{
    const QString text = currentFormText();
    load(text);
    EXPECT_EQ(doc.LastError, QString());
    EXPECT_EQ(doc.Name, QStringLiteral("Büro"));
    EXPECT_EQ(doc.typ, QStringLiteral("pellvar"));
    // In the file a rule ends with a backslash and an "n"; in memory it ends with a real line
    // break.
    EXPECT_EQ(doc.Include, QStringLiteral("file *.doc\r\nage<30\r\n"));
    EXPECT_EQ(doc.BackupCycles, 5);
    EXPECT_EQ(doc.Reconnect, QStringLiteral("5/2000"));
    EXPECT_EQ(doc.EncryptExtension, QStringLiteral(".bf"));
    // Secrets are plain in memory only.
    EXPECT_EQ(doc.SavedKey, QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(doc.SendMail,
              QStringLiteral("smtp://me:mail secret@mail.example.com:587/me@example.com/you@example.com"));
    EXPECT_EQ(doc.GetDir(QStringLiteral("Docs")), QStringLiteral("/home/u/Dokumente"));
    // Flag 1 marks a scanned folder, 2 a folder that only leads to others, and files and addresses
    // have 0. The escaped comma in "notes\, 2020.txt" is plain again in memory.
    EXPECT_EQ(
        tree(),
        QStringList(
            {QStringLiteral("Path=$Docs|1||"),
             QStringLiteral("Path=/|2||"),
             QStringLiteral(" Path=home|2||"),
             QStringLiteral("  Path=u|2||"),
             QStringLiteral("   Path=Projekte|1||"),
             QStringLiteral("   File=notes, 2020.txt|0|") + kId1 + QStringLiteral("|20200201090000UTC|1234"),
             QStringLiteral("   File=plan.txt|0|") + kId2 + QStringLiteral("|20200301100000UTC|99|0|20200301090000"),
             QStringLiteral("Url=http://example.com/|0||"),
             QStringLiteral(" Url=http://example.com/a.html|0|") + kId3 + QStringLiteral("|20200401120000UTC")}));

    // Comparing the whole text also covers what the checks above leave out, such as the line
    // order, the escapes and the scrambling.
    EXPECT_EQ(utf8(saved()), utf8(text));
}

// The deletions an earlier build kept in mind: the line is read without a word and left out of the next save.
TEST_F(SyncDocumentFileTest, TheLineOfKeptDeletionsIsReadAndDroppedOnTheNextSave)
{
    const QString text = currentFormText();
    QString withLine = text;
    withLine.replace(QStringLiteral("Log=/home/u/logs\r\n"),
                     QStringLiteral("Log=/home/u/logs\r\nIndexDeleted={0A0B0C0D-1111-2222-3333-444455556666} 12 "
                                    "5f3a9c %1/20200201090000UTC/1234/0\r\n")
                         .arg(kId1));
    load(withLine);
    EXPECT_EQ(doc.LastError, QString());
    // The same nine items as in the unchanged text: the extra header line must not turn into an
    // item.
    EXPECT_EQ(tree().size(), 9);
    EXPECT_EQ(utf8(saved()), utf8(text));
}

// An empty "Name=" stays empty over a save and a load; only a file without the line is named after the file.
TEST_F(SyncDocumentFileTest, AnEmptyNameRoundTripsByteForByte)
{
    QString text = currentFormText();
    text.replace(QStringLiteral("Name=Büro\r\n"), QStringLiteral("Name=\r\n"));
    load(text);
    EXPECT_EQ(doc.Name, QString());
    EXPECT_EQ(utf8(saved()), utf8(text));
    // Cutting the text at "Type=" drops the Name line altogether. The name then comes from
    // "work.sync", the file load writes to, without its extension.
    load(text.mid(text.indexOf(QStringLiteral("Type="))));
    EXPECT_EQ(doc.Name, QStringLiteral("work"));
}

// Indents of more blanks than the writer puts in one piece, in both writers (bytes straight or through the text).
TEST_F(SyncDocumentFileTest, DeepItemsRoundTripByteForByte)
{
    for (const QString& folder : {QStringLiteral("d"), QStringLiteral("ü")}) {
        QString text = QStringLiteral("Name=Tief\r\nFilePattern=[ID][EXT]\r\nVersion=3.0.4\r\n\r\nPath=/\r\n");
        // Each folder lies one blank deeper than the one before, so the file at the end has 71
        // blanks. The two folder names make one text pure ASCII and the other not.
        for (int depth = 1; depth <= 70; ++depth)
            text += QString(depth, QLatin1Char(' ')) + QStringLiteral("Path=") + folder + QString::number(depth) +
                    QStringLiteral("\r\n");
        text += QString(71, QLatin1Char(' ')) + QStringLiteral("File=f.txt, ") + kId1 + QStringLiteral("\r\n");
        load(text);
        EXPECT_EQ(doc.LastError, QString());
        EXPECT_EQ(utf8(saved()), utf8(text)) << folder.toStdString();
    }
}

TEST_F(SyncDocumentFileTest, OldFormLoadsWithThreeBlanksPerLevelAndSavesInTheCurrentForm)
{
    // With no Version line the whole text is read in the old form, where three blanks make one
    // level. "Flag", "Dir[Eigene]", "date<30" and "attr h" are older spellings, which the save
    // below turns into "Flags", "$Eigene", "age<30" and "attr +h". The blanks around
    // "autoexec.bat" and its ID belong to neither.
    load(QStringLiteral("Name=Alt\r\n"
                        "Type=pellvar\r\n"
                        "SyncFolder=\\\\server\\share\\sync\\\r\n"
                        "Flag=zip path\r\n"
                        "Include=*.doc|date<30\r\n"
                        "Exclude=attr h\r\n"
                        "Dir[Eigene]=C:\\Eigene Dateien\r\n"
                        "\r\n"
                        "Path=$Eigene\r\n"
                        "Path=C:\r\n"
                        "   Path=Daten\r\n"
                        "      File=brief\\alt.doc, %1, 20050201100000UTC\r\n"
                        "   File=  autoexec.bat , %2 , 20050101080000UTC|12 \r\n")
             .arg(kId1, kId2));
    EXPECT_EQ(doc.LastError, QString());
    EXPECT_EQ(doc.flags, QStringLiteral("zip path"));
    EXPECT_EQ(doc.Include, QStringLiteral("file *.doc\r\nage<30\r\n"));
    EXPECT_EQ(doc.Exclude, QStringLiteral("attr +h\r\n"));
    // There is no FilePattern line, so the pattern is derived from the "path" flag.
    EXPECT_EQ(doc.FilePattern, QStringLiteral("[SUBPATH][FILE][EXT]"));
    EXPECT_EQ(doc.GetDir(QStringLiteral("Eigene")), QStringLiteral("C:\\Eigene Dateien"));

    // Every folder is scanned; a name with "\" is a path below the root ("brief\alt.doc" is not unescaped).
    EXPECT_EQ(utf8(saved()),
              utf8(QStringLiteral("Name=Alt\r\n"
                                  "Type=pellvar\r\n"
                                  "SyncFolder=\\\\server\\share\\sync\\\r\n"
                                  "Flags=zip path\r\n"
                                  "Include=file *.doc\\nage<30\\n\r\n"
                                  "Exclude=attr +h\\n\r\n"
                                  "FilePattern=[SUBPATH][FILE][EXT]\r\n"
                                  "Version=3.0.4\r\n"
                                  "\r\n"
                                  "$Eigene=C:\\Eigene Dateien\r\n"
                                  "\r\n"
                                  "Path=$Eigene, scan\r\n"
                                  "\r\n"
                                  "Path=brief\r\n"
                                  " File=alt.doc\r\n"
                                  "\r\n"
                                  "Path=C:, scan\r\n"
                                  " Path=Daten\r\n"
                                  " File=autoexec.bat, %1, 20050101080000UTC|12\r\n")
                       .arg(kId2)));
}

TEST_F(SyncDocumentFileTest, VersionLineDecidesTheFormOfTheLinesAfterIt)
{
    struct Case
    {
        const char* version;
        bool old;
    };
    // Version parts compare as numbers from left to right. 2.0.32 is the last old form and 2.0.33
    // the first current one; "2.1" is current because 1 is greater than 0 in the second part, and
    // "1.9" is old because of its first.
    const Case cases[] = {
        {nullptr, true},
        {"2.0.32", true},
        {"1.9", true},
        {"2.0.33", false},
        {"2.1", false},
        {"3.0.4", false},
        // A part too large for any integer compares as the number it is.
        {"99999999999999999999.0.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "no Version line");
        const QString versionLine =
            c.version ? QStringLiteral("Version=") + QString::fromUtf8(c.version) + QStringLiteral("\r\n") : QString();
        // "Path=before" is read before the version is known and so always in the old form; only
        // the line after it depends on the row.
        load(QStringLiteral("Path=before\r\n") + versionLine + QStringLiteral("Path=after\r\n"));
        // Old-form "Path" lines are scanned folders (flag 1), current-form ones not (flag 2).
        const QStringList lines = tree();
        ASSERT_EQ(lines.size(), 2);
        // The tree is in name order, not file order, so "after" comes first.
        EXPECT_EQ(lines.at(0), QStringLiteral("Path=after|") + (c.old ? QLatin1Char('1') : QLatin1Char('2')) + "||");
        EXPECT_EQ(lines.at(1), QStringLiteral("Path=before|1||"));
    }
}

TEST_F(SyncDocumentFileTest, SmallConfigurationsAreWrittenExactly)
{
    struct Case
    {
        const char* name;
        std::function<void(SyncDocument&)> set;
        const char* expected;
    };
    // Values equal to their default are left out, apart from the name. An empty extension differs
    // from the default "$" and is therefore written, while a negative cycle count is dropped. A
    // line break inside a value becomes a blank; otherwise "File=/etc/passwd" would stand on a
    // line of its own and be read as an item. A variable set in memory that no item uses is left
    // out too, unlike the $Web of currentFormText, which came from a file.
    const Case cases[] = {
        // The name is written also when it is empty: a load without the line would name it after the file.
        {"defaults", [](SyncDocument&) {}, "Name=\r\nVersion=3.0.4\r\n"},
        {"name only", [](SyncDocument& d) { d.Name = QStringLiteral("Test"); }, "Name=Test\r\nVersion=3.0.4\r\n"},
        {"empty extension",
         [](SyncDocument& d) { d.EncryptExtension.clear(); },
         "Name=\r\nEncryptExtension=\r\nVersion=3.0.4\r\n"},
        {"empty reconnect", [](SyncDocument& d) { d.Reconnect.clear(); }, "Name=\r\nVersion=3.0.4\r\n"},
        {"negative cycles", [](SyncDocument& d) { d.BackupCycles = -3; }, "Name=\r\nVersion=3.0.4\r\n"},
        {"line break in a plain value",
         [](SyncDocument& d) { d.Name = QStringLiteral("a\r\nFile=/etc/passwd\nb"); },
         "Name=a File=/etc/passwd b\r\nVersion=3.0.4\r\n"},
        {"unused variable",
         [](SyncDocument& d) { d.SetDir(QStringLiteral("Docs"), QStringLiteral("/home/u")); },
         "Name=\r\nVersion=3.0.4\r\n"},
        {"mail without password",
         [](SyncDocument& d) { d.SendMail = QStringLiteral("mail.example.com/me@example.com/you@example.com"); },
         "Name=\r\nSendMail=mail.example.com/me@example.com/you@example.com\r\nVersion=3.0.4\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the defaults, so each row shows just the one value it sets.
        doc.Clear();
        c.set(doc);
        EXPECT_EQ(utf8(saved()), utf8(QString::fromUtf8(c.expected)));
    }
}

TEST_F(SyncDocumentFileTest, DefaultsComeBackAsDefaults)
{
    // An empty extension survives the round trip because its line is written even when empty. An
    // empty Reconnect is not written, so loading puts the default 3/1000 in its place.
    doc.EncryptExtension.clear();
    doc.Reconnect.clear();
    saved("defaults.sync");
    SyncDocument again;
    again.Load(path("defaults.sync"));
    EXPECT_EQ(again.EncryptExtension, QString());
    EXPECT_EQ(again.Reconnect, QStringLiteral("3/1000"));
    // An empty name stays empty; only a file without the line is named after the file.
    EXPECT_EQ(again.Name, QString());
    // Not in the saved file: loading fills it in from the flags, of which there are none here.
    EXPECT_EQ(again.FilePattern, QStringLiteral("[ID][EXT]"));
    EXPECT_EQ(again.BackupCycles, 0);
}

TEST_F(SyncDocumentFileTest, ItemLinesOfTheWriter)
{
    // Everything below hangs under this one folder, and the order of creation differs from the
    // expected order in the file: folders come first, then files by name, then "Delete" lines.
    const vuskSync_ItemPtr root =
        doc.RootItem->NewItem(QStringLiteral("Path"), QStringLiteral("/"), QString(), QString());
    const vuskSync_ItemPtr data =
        root->NewItem(QStringLiteral("Path"), QStringLiteral("data"), QStringLiteral("scan"), QString());
    root->NewItem(QStringLiteral("File"), QStringLiteral("a,b|c.txt"), kId1, QStringLiteral("20200101000000UTC|5"));
    // Without an ID its place stays empty between two commas, so the version is not read as the
    // ID.
    root->NewItem(QStringLiteral("File"), QStringLiteral("no id.txt"), QString(), QStringLiteral("20200101000000UTC"));
    root->NewItem(QStringLiteral("File"), QStringLiteral("no version.txt"), kId2, QString());
    // A version in local time is written as UTC, while the parts after the first bar stay as they
    // are. In the next line "kein Datum" is no time and is kept unchanged.
    root->NewItem(QStringLiteral("File"), QStringLiteral("local.txt"), kId3, QStringLiteral("01.02.2020 10:00:00|7|0"));
    root->NewItem(QStringLiteral("File"), QStringLiteral("odd.txt"), kId3, QStringLiteral("kein Datum|7"));
    // An item marked New and one with the key "-" are not written; the key "Delete" gives a line
    // of its own at the end of the folder.
    root->NewItem(QStringLiteral("File"), QStringLiteral("from index.txt"), kId1, QString())->flags = SyncItemFlag::New;
    root->NewItem(QStringLiteral("File"), QStringLiteral("removed.txt"), kId1, QString())->Key = QStringLiteral("-");
    root->NewItem(QStringLiteral("File"), QStringLiteral("unlisted.txt"), kId2, QString())->Key =
        QStringLiteral("Delete");
    const vuskSync_ItemPtr gone = root->NewItem(QStringLiteral("Path"), QStringLiteral("gone"), QString(), QString());
    gone->NewItem(QStringLiteral("File"), QStringLiteral("inside.txt"), kId2, QString());
    // Set on the folder alone, yet the file inside goes with it: nothing of "gone" appears in the
    // expected text.
    gone->Key = QStringLiteral("-");
    // A folder taken over from the index stays in the file while something of the user lies below it.
    const vuskSync_ItemPtr indexFolder =
        root->NewItem(QStringLiteral("Path"), QStringLiteral("indexed"), QString(), QString());
    indexFolder->flags = SyncItemFlag::New;
    indexFolder->NewItem(QStringLiteral("File"), QStringLiteral("mine.txt"), kId3, QString());
    Q_UNUSED(data);

    // Worked out when the test runs, because the result depends on the computer's time zone. An
    // empty result would mean the date was not understood and would make the comparison below
    // pointless.
    const QString local = StdTime::LocalTextToUtc(QStringLiteral("01.02.2020 10:00:00"));
    ASSERT_FALSE(local.isEmpty());
    EXPECT_EQ(utf8(saved()),
              utf8(QStringLiteral("Name=\r\n"
                                  "Version=3.0.4\r\n"
                                  "\r\n"
                                  "Path=/\r\n"
                                  " Path=data, scan\r\n"
                                  " Path=indexed\r\n"
                                  "  File=mine.txt, %3\r\n"
                                  " File=a\\,b\\|c.txt, %1, 20200101000000UTC|5\r\n"
                                  " File=local.txt, %3, %4|7|0\r\n"
                                  " File=no id.txt, , 20200101000000UTC\r\n"
                                  " File=no version.txt, %2\r\n"
                                  " File=odd.txt, %3, kein Datum|7\r\n"
                                  " Delete=unlisted.txt, %2\r\n")
                       .arg(kId1, kId2, kId3, local)));

    // Reading it back: the comma, bar and backslash names return, "Delete" lines do not.
    SyncDocument again;
    // Three written files carry kId3. mine.txt comes first in the file and keeps it, while
    // local.txt and odd.txt lose it, which makes the two warnings. kId1 and kId2 cause none,
    // because their other items were left out or stand on a "Delete" line.
    again.Load(path("saved.sync"));
    // Two files never share one record: of the items written with one ID, the later ones are read without.
    EXPECT_EQ(again.LastError.count(QStringLiteral("of another item: read without it")), 2)
        << again.LastError.toStdString();
    QStringList names;
    vuskSync_ItemPtr item = again.RootItem;
    while (SyncDocument::GetNext(item))
        names << item->ParameterFilename();
    EXPECT_EQ(names,
              QStringList({QStringLiteral("/"),
                           QStringLiteral("data"),
                           QStringLiteral("indexed"),
                           QStringLiteral("mine.txt"),
                           QStringLiteral("a,b|c.txt"),
                           QStringLiteral("local.txt"),
                           QStringLiteral("no id.txt"),
                           QStringLiteral("no version.txt"),
                           QStringLiteral("odd.txt")}));
}

TEST_F(SyncDocumentFileTest, HeaderValuesOfTheReader)
{
    struct Case
    {
        const char* line;
        // Picks the value a row is about, with the type in front where the line may change that as
        // well.
        std::function<QString(const SyncDocument&)> field;
        const char* expected;
    };
    // A "?" after a local folder turns the type to "directsync" and is taken off, whereas in a web
    // address it belongs to the script and stays. Numbers are read from the start of the text and
    // rounded, so "12.6 Stück" gives 13 and "viele" gives 0. An indented "Name" line or one with
    // "Name,x" does not set the name, which then falls back to the file's, "work". A mail password
    // that was never scrambled is taken as it stands.
    const Case cases[] = {
        {"SyncFolder=/home/a/?",
         [](const SyncDocument& d) -> QString { return d.typ + QLatin1Char('|') + d.SyncFolder; },
         "directsync|/home/a/"},
        {"SyncFolder=http://example.com/sync.php?",
         [](const SyncDocument& d) -> QString { return d.typ + QLatin1Char('|') + d.SyncFolder; },
         "|http://example.com/sync.php?"},
        {"Include=*.doc|date<30",
         [](const SyncDocument& d) -> QString { return d.Include; },
         "file *.doc\r\nage<30\r\n"},
        {"Include=file *.doc\\n", [](const SyncDocument& d) -> QString { return d.Include; }, "file *.doc\r\n"},
        {"BackupCycles=12.6 Stück",
         [](const SyncDocument& d) -> QString { return QString::number(d.BackupCycles); },
         "13"},
        {"BackupCycles=viele", [](const SyncDocument& d) -> QString { return QString::number(d.BackupCycles); }, "0"},
        {"Key=plain\\|key", [](const SyncDocument& d) -> QString { return d.SavedKey; }, "plain|key"},
        {"SendMail=me:plain@host/a@b/c@d",
         [](const SyncDocument& d) -> QString { return d.SendMail; },
         "me:plain@host/a@b/c@d"},
        {"Flag=zip", [](const SyncDocument& d) -> QString { return d.flags; }, "zip"},
        {"   Name=indented", [](const SyncDocument& d) -> QString { return d.Name; }, "work"},
        {"Name,x=comma", [](const SyncDocument& d) -> QString { return d.Name; }, "work"},
        {"$Var=/srv/var", [](const SyncDocument& d) -> QString { return d.GetDir(QStringLiteral("Var")); }, "/srv/var"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        load(QString::fromUtf8(c.line) + QStringLiteral("\r\n"));
        EXPECT_EQ(c.field(doc), QString::fromUtf8(c.expected));
    }
}

TEST_F(SyncDocumentFileTest, DefaultFilePatternFollowsTheFlags)
{
    struct Case
    {
        const char* flags;
        const char* expected;
    };
    // Flags are whole words in exact case, so "File" has no effect. "versionpath" goes before
    // "file" whichever of them comes first.
    const Case cases[] = {
        {"", "[ID][EXT]"},
        {"zip", "[ID][EXT]"},
        {"zip file", "[FILE][EXT]"},
        {"path", "[SUBPATH][FILE][EXT]"},
        {"file versionpath", "[VERSION]/[ID][EXT]"},
        {"versionpath file", "[VERSION]/[ID][EXT]"},
        {"File", "[ID][EXT]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        load(QStringLiteral("Flags=") + QString::fromUtf8(c.flags) + QStringLiteral("\r\n"));
        EXPECT_EQ(doc.FilePattern, QString::fromUtf8(c.expected));
    }
    // A FilePattern line in the file goes before the pattern the flags would give.
    load(QStringLiteral("Flags=path\r\nFilePattern=[FILE]\r\n"));
    EXPECT_EQ(doc.FilePattern, QStringLiteral("[FILE]"));
}

TEST_F(SyncDocumentFileTest, MissingFileLoadsEmptyAndNamedAfterTheFile)
{
    // Left over on purpose: the name must be gone after Load even though there was no file to
    // read.
    doc.Name = QStringLiteral("old");
    // The extension is removed whatever its case.
    doc.Load(path("Neue Konfiguration.SYNC"));
    EXPECT_EQ(doc.Name, QStringLiteral("Neue Konfiguration"));
    EXPECT_EQ(doc.filename(), path("Neue Konfiguration.SYNC"));
    // Unlike for a file without the line, no pattern is derived when there is no file at all. A
    // missing file is no error either, as the empty LastError shows.
    EXPECT_EQ(doc.FilePattern, QString());
    EXPECT_EQ(doc.LastError, QString());
    EXPECT_TRUE(doc.isEmpty());
}

// IDs as a damaged configuration or another computer's index may hold them read back as they were written,
// with their versions and without, however often.
TEST_F(SyncDocumentFileTest, AnIdWithBlanksCommasOrBackslashesReadsBackAsWritten)
{
    const QString stamp = QStringLiteral("20200101000000UTC|12");
    // All IDs differ, since a repeated one would be read without it. Most of them hold characters
    // that also separate or escape fields on an item line, and the last looks like an ID followed
    // by a version. Rows with an empty version cover an ID that ends its line, where no comma
    // follows.
    const QList<QPair<QString, QString>> items = {{QStringLiteral("a b"), stamp},
                                                  {QStringLiteral(" ") + kId1, stamp},
                                                  {kId2 + QStringLiteral(" "), stamp},
                                                  {QStringLiteral(" "), stamp},
                                                  {QStringLiteral("x\t y"), stamp},
                                                  {QStringLiteral("a,b"), stamp},
                                                  {QStringLiteral("b,a"), QString()},
                                                  {QStringLiteral(", "), stamp},
                                                  {QStringLiteral(" ,"), QString()},
                                                  {QStringLiteral("c:\\d\\"), stamp},
                                                  {QStringLiteral("d:\\e\\"), QString()},
                                                  {QStringLiteral("c:\\"), stamp},
                                                  {QStringLiteral("d:\\"), QString()},
                                                  {QStringLiteral("c:\\d\\e"), stamp},
                                                  {QStringLiteral("c:\\new\\"), stamp},
                                                  {QStringLiteral("\\\\srv\\share\\"), stamp},
                                                  {QStringLiteral("\\\\srv"), QString()},
                                                  {QStringLiteral("e\\,f|g\\\\"), stamp},
                                                  {QStringLiteral("x, 20200101000000UTC"), stamp}};
    const vuskSync_ItemPtr root =
        doc.RootItem->NewItem(QStringLiteral("Path"), QStringLiteral("/"), QString(), QString());
    QStringList ids;
    QStringList versions;
    // The names count up with two digits, f00.txt, f01.txt and so on. The writer orders files by
    // name, so items come back in the order of the lists; "f10" would otherwise come before "f2".
    for (const auto& [id, version] : items) {
        root->NewItem(
            QStringLiteral("File"), QStringLiteral("f%1.txt").arg(ids.size(), 2, 10, QLatin1Char('0')), id, version);
        ids << id;
        versions << version;
    }
    // The second round saves what the first one read, so an escape that grew or got lost with each
    // save would show.
    for (int round = 0; round < 2; ++round) {
        saved("again.sync");
        doc.Load(path("again.sync"));
        expectIdsAndVersions(ids, versions, round);
    }
}

// Earlier versions wrote every ID as it was, a backslash at its end before the version's comma too: each
// reads as they wrote it, and reads back so once this version saved it.
TEST_F(SyncDocumentFileTest, AnIdAnEarlierVersionWroteReadsAsWritten)
{
    const QString stamp = QStringLiteral("20200101000000UTC");
    struct Row
    {
        QString written; // after "File=name, "
        QString id;
        QString version;
    };
    // A backslash right before the comma belongs to the ID here and does not escape the comma:
    // "c:\d\, 20200101000000UTC" is the ID "c:\d\" followed by a version. Sequences such as "\|"
    // and "\065" inside an ID are likewise kept as they are and not decoded.
    const Row rows[] = {
        {QStringLiteral("c:\\d\\, ") + stamp, QStringLiteral("c:\\d\\"), stamp},
        {QStringLiteral("c:\\, ") + stamp + QStringLiteral("|12"),
         QStringLiteral("c:\\"),
         stamp + QStringLiteral("|12")},
        {QStringLiteral("\\\\srv\\, ") + stamp, QStringLiteral("\\\\srv\\"), stamp},
        {QStringLiteral("c:\\d\\e, ") + stamp, QStringLiteral("c:\\d\\e"), stamp},
        {QStringLiteral("c:\\new\\, ") + stamp, QStringLiteral("c:\\new\\"), stamp},
        {QStringLiteral("\\\\srv\\share\\, ") + stamp, QStringLiteral("\\\\srv\\share\\"), stamp},
        {QStringLiteral("a b\\ , ") + stamp, QStringLiteral("a b\\ "), stamp},
        {QStringLiteral("x\\|y\\, ") + stamp, QStringLiteral("x\\|y\\"), stamp},
        {QStringLiteral("\\065\\, ") + stamp, QStringLiteral("\\065\\"), stamp},
        {QStringLiteral("e:\\d\\"), QStringLiteral("e:\\d\\"), QString()},
        {QStringLiteral("f:\\"), QStringLiteral("f:\\"), QString()},
    };
    // The Version line comes first, so the items are read in the current form with one blank per
    // level.
    QString text = QStringLiteral("Version=3.0.4\r\n\r\nPath=/\r\n");
    QStringList ids;
    QStringList versions;
    for (const Row& row : rows) {
        text += QStringLiteral(" File=f%1.txt, ").arg(ids.size(), 2, 10, QLatin1Char('0')) + row.written +
                QStringLiteral("\r\n");
        ids << row.id;
        versions << row.version;
    }
    load(text);
    // Checks before it saves: round 0 judges the text as written above, round 1 what this program
    // made of it.
    for (int round = 0; round < 2; ++round) {
        expectIdsAndVersions(ids, versions, round);
        saved("again.sync");
        doc.Load(path("again.sync"));
    }
}

TEST_F(SyncDocumentFileTest, ItemsThatShareAnIdAreAllKeptAndOnlyTheFirstKeepsIt)
{
    // Saved twice, items of one ID come next to each other: none of them may vanish on the next load.
    load(QStringLiteral("Version=3.0.4\r\n\r\n"
                        "Path=/\r\n"
                        " File=a.txt, %1, 20200101000000UTC\r\n"
                        " File=b.txt, %1, 20200101000000UTC\r\n"
                        " File=c.txt, %2, 20200101000000UTC\r\n"
                        " File=d.txt, %1, 20200101000000UTC\r\n"
                        " File=e.txt\r\n"
                        " File=e.txt\r\n"
                        " File=f.txt\r\n")
             .arg(kId1, kId2));
    QStringList items;
    // Round 0 reads the text above and expects three warnings: b.txt and d.txt lose the ID that
    // a.txt already has, and the second e.txt, the same line without an ID, is read once. Round 1
    // reads the saved result, in which nothing is shared any more, and expects none.
    for (int round = 0; round < 2; ++round) {
        items.clear();
        vuskSync_ItemPtr item = doc.RootItem;
        while (SyncDocument::GetNext(item))
            items << item->ParameterFilename() + QLatin1Char(' ') + item->ParameterID();
        EXPECT_EQ(items,
                  QStringList({QStringLiteral("/ "),
                               QStringLiteral("a.txt ") + kId1,
                               QStringLiteral("b.txt "),
                               QStringLiteral("c.txt ") + kId2,
                               QStringLiteral("d.txt "),
                               QStringLiteral("e.txt "),
                               QStringLiteral("f.txt ")}));
        // Each item that lost its ID and the line read once are warnings, never silent.
        EXPECT_EQ(doc.LastError.isEmpty() ? 0 : doc.LastError.split(QStringLiteral("\r\n")).size(), round == 0 ? 3 : 0)
            << doc.LastError.toStdString();
        saved("again.sync");
        doc.Load(path("again.sync"));
    }
}

TEST_F(SyncDocumentFileTest, DamagedFileLoadsWhatIsSoundWarnsAndKeepsEveryItemOnSaving)
{
    // Long enough to show a reader that cuts long lines, and compared in full after a save as
    // well.
    const QString huge(100000, QLatin1Char('x'));
    // Holds one of each kind of damage: an unknown key, a line without "=", a number out of range,
    // an item indented with no folder above it, one three levels below its folder, and an unknown
    // item key. The items on either side of the damage have to survive it.
    load(QStringLiteral("Name=Kaputt\r\n"
                        "Colour=blue\r\n"
                        "just some text\r\n"
                        "BackupCycles=999999\r\n"
                        "Source=") +
         huge +
         QStringLiteral("\r\n"
                        "Version=3.0.4\r\n"
                        "\r\n"
                        "   File=orphan.txt, %1\r\n"
                        "Path=/\r\n"
                        "   File=too deep.txt, %2\r\n"
                        " Frobnicate=x\r\n"
                        " File=ok.txt, %3\r\n")
             .arg(kId1, kId2, kId3));
    EXPECT_EQ(doc.Name, QStringLiteral("Kaputt"));
    // A count beyond the range stops at the largest 16-bit number and neither wraps round nor
    // falls to 0.
    EXPECT_EQ(doc.BackupCycles, 32767);
    EXPECT_EQ(doc.Source, huge);
    EXPECT_NE(doc.LastError, QString());
    EXPECT_TRUE(doc.LastError.contains(QStringLiteral("Colour")));
    EXPECT_TRUE(doc.LastError.contains(QStringLiteral("Frobnicate")));

    const QString text = saved();
    // The two badly indented files are kept too, so saving a damaged configuration loses no item.
    for (const char* name : {"orphan.txt", "too deep.txt", "ok.txt"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
    // Saved once, the file is sound.
    SyncDocument again;
    again.Load(path("saved.sync"));
    EXPECT_EQ(again.LastError, QString());
    EXPECT_EQ(again.Source, huge);
}

TEST_F(SyncDocumentFileTest, SavedFileIsPrivateAndHoldsNoPlainSecret)
{
    // An older file that others may read is already in place. The save has to narrow its rights
    // and not take them over for the new contents.
    dir.write(QStringLiteral("saved.sync"), "Name=older\r\n");
    QFile::setPermissions(path("saved.sync"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    doc.SavedKey = QStringLiteral("0123456789abcdef");
    // The user name itself contains an "@". The password runs from the colon to the "@" before the
    // host, and only that part may be scrambled.
    doc.SendMail = QStringLiteral("smtp://me@example.com:mail secret@mail.example.com/me@example.com/you@example.com");
    const QString text = saved();
    // Qt reports the rights of the current user next to those of the owner. These extra bits are
    // masked out so that only owner, group and others are compared.
    const QFile::Permissions userBits = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
    EXPECT_EQ(QFile::permissions(path("saved.sync")) & ~userBits, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_FALSE(text.contains(QStringLiteral("0123456789abcdef")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_TRUE(text.contains(QStringLiteral("SendMail=smtp://me@example.com:") +
                              StdHttp::ScramblePassword(QStringLiteral("mail secret")) +
                              QStringLiteral("@mail.example.com/me@example.com/you@example.com\r\n")));

    SyncDocument again;
    again.Load(path("saved.sync"));
    // The scrambled values have to come back as the plain ones still held by the first document.
    EXPECT_EQ(again.SavedKey, doc.SavedKey);
    EXPECT_EQ(again.SendMail, doc.SendMail);
}

// Passwords typed into a location, its proxy part or a folder variable are stored scrambled too; every
// reader of a location takes them back.
TEST_F(SyncDocumentFileTest, PasswordsOfLocationsAreStoredScrambled)
{
    doc.SyncFolder = QStringLiteral("ftp://sync:ftp secret@ftp.example.com/büro/");
    // Its password belongs to the proxy, the part before the "!". It is checked only for not
    // appearing in the saved text.
    doc.BackupPath = QStringLiteral("http://pu:proxy secret@proxy:8080!web.example.com/backup/");
    doc.SetDir(QStringLiteral("Server"), QStringLiteral("ftp://anna:dir secret@files.example.com/"));
    // An item has to name $Server, or the unused variable would be left out of the file and its
    // password would never be put to the test.
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Server"));
    const QString text = saved();
    EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("SyncFolder=ftp://sync:") +
                              StdHttp::ScramblePassword(QStringLiteral("ftp secret")) +
                              QStringLiteral("@ftp.example.com/büro/\r\n")));

    SyncDocument again;
    again.Load(path("saved.sync"));
    for (const QString& location : {again.SyncFolder, again.GetDir(QStringLiteral("Server"))}) {
        QString scheme, host, options, user, password, proxy, where;
        qint32 port = 0;
        StdHttp::ParseUrl(location, scheme, host, port, options, user, password, proxy, where, true);
        // Matches both "ftp secret" and "dir secret", so one check serves the two locations.
        EXPECT_TRUE(password.endsWith(QStringLiteral(" secret"))) << location.toStdString();
    }
}

TEST_F(SyncDocumentFileTest, SaveReportsWhatItCannotWriteAndSkipsWhatItMustNot)
{
    // An ordinary file where a folder is needed makes the save fail on any system, whatever the
    // user's rights.
    dir.write(QStringLiteral("blocker"), "a file where a folder should be");
    doc.setFilename(dir.file(QStringLiteral("blocker/work.sync")));
    EXPECT_FALSE(doc.Save());
    EXPECT_NE(doc.LastError, QString());

    // Emptied so that the check further down shows the two skipped saves report nothing.
    doc.LastError.clear();
    doc.setFilename(path("readonly.sync"));
    doc.readonly = true;
    // A read-only document counts as saved although no file is made; so does one without a file
    // name below. A caller cannot tell from the result that something was written.
    EXPECT_TRUE(doc.Save());
    EXPECT_FALSE(QFile::exists(path("readonly.sync")));

    doc.readonly = false;
    doc.setFilename(QString());
    EXPECT_TRUE(doc.Save());
    EXPECT_EQ(doc.LastError, QString());

    // Missing folders on the way are made.
    doc.setFilename(dir.file(QStringLiteral("new/folder/work.sync")));
    EXPECT_TRUE(doc.Save());
    EXPECT_TRUE(QFile::exists(doc.filename()));
}

TEST_F(SyncDocumentFileTest, SummaryShowsFieldsInUseAndNoSecrets)
{
    // The switch belongs to the whole program and hides the SyncFolder line when it is on. It is
    // set here so that no earlier test decides the outcome, and turned off again further down for
    // the tests that follow.
    vuskSyncModule::SetDirectSyncSwitch(false);
    doc.Name = QStringLiteral("Büro");
    doc.typ = QStringLiteral("pellvar");
    doc.SyncFolder = QStringLiteral("/srv/x/");
    doc.Include = QStringLiteral("file *.doc\r\nsize<1000\r\n");
    doc.BackupCycles = 3;
    // Differs from the default 3/1000, otherwise the line would be missing from the summary. The
    // empty extension is shown for the same reason.
    doc.Reconnect = QStringLiteral("1/0");
    doc.EncryptExtension = QString();
    doc.SavedKey = QStringLiteral("secret key");
    doc.SendMail = QStringLiteral("smtp://me:pw@host:25/me@x.de/you@y.de;boss@y.de");
    // The key appears as asterisks of a fixed number, and of the mail settings only the recipients
    // are left, without user, password or server. The rules are joined with ", ", and a "<" comes
    // out as "<<>".
    EXPECT_EQ(doc.ToString(),
              QStringLiteral("Name = Büro\r\n"
                             "Type = pellvar\r\n"
                             "SyncFolder = /srv/x/\r\n"
                             "Include = file *.doc, size<<>1000\r\n"
                             "BackupCycles=3\r\n"
                             "Reconnect = 1/0\r\n"
                             "EncryptExtension = \r\n"
                             "Key = ********\r\n"
                             "SendMail = you@y.de;boss@y.de\r\n"));

    vuskSyncModule::SetDirectSyncSwitch(true);
    EXPECT_FALSE(doc.ToString().contains(QStringLiteral("SyncFolder")));
    vuskSyncModule::SetDirectSyncSwitch(false);

    doc.Clear();
    // A cleared document holds nothing but defaults, so the summary is empty.
    EXPECT_EQ(doc.ToString(), QString());
}

TEST_F(SyncDocumentFileTest, CompanionFiles)
{
    // Only the last extension is cut off: "work.backup" remains and gets ".log", "1.dat" or
    // "2.dat".
    doc.setFilename(QStringLiteral("/home/u/configs/work.backup.sync"));
    EXPECT_EQ(doc.LogFile(), QStringLiteral("/home/u/configs/work.backup.log"));
    EXPECT_EQ(doc.BackupDatFile1(), QStringLiteral("/home/u/configs/work.backup1.dat"));
    EXPECT_EQ(doc.BackupDatFile2(), QStringLiteral("/home/u/configs/work.backup2.dat"));
    // A log folder moves the log and the backup index there while their base name stays the same.
    doc.LogPath = QStringLiteral("/var/log/sync");
    EXPECT_EQ(doc.LogFile(), QStringLiteral("/var/log/sync/work.backup.log"));
    EXPECT_EQ(doc.BackupDatFile2(), QStringLiteral("/var/log/sync/work.backup2.dat"));
}

TEST_F(SyncDocumentFileTest, ScheduleArgumentsAndTypePredicates)
{
    doc.setFilename(QStringLiteral("/home/u/Büro.sync"));
    struct Case
    {
        const char* typ;
        const char* command;
        bool sync, direct, backup, update, folder;
    };
    // Types compare in exact case, so "Pellvar" is none of them and gets the command "backup".
    // "directsync" is the one type for which two predicates hold, since it is also a sync.
    const Case cases[] = {
        {"pellvar", "sync", true, false, false, false, false},
        {"directsync", "sync", true, true, false, false, false},
        {"galdern", "backup", false, false, true, false, false},
        {"update", "backup", false, false, false, true, false},
        {"brannock", "backup", false, false, false, false, true},
        {"Pellvar", "backup", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typ);
        doc.typ = QString::fromUtf8(c.typ);
        EXPECT_EQ(doc.IsSync(), c.sync);
        EXPECT_EQ(doc.IsDirectSync(), c.direct);
        EXPECT_EQ(doc.IsBackup(), c.backup);
        EXPECT_EQ(doc.IsUpdate(), c.update);
        EXPECT_EQ(doc.IsFolder(), c.folder);
        // The file name is put in quotes, so a path with blanks stays one argument.
        const QString expected = QStringLiteral("\"/home/u/Büro.sync\" -") + QString::fromUtf8(c.command) +
                                 QStringLiteral(" -exit -minimized");
        EXPECT_EQ(doc.GetScheduleParameter(), expected);
        // Tasks made before keep working; a path that differs in case is another configuration.
        EXPECT_TRUE(doc.CheckScheduleParameter(expected + QStringLiteral(" -nolock")));
        EXPECT_FALSE(doc.CheckScheduleParameter(expected.toUpper()));
        EXPECT_FALSE(
            doc.CheckScheduleParameter(QString(expected).replace(QStringLiteral("Büro"), QStringLiteral("büro"))));
        // Of additions only known ones such as "-nolock" pass; an unknown "-x" does not.
        // chopped(10) takes off "-minimized", and a task lacking it is refused as well.
        EXPECT_FALSE(doc.CheckScheduleParameter(expected + QStringLiteral(" -x")));
        EXPECT_FALSE(doc.CheckScheduleParameter(expected.chopped(10)));
    }
}

TEST_F(SyncDocumentFileTest, ClearAndCopy)
{
    load(currentFormText());
    SyncDocument copy;
    // Takes over the settings, but not what ties a configuration to its own file: schedule, file
    // name, folder variables and items stay empty.
    copy.Copy(doc);
    EXPECT_EQ(copy.SyncFolder, doc.SyncFolder);
    EXPECT_EQ(copy.SavedKey, doc.SavedKey);
    EXPECT_EQ(copy.Include, doc.Include);
    EXPECT_EQ(copy.LogPath, doc.LogPath);
    EXPECT_EQ(copy.Schedule, QString());
    EXPECT_EQ(copy.filename(), QString());
    EXPECT_EQ(copy.CountDir(), 0);
    EXPECT_TRUE(copy.isEmpty());

    // Set so that Clear has something to take back; a document still read-only would skip every
    // later save without a word.
    doc.readonly = true;
    doc.Clear();
    EXPECT_EQ(doc.Name, QString());
    EXPECT_EQ(doc.Reconnect, QStringLiteral("3/1000"));
    // The default is "$" and not an empty text, which is why the writer has to put an empty
    // extension into the file.
    EXPECT_EQ(doc.EncryptExtension, QStringLiteral("$"));
    EXPECT_EQ(doc.BackupCycles, 0);
    EXPECT_FALSE(doc.readonly);
    EXPECT_EQ(doc.filename(), QString());
    EXPECT_EQ(doc.CountDir(), 0);
    EXPECT_TRUE(doc.isEmpty());
}

TEST_F(SyncDocumentFileTest, HeadOfAFile)
{
    QString name, type, schedule;
    // The head ends at the first empty line. The Name line stands after it, so ReadSyncHeader
    // falls back to the file name, extension included, while a full Load further down does find
    // the name.
    dir.write(QStringLiteral("plain.sync"), "Flags=zip\r\nType=galdern\r\n\r\nName=after the head\r\n");
    vuskSyncModule::ReadSyncHeader(path("plain.sync"), name, type, schedule);
    EXPECT_EQ(name, QStringLiteral("plain.sync"));
    EXPECT_EQ(type, QStringLiteral("galdern"));
    EXPECT_EQ(schedule, QString());

    doc.Load(path("plain.sync"));
    EXPECT_EQ(doc.Name, QStringLiteral("after the head"));

    // Writes "work.sync", which the path() in the next line names.
    load(currentFormText());
    vuskSyncModule::ReadSyncHeader(path(), name, type, schedule);
    EXPECT_EQ(name, QStringLiteral("Büro"));
    EXPECT_EQ(type, QStringLiteral("pellvar"));
    EXPECT_EQ(schedule, QStringLiteral("windows:Büro"));

    // The three variables still hold the values of the previous call, so this also shows that each
    // of them is overwritten when the file is missing: the type becomes "?" and the schedule
    // empty.
    vuskSyncModule::ReadSyncHeader(path("missing.sync"), name, type, schedule);
    EXPECT_EQ(name, QStringLiteral("missing.sync"));
    EXPECT_EQ(type, QStringLiteral("?"));
    EXPECT_EQ(schedule, QString());
}

// A run holds the state note open; every line still reaches the file at once, and a note that a save (or
// another program) removed meanwhile is started anew rather than written into the removed file.
TEST_F(SyncDocumentFileTest, HeldStateNoteKeepsEveryLineAcrossItsRemoval)
{
    load(currentFormText());
    // Belongs to "work.sync", the file name load gave the document.
    const QString note = doc.StateFile();
    // Opens the file anew for each count, so only lines that have really reached it are seen, even
    // while the document holds it open. A missing file gives -1, which differs from an empty one.
    const auto lines = [&] {
        QFile in(note);
        return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()).count(QStringLiteral("\r\n")) : -1;
    };
    {
        // The hold lasts to the end of this block; the note written after it shows that a single
        // note still adds to the same file.
        const SyncDocument::NoteHold hold;
        doc.NoteState(QStringLiteral("$Docs/a.txt"), kId1, QStringLiteral("20240101120000UTC|3"), false, false);
        doc.NoteState(QStringLiteral("$Docs/b.txt"), kId2, QStringLiteral("20240101120000UTC|4"), false, false);
        EXPECT_EQ(lines(), 2);

        ASSERT_TRUE(doc.Save());
        // A successful save removes the note, since its contents are then part of the
        // configuration.
        EXPECT_FALSE(QFile::exists(note));
        doc.NoteState(QStringLiteral("$Docs/c.txt"), kId3, QStringLiteral("20240101120000UTC|5"), false, false);
        EXPECT_EQ(lines(), 1);

        // Stands for another program taking the file away. On platforms where an open file can be
        // removed, writing on through the held handle would lose the next line without an error.
        QFile::remove(note);
        doc.NoteState(QStringLiteral("$Docs/a.txt"), kId1, QString(), true, false);
        EXPECT_EQ(lines(), 1);
    }
    doc.NoteState(QStringLiteral("$Docs/b.txt"), kId2, QString(), true, false);
    // The one line left from the block plus this one: a note without a hold appends and does not
    // start the file again.
    EXPECT_EQ(lines(), 2);
}

// A run's batch of notes goes to the file in parts: every line reads back whole and in order, whatever its
// characters and wherever a part ends, an empty last field included.
TEST_F(SyncDocumentFileTest, ABatchOfNotesReadsBackWholeAcrossItsParts)
{
    load(currentFormText());
    // Contains "|" and "=", which also separate the properties of a line, and characters of two
    // and three bytes in UTF-8, which a part boundary could cut in half. Line breaks are missing
    // on purpose, because the test splits the file at them.
    const QString alphabet = QStringLiteral("abcXYZ019 äöüß|=.-_%#;,()€");
    // A fixed seed gives the same lines in each run, so a failure can be repeated.
    QRandomGenerator random(20261218);
    const auto text = [&](int length) {
        QString t;
        for (int i = 0; i < length; ++i)
            t += alphabet.at(int(random.bounded(alphabet.size())));
        return t;
    };
    struct Noted
    {
        QString name, id, version;
    };
    QList<Noted> noted;
    {
        // The batch ends with this block, before the file is opened; what it has not yet written
        // by then has to go out at that point.
        const SyncDocument::NoteBatch batch(doc);
        // Well past two parts of the writer, lines of every length up to a few hundred bytes.
        for (int i = 0; i < 6000; ++i) {
            // Braces evaluate from left to right, so the random numbers are drawn in a fixed order
            // for name, ID and version. The running number makes every name different, which lets
            // a mixed-up line show. About one version in four is empty.
            Noted n{QStringLiteral("$Docs/") + text(1 + int(random.bounded(200))) + QString::number(i),
                    text(int(random.bounded(40))),
                    random.bounded(4) == 0 ? QString() : text(1 + int(random.bounded(30)))};
            doc.NoteState(n.name, n.id, n.version, false, false);
            noted.append(n);
        }
    }
    QFile in(doc.StateFile());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Makes sure that the amount of text really spans several parts; with fewer or shorter lines
    // the test would pass without checking any boundary.
    ASSERT_GT(bytes.size(), 512 * 1024);
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // The file ends with a line break, so the split leaves one empty piece at the end, which is
    // dropped.
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast();
    ASSERT_EQ(lines.size(), noted.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line cut in two or run into its neighbour would lack its carriage return or change the
        // count checked above.
        ASSERT_TRUE(lines.at(i).endsWith('\r')) << i;
        const QString line = QString::fromUtf8(lines.at(i).chopped(1));
        EXPECT_EQ(StdModul::GetPropertyValue(line, QStringLiteral("Text")), noted.at(i).name) << i;
        EXPECT_EQ(StdModul::GetPropertyValue(line, QStringLiteral("ID")), noted.at(i).id) << i;
        EXPECT_EQ(StdModul::GetPropertyValue(line, QStringLiteral("Version")), noted.at(i).version) << i;
    }
}

} // namespace

namespace {

// The ID that the "IndexSeen" values below begin with. A number follows it, and in this version a
// token after that.
const QString kLine = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964AA}");

// A configuration as the previous release writes it: the index it saw as "line saves".
QString previousReleaseText(const QString& seenLines)
{
    // The lines under test stand in the header before Version, where they are read in the old form
    // unless a version came earlier.
    return QStringLiteral("Name=Dokumente\r\n"
                          "FilePattern=[ID][EXT]\r\n"
                          "Log=/home/u/logs\r\n") +
           seenLines + QStringLiteral("Version=3.0.4\r\n");
}

// The index a configuration saw as the previous release reads it: the value of its "IndexSeen=" line in exactly
// two parts, the count in digits (anything else it calls unreadable and trusts no index); "" when there is none.
// It skips a line of a key it does not know and drops it when it saves.
QString seenByThePreviousRelease(const QString& text)
{
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        // The "=" is part of the prefix, so "IndexSeenToken=" and "IndexSeenSince=" do not match
        // and are passed over, just as that release does.
        if (!line.startsWith(QLatin1String("IndexSeen=")))
            continue;
        const QStringList parts = line.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // The 10 above is the length of "IndexSeen=". A third part or a number with letters in it
        // gives "unlesbar", so a token written into this line by mistake fails the comparison.
        return parts.size() == 2 && digits.match(parts.at(1)).hasMatch() ? parts.join(QLatin1Char(' '))
                                                                         : QStringLiteral("unlesbar");
    }
    return QString();
}

} // namespace

// The previous release reads "IndexSeen=" in two parts: the token of the save a computer saw goes on a line of its
// own, which that release skips and drops. Its configurations read and write back as they were; a token line is
// used only where it names the very save "IndexSeen=" names (that release may have seen later saves since), and a
// token an earlier build of this version wrote as a third part of "IndexSeen=" is read and written the new way.
TEST_F(SyncDocumentFileTest, TheIndexSeenStaysInTheFormThePreviousReleaseReads)
{
    // Two parts and no token: the text has to come back byte for byte, without an added token
    // line.
    const QString previous = previousReleaseText(QStringLiteral("IndexSeen=") + kLine + QStringLiteral(" 12\r\n"));
    load(previous);
    EXPECT_TRUE(doc.LastError.isEmpty()) << utf8(doc.LastError);
    EXPECT_EQ(utf8(doc.IndexSeen), utf8(kLine + QStringLiteral(" 12")));
    EXPECT_EQ(utf8(saved()), utf8(previous));

    // Three parts in memory become two lines in the file: "IndexSeen=" with the ID and 13, and
    // "IndexSeenToken=" with all three. Loading joins them again.
    doc.IndexSeen = kLine + QStringLiteral(" 13 0123abcd");
    const QString written = saved();
    EXPECT_EQ(utf8(seenByThePreviousRelease(written)), utf8(kLine + QStringLiteral(" 13")));
    EXPECT_TRUE(written.contains(QStringLiteral("\r\nIndexSeenToken=") + kLine + QStringLiteral(" 13 0123abcd\r\n")))
        << utf8(written);
    SyncDocument again;
    again.Load(path("saved.sync"));
    EXPECT_TRUE(again.LastError.isEmpty()) << utf8(again.LastError);
    EXPECT_EQ(utf8(again.IndexSeen), utf8(kLine + QStringLiteral(" 13 0123abcd")));

    struct Case
    {
        const char* what;
        QString lines;
        QString seen;
    };
    const QString token = QStringLiteral("IndexSeenToken=") + kLine + QStringLiteral(" 13 0123abcd\r\n");
    // The token counts only if both the ID and the number agree with "IndexSeen=". A token for 13
    // is ignored next to 14 or next to another ID, and without an "IndexSeen=" line nothing is
    // seen at all. "0123abcX" is refused because X is no hexadecimal digit. The order of the two
    // lines does not matter, as the rows have them both ways.
    const Case cases[] = {
        {"the token of the save named",
         token + QStringLiteral("IndexSeen=") + kLine + QStringLiteral(" 13\r\n"),
         kLine + QStringLiteral(" 13 0123abcd")},
        {"the token of an earlier save",
         token + QStringLiteral("IndexSeen=") + kLine + QStringLiteral(" 14\r\n"),
         kLine + QStringLiteral(" 14")},
        {"the token of another line",
         token + QStringLiteral("IndexSeen={6F9619FF-8B86-D011-B42D-00C04FC964BB} 13\r\n"),
         QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964BB} 13")},
        {"a token without its save", token, QString()},
        {"a damaged token",
         QStringLiteral("IndexSeen=") + kLine + QStringLiteral(" 13\r\nIndexSeenToken=") + kLine +
             QStringLiteral(" 13 0123abcX\r\n"),
         kLine + QStringLiteral(" 13")},
        {"a token of an earlier build in the seen line",
         QStringLiteral("IndexSeen=") + kLine + QStringLiteral(" 13 0123abcd\r\n"),
         kLine + QStringLiteral(" 13 0123abcd")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc.Clear();
        load(previousReleaseText(c.lines));
        EXPECT_EQ(utf8(doc.IndexSeen), utf8(c.seen));
        // Written back with the token only where it was used, and in the form the previous release reads.
        const QString again = saved();
        // The first two parts of the expected value are what the previous release should find; if
        // nothing was seen, both sides are empty.
        EXPECT_EQ(utf8(seenByThePreviousRelease(again)), utf8(c.seen.section(QLatin1Char(' '), 0, 1)));
        // Two blanks mean three parts, so the token line is expected exactly when a token was
        // taken over.
        EXPECT_EQ(again.contains(QLatin1String("IndexSeenToken=")), c.seen.count(QLatin1Char(' ')) == 2) << utf8(again);
    }
}

// While files wait (any note, of any kind), the lines the previous release reads hold what this computer saw before
// they were left waiting, token and all: that release judges the exchange folder as it did then (after a step back:
// as one that went back) and knows nothing of the note. This version's own state goes on a line of its own. Once
// no file waits, or after the previous release saved the configuration (it drops the lines it skips), the lines
// hold the state as ever.
TEST_F(SyncDocumentFileTest, WhileFilesWaitThePreviousReleaseReadsTheStateSeenBefore)
{
    // The states differ in ID, number and token, so none of the checks can mistake one for the
    // other.
    const QString before = kLine + QStringLiteral(" 12 0123abcd");
    const QString now = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964BB} 3 89abcdef");
    // The middle part names the kind of note, and a different one is used in each round. The bar
    // inside a version is escaped, because a plain one separates the fields of a note.
    for (const char* note : {"{E1}|o|20240304090000UTC\\|12|", "{E1}|d||", "{E1}|h|20240304090000UTC\\|12|"}) {
        SCOPED_TRACE(note);
        doc.Clear();
        load(previousReleaseText(QStringLiteral("IndexSeen=") + kLine + QStringLiteral(" 12\r\n")));
        // Sets the newer state and the one from before the wait together with the note. The save
        // then has to put the earlier one into the two lines shared with the previous release and
        // the newer one into "IndexSeenSince=".
        doc.IndexSeen = now;
        doc.IndexSeenBefore = before;
        doc.FilesInDoubt = QString::fromLatin1(note);
        const QString written = saved();
        EXPECT_EQ(utf8(seenByThePreviousRelease(written)), utf8(kLine + QStringLiteral(" 12")));
        EXPECT_TRUE(written.contains(QStringLiteral("\r\nIndexSeenToken=") + before + QStringLiteral("\r\n")))
            << utf8(written);
        EXPECT_TRUE(written.contains(QStringLiteral("\r\nIndexSeenSince=") + now + QStringLiteral("\r\n")))
            << utf8(written);
        SyncDocument again;
        again.Load(path("saved.sync"));
        EXPECT_TRUE(again.LastError.isEmpty()) << utf8(again.LastError);
        // This version gets the newer state back from its own line, although "IndexSeen=" holds
        // the earlier one.
        EXPECT_EQ(utf8(again.IndexSeen), utf8(now));
        EXPECT_EQ(utf8(again.IndexSeenBefore), utf8(before));
        EXPECT_EQ(utf8(again.FilesInDoubt), note);

        // The previous release saved it: the lines it skips are gone, its own are what it saw.
        QString previous = written;
        // Takes out the lines that release does not know. The token line is kept, although it
        // would be dropped as well, so the state before the wait comes back complete with its
        // token.
        previous.remove(QRegularExpression(QStringLiteral("(IndexSeenSince|FilesInDoubt)=[^\\r]*\\r\\n")));
        doc.Clear();
        load(previous);
        EXPECT_EQ(utf8(doc.IndexSeen), utf8(before));
        // With no file waiting any more there is no second state to keep.
        EXPECT_TRUE(doc.IndexSeenBefore.isEmpty());
    }
    // No file waits: one state, in the lines every version reads.
    doc.IndexSeen = now;
    // Both the earlier state and the note are emptied, since it is the note that makes the writer
    // split the states.
    doc.IndexSeenBefore.clear();
    doc.FilesInDoubt.clear();
    const QString written = saved();
    EXPECT_EQ(utf8(seenByThePreviousRelease(written)), utf8(now.section(QLatin1Char(' '), 0, 1)));
    EXPECT_FALSE(written.contains(QStringLiteral("IndexSeenSince="))) << utf8(written);
}

// A held file's line carries no state, so a release that knows no hold (one that drops "FilesInDoubt=", or
// reads its kind as another doubt) takes it as not known here and fetches it; this version takes the state back
// from the note. A hold noted beside the states reads the same way, also while the file itself is not saved.
TEST_F(SyncDocumentFileTest, AHeldFileReadsAsNotKnownHereToEveryReaderButTheHold)
{
    // The held file and the kept one differ in size, 12 and 7, so a state given to the wrong item
    // would show.
    const QString held = QStringLiteral("20240304090000UTC|12");
    const QString kept = QStringLiteral("20240304090000UTC|7");
    const QString items = QStringLiteral("\r\n$Docs=/home/u/Dokumente\r\n\r\nPath=$Docs, scan\r\n File=h1.txt, ") +
                          kId1 + QStringLiteral(", ") + held + QStringLiteral("\r\n File=r1.txt, ") + kId2 +
                          QStringLiteral(", ") + kept + QStringLiteral("\r\n");
    const QString note = kId1 + QStringLiteral("|h|20240304090000UTC\\|12|");
    load(previousReleaseText({}) + items);
    // Set after loading, so the items in memory still have both states; leaving out that of h1.txt
    // is up to the writer.
    doc.FilesInDoubt = note;
    const QString written = saved();
    // The line break follows the ID directly, which proves that no version is written for the held
    // file. The line of r1.txt keeps its version.
    EXPECT_TRUE(written.contains(QStringLiteral(" File=h1.txt, ") + kId1 + QStringLiteral("\r\n"))) << utf8(written);
    EXPECT_TRUE(written.contains(QStringLiteral(" File=r1.txt, ") + kId2 + QStringLiteral(", ") + kept))
        << utf8(written);

    // Each row is the same saved text with the note as one kind of program would leave it. Only
    // the "h" note restores the state; with the note gone or its kind changed to "o" the file
    // stays without one, as if not known here.
    const struct
    {
        const char* what;
        QString from; // the note as the last writer left it
        QString state;
    } rows[] = {
        {"this version", QStringLiteral("FilesInDoubt=") + note + QStringLiteral("\r\n"), held},
        {"a release that drops the note", QString(), QString()},
        {"a release that reads the hold as an order doubt",
         QStringLiteral("FilesInDoubt=") + kId1 + QStringLiteral("|o|20240304090000UTC\\|12|\r\n"),
         QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QString text = written;
        // The pattern captures nothing, and in a replacement text only a backslash followed by a
        // digit is special, so the "\|" of the note goes in unchanged.
        text.replace(QRegularExpression(QStringLiteral("FilesInDoubt=[^\\r]*\\r\\n")), row.from);
        doc.Clear();
        load(text);
        expectIdsAndVersions({kId1, kId2}, {row.state, kept}, 0);
    }

    // The file saved without the hold, the hold noted beside it.
    load(previousReleaseText({}) + items);
    // The first item below $Docs, the first top-level folder; the check after it makes sure it is
    // h1.txt before the hold is noted on it.
    vuskSync_ItemPtr file = doc.RootItem->FirstChild()->FirstChild();
    ASSERT_EQ(file->ParameterID(), kId1);
    doc.NoteHeld(*file, note);
    QFile in(doc.StateFile());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(in.readAll()).trimmed();
    // The line in the note has no version either, so a reader that does not know the hold finds no
    // state for the file there.
    EXPECT_EQ(StdModul::GetPropertyValue(line, QStringLiteral("Version")), QString()) << utf8(line);
    doc.Clear();
    // Loads the file directly, because the fixture's load would write it again first. The
    // configuration and the note beside it are read together, and the hold supplies both the state
    // of h1.txt and the value of FilesInDoubt.
    doc.Load(path());
    expectIdsAndVersions({kId1, kId2}, {held, kept}, 1);
    EXPECT_EQ(utf8(doc.FilesInDoubt), utf8(note));
}
