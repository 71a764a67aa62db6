#include "core/ConfigurationCheck.h"
#include "base/TextFile.h"
#include "core/SyncDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

QStringList problemsOf(const TempDir& dir, const QString& text, bool canAsk = false)
{
    dir.write(QStringLiteral("work.sync"), TextFile::encode(text));
    SyncDocument doc;
    doc.Load(dir.file(QStringLiteral("work.sync")));
    return ConfigurationCheck::Problems(doc, canAsk);
}

} // namespace

TEST(ConfigurationCheck, ATypingErrorIsNamedByTheWordMeant)
{
    const QStringList keys{QStringLiteral("Type"), QStringLiteral("SyncFolder"), QStringLiteral("Flags")};
    struct Case
    {
        const char* typed;
        const char* meant;
    };
    const Case cases[] = {
        {"Typ", "Type"},
        {"type", "Type"},
        {"SynFolder", "SyncFolder"},
        {"SyncFodler", "SyncFolder"},
        {"Syncfolder", "SyncFolder"},
        {"Flgas", "Flags"},
        {"Folder", ""},
        {"Log", ""},
        {"Kennwort", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigurationCheck::Closest(QString::fromUtf8(c.typed), keys), QString::fromUtf8(c.meant)) << c.typed;
}

// Every line a release of the program wrote or read at the head of a configuration runs as before: the
// notes of states, disks and doubts, the older "Flag" and "Dir[...]", the deletions an earlier build noted.
TEST(ConfigurationCheck, EveryKeyAReleaseWroteRuns)
{
    TempDir dir;
    const QString text = QStringLiteral(
        "Name=Büro\r\nType=pellvar\r\nSyncFolder=/media/stick/\r\nFlag=path\r\nFlags=path\r\nInclude=\r\nExclude=\r\n"
        "BackupPath=\r\nBackupRetention=30d\r\nBackupCycles=3\r\nSource=\r\nReconnect=1/0\r\nPPPConnect=\r\n"
        "Schedule=\r\nScriptPre=\r\nScriptPost=\r\nDeleteFolder=\r\nFilePattern=[ID][EXT]\r\nEncryptExtension=\r\n"
        "Key=\r\nSendMail=\r\nLog=\r\nIndexSeen=1|2\r\nIndexSeenToken=x\r\nIndexDeleted=a\r\nStatesOf=m|\r\n"
        "Mounts=\r\nFolderDisks=\r\nFilesInDoubt=\r\nVersion=3.0.4\r\nDir[Alt]=/alt\r\n\r\n$Docs=/home/a/Dokumente\r\n"
        "\r\nPath=$Docs, scan\r\n Delete=alt.txt\r\n\r\nPath=$Alt\r\n");
    EXPECT_EQ(problemsOf(dir, text), QStringList());
}

// What a run writes while files wait runs again: the state it saw goes on a line of its own then.
TEST(ConfigurationCheck, WhatARunSavesWhileFilesWaitRuns)
{
    TempDir dir;
    dir.write(QStringLiteral("work.sync"),
              TextFile::encode(QStringLiteral("Type=pellvar\r\nSyncFolder=/media/stick/\r\n"
                                              "\r\n$Docs=/home/a/Dokumente\r\n\r\nPath=$Docs\r\n")));
    SyncDocument doc;
    doc.Load(dir.file(QStringLiteral("work.sync")));
    doc.IndexSeen = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964BB} 3 89abcdef");
    doc.IndexSeenBefore = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964BB} 1 0123abcd");
    doc.FilesInDoubt = QStringLiteral("{E1}|h|20240304090000UTC\\|12|");
    ASSERT_TRUE(doc.Save());
    SyncDocument again;
    again.Load(dir.file(QStringLiteral("work.sync")));
    ASSERT_EQ(again.IndexSeenBefore, doc.IndexSeenBefore);
    EXPECT_EQ(ConfigurationCheck::Problems(again, false), QStringList());
}

// The line named is the line in the file: the head, then the variables and the items after blank lines.
TEST(ConfigurationCheck, EachProblemNamesItsLine)
{
    TempDir dir;
    const QString file = dir.file(QStringLiteral("work.sync"));
    const QStringList problems =
        problemsOf(dir,
                   QStringLiteral("Name=Büro\r\nTyp=pellvar\r\nSyncFolder=/media/stick/\r\nohne Gleichheitszeichen\r\n"
                                  "\r\n$Docs=/home/a\r\n\r\nPath=$Docs\\Briefe, scan\r\n\r\nFile=$Doks\\x.txt\r\n"
                                  "\r\nPath=$Doks\r\n"));
    ASSERT_EQ(problems.size(), 3) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.at(0).startsWith(
        file + QStringLiteral(", Zeile 2: „Typ=“: unbekannter Eintrag; gemeint ist wohl „Type=“")));
    EXPECT_TRUE(problems.at(1).startsWith(file + QStringLiteral(", Zeile 4: eine Zeile ohne „=“")));
    // "Type=" is meant by the misspelt key: not said twice. The variable once, at its first item.
    EXPECT_TRUE(problems.at(2).startsWith(file + QStringLiteral(", Zeile 10: $Doks: Variable nicht definiert")))
        << problems.at(2).toStdString();

    // Where someone is asked for the folder, the variable is no problem before the run.
    EXPECT_EQ(problemsOf(dir,
                         QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=/media/stick/\r\n\r\nPath=$Doks\r\n"),
                         true),
              QStringList());
}
