/*
 * Tests the filter texts and the file dialogs without opening a window. A ScriptedPrompter hands
 * out prepared paths in order and records the requests in fileChoices, so a test sees both what a
 * dialog asked for and what it made of the reply. The folder argument goes in and out, and whether
 * it was empty decides the form of the result.
 */
#include "base/StdDialoge.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace StdDialoge;

TEST(StdDialoge, ShortFilterFormUsesTheExtensionTable)
{
    struct Case
    {
        const char* filter;
        const char* expected;
    };
    // Each #-part becomes a name and a pattern. An extension missing from the table serves as its
    // own name, as xyz does, and so does DOC, since the lookup heeds case. A text that doesn't
    // start with # passes through.
    const Case cases[] = {
        {"#doc#*", "Word-Dateien|*.doc|Alle Dateien|*.*"},
        {"#dat#kelv#xyz", "Quesmar-Daten-Dateien|*.dat|Klimbar-Dateien|*.kelv|xyz-Dateien|*.xyz"},
        {"#tree#exe", "Sorvath Baum-Dateien|*.tree|Anwendungs-Dateien|*.exe"},
        {"#DOC", "DOC-Dateien|*.DOC"},
        {"Sync-Dateien|*.sync|Alle|*.*", "Sync-Dateien|*.sync|Alle|*.*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildFilter(QString::fromUtf8(c.filter)), QString::fromUtf8(c.expected)) << c.filter;

    const auto pairs = FilterPairs(QStringLiteral("#doc#*"));
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0], qMakePair(QStringLiteral("Word-Dateien"), QStringLiteral("*.doc")));
    EXPECT_EQ(pairs[1], qMakePair(QStringLiteral("Alle Dateien"), QStringLiteral("*.*")));
}

TEST(StdDialoge, ResultAndFolderDependOnTheFolderArgument)
{
    TempDir dir;
    const QString before = QDir::currentPath();
    ScriptedPrompter prompter;
    // One reply for each of the three dialogs below; the empty one is a cancel.
    prompter.choose(dir.path() + QStringLiteral("/Daten/Sub/a.sync"))
        .choose(QStringLiteral("/home/u/b.sync"))
        .choose(QString());

    // With a folder given, the result is the bare file name and the folder moves to the chosen
    // file's, ending in "/".
    QString folder = dir.path() + QStringLiteral("/Daten");
    EXPECT_EQ(OpenFileDialog(nullptr,
                             QStringLiteral("Öffnen"),
                             folder,
                             QStringLiteral("x.sync"),
                             QStringLiteral("#sync#*"),
                             QStringLiteral("sync")),
              QStringLiteral("a.sync"));
    EXPECT_EQ(folder, dir.path() + QStringLiteral("/Daten/Sub/"));
    ASSERT_EQ(prompter.fileChoices.size(), 1);
    // Use this reference before the next dialog: the list grows then and may move its elements.
    const Prompter::FileChoice& asked = prompter.fileChoices[0];
    EXPECT_EQ(asked.mode, Prompter::FileMode::Open);
    EXPECT_EQ(asked.folder, dir.path() + QStringLiteral("/Daten"));
    EXPECT_EQ(asked.file, QStringLiteral("x.sync"));
    EXPECT_EQ(asked.title, QStringLiteral("Öffnen"));
    EXPECT_EQ(asked.defaultExtension, QStringLiteral("sync"));
    EXPECT_EQ(asked.filter.size(), 2);

    // With no folder given, the full path comes back and the argument stays empty.
    QString empty;
    EXPECT_EQ(SaveFileDialog(nullptr, QString(), empty, QString(), QString(), QString()),
              QStringLiteral("/home/u/b.sync"));
    EXPECT_EQ(empty, QString());
    EXPECT_EQ(prompter.fileChoices[1].mode, Prompter::FileMode::Save);
    EXPECT_EQ(prompter.fileChoices[1].folder, before); // starts in the current folder

    // Cancelled: "" and the folder argument unchanged.
    QString kept = QStringLiteral("/srv");
    EXPECT_EQ(FileDialog(nullptr, QString(), kept, QString(), QString(), QString(), 2), QString());
    EXPECT_EQ(kept, QStringLiteral("/srv"));
    // The 2 passed as FileDialog's last argument selects this mode.
    EXPECT_EQ(prompter.fileChoices[2].mode, Prompter::FileMode::SaveWithoutOverwriteQuestion);
    EXPECT_EQ(QDir::currentPath(), before);
}
