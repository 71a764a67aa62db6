/*
 * Checks the prompts of the sync module from the outside: what the key and folder questions return
 * for a given answer, and what every prompt yields when nobody is there to answer. Two tests put a
 * ScriptedSyncDialogs on the stack, whose callbacks answer and whose lists record what was asked.
 * The unattended test creates none and reads the run log instead. IndexUrl, which maps a folder to
 * its index file, is checked apart from the dialogs.
 */
#include "ScriptedSyncDialogs.h"
#include "core/SyncModuleExeIndex.h"
#include "core/vuskSyncModule.h"
#include "support/TempDir.h"

#include "base/StdLog.h"
#include "base/TextFile.h"

#include <gtest/gtest.h>

TEST(vuskSyncModule, AskKeyTrimsAndPadsOrCutsTo16)
{
    // A row is the text typed, the tag the dialog leaves behind ("*" for accepted) and the key
    // that comes back. " abc " loses its blanks and is filled up to 16 characters; twenty letters
    // are cut to the first 16. Blanks alone give an empty key, not 16 blanks, and without the "*"
    // even "secret" is dropped.
    struct Case
    {
        const char* entered;
        const char* tag;
        const char* key;
    };
    const Case cases[] = {
        {" abc ", "*", "abc             "},
        {"abcdefghijklmnopqrst", "*", "abcdefghijklmnop"},
        {"0123456789abcdef", "*", "0123456789abcdef"},
        {"  a b  ", "*", "a b             "},
        {"   ", "*", ""},
        {"", "*", ""},
        {"secret", "", ""},
    };
    for (const auto& c : cases) {
        ScriptedSyncDialogs dialogs;
        dialogs.answerKey = [&c](SyncKeyFields& f) {
            f.T_Key = QString::fromLatin1(c.entered);
            f.Tag = QString::fromLatin1(c.tag);
        };
        EXPECT_EQ(vuskSyncModule::AskKey(), QString::fromLatin1(c.key)) << '"' << c.entered << '"';
        ASSERT_EQ(dialogs.shownKeys.size(), 1);
        EXPECT_EQ(dialogs.shownKeys.first().T_Key, QString()); // the field starts empty
    }
}

TEST(vuskSyncModule, SelectPathAsksForFoldersOnly)
{
    ScriptedSyncDialogs dialogs;
    dialogs.answerSelectPath = [](const ScriptedSyncDialogs::SelectPathCall& call) -> QString {
        // Built from the start path, so the expected "/data/chosen" also proves that the third
        // argument reached the dialog.
        return call.startPath + QStringLiteral("/chosen");
    };
    QObject owner;
    EXPECT_EQ(vuskSyncModule::SelectPath(&owner, QStringLiteral("Ordner"), QStringLiteral("/data")),
              QStringLiteral("/data/chosen"));
    ASSERT_EQ(dialogs.shownSelectPaths.size(), 1);
    EXPECT_EQ(dialogs.shownSelectPaths.first().owner, &owner);
    EXPECT_EQ(dialogs.shownSelectPaths.first().caption, QStringLiteral("Ordner"));
    EXPECT_EQ(dialogs.shownSelectPaths.first().flags, QString());
}

TEST(SyncDialogs, UnattendedRunsCancelEveryPromptAndLogIt)
{
    TempDir dir;
    const QString log = dir.file("run.log");
    // Has to come before the first prompt, since the warnings counted at the end are read from
    // this file.
    StdLog::OpenLog(log, 0);

    EXPECT_EQ(vuskSyncModule::AskKey(), QString());
    EXPECT_EQ(vuskSyncModule::SelectPath(nullptr, QStringLiteral("Ordner"), QStringLiteral("/data")), QString());

    SyncEditItemFields item;
    item.TextVar = QStringLiteral("/opt/Daten");
    // Preset to the accepted state, so the empty tag afterwards can only come from the cancelled
    // prompt.
    item.Tag = QStringLiteral("*");
    SyncDialogs::Current().ShowEditItem(item);
    EXPECT_EQ(item.Tag, QString());

    // The per-file question takes "keine Aktion" and goes on; it neither cancels the run nor answers
    // further files.
    vuskSyncMsgBoxFields box;
    box.Caption = QStringLiteral("/home/a/x.txt");
    // Option1 and both checks start in the opposite of the expected state, so an answer that left
    // the fields alone would fail.
    box.Option1.Value = true;
    box.Check1 = true;
    box.Check2 = true;
    SyncDialogs::Current().ShowMsgBox(box);
    EXPECT_EQ(box.Tag, QString());
    EXPECT_FALSE(box.Option1.Value);
    EXPECT_FALSE(box.Option2.Value);
    EXPECT_TRUE(box.Option3.Value);
    EXPECT_FALSE(box.Check1);
    EXPECT_FALSE(box.Check2);

    // Turns the log away from run.log before the file is read back.
    StdLog::OpenLog(QString(), -1);
    QString text;
    ASSERT_TRUE(TextFile::read(log, text));
    // One warning for each of the four prompts above: key, folder, edit item and message box.
    EXPECT_EQ(text.count(QStringLiteral("WARNING: Ohne Rückfrage beantwortet: ")), 4) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Unattended"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("/home/a/x.txt")));
}

TEST(SyncModuleExe, IndexUrl)
{
    struct Case
    {
        const char* folder;
        const char* index;
    };
    // "index.dat" is appended after a trailing separator or a script address ending in "?"; a path
    // that already names a .dat file stays as it is, and so does an empty one.
    const Case cases[] = {
        {"/data/sync/", "/data/sync/index.dat"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\index.dat"},
        {"ftp://host/dir/", "ftp://host/dir/index.dat"},
        {"http://host/sync.php?", "http://host/sync.php?index.dat"},
        {"/data/sync/index.dat", "/data/sync/index.dat"},
        {"/data/other.dat", "/data/other.dat"},
        {"odd?", "odd?"}, // a "?" without "://" is no server script
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SyncModuleExe::IndexUrl(QString::fromLatin1(c.folder)), QString::fromLatin1(c.index)) << c.folder;
        EXPECT_EQ(SyncModuleExe::IndexUrl(QString::fromLatin1(c.folder), false), QString::fromLatin1(c.index));
    }
}
