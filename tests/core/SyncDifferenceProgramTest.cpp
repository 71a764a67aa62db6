/*
 * Runs SyncDifferenceProgram against a real index record, a recorded download and a small shell
 * script standing in for the comparison tool. ShowDifference has the stored copy fetched through
 * the callback the fixture supplies, then starts the program with the local file and that copy.
 * The script writes both arguments to a file, which the tests poll because the program runs as a
 * process of its own. Problems are expected as prompts, which ScriptedPrompter records.
 */
#include "core/SyncDifferenceProgram.h"
#include "core/SyncDatabase.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSync_FileInfo.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct DownloadCall
{
    // The callback fills these by position, so their order has to match its braces.
    QString target, dataFile, name, date;
};

// An index with one file record and a difference program that writes its two arguments into a file.
struct DifferenceFixture
{
    TempDir dir;
    SyncDatabase index;
    QString program;
    QString argsFile;
    QList<DownloadCall> downloads;
    // Looked up when the callback runs, not when the viewer is made, so a test may change it
    // between two calls.
    bool downloadSucceeds = true;
    vuskSync_FileInfo L, I;

    DifferenceFixture()
    {
        // Set before the script is written, because the script text contains this path.
        argsFile = dir.file(QStringLiteral("args.txt"));
        // Each start appends two lines, first argument then second. Because of ">>" two starts
        // leave four lines, and an unwanted start would show up as extra ones.
        program = dir.write(QStringLiteral("difftool"),
                            "#!/bin/sh\nprintf '%s\\n' \"$1\" \"$2\" >> \"" + argsFile.toUtf8() + "\"\n");
        // Without the execute bit the script could not be started.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The download is expected to be asked for with this DataFile, and with DataDate rewritten
        // as a readable date.
        index.Add(QStringLiteral("ID={ID}|Type=file|Text=/home/anna/a.txt|DataFile={ID}.txt|DataDate=20240302100000"));
        L.filename = dir.file(QStringLiteral("a.txt"));
        I.id = QStringLiteral("{ID}");
    }
    // The targets of the copies are picked by SyncDifferenceProgram and not by this fixture, so
    // clearing them is left to the module.
    ~DifferenceFixture() { vuskSyncModule::DeleteTempFiles(QString()); }

    SyncDifferenceProgram viewer(const QString& diffPgm)
    {
        // The callback captures this fixture, so the returned object must not outlive it.
        return SyncDifferenceProgram(diffPgm,
                                     index,
                                     [this](const QString& target,
                                            const QString& dataFile,
                                            const QString& name,
                                            const QString& date,
                                            QString& error) {
                                         // Recorded before the outcome is decided, so a failed
                                         // fetch counts as a call too.
                                         downloads.append({target, dataFile, name, date});
                                         if (!downloadSucceeds) {
                                             error = QStringLiteral("Datei existiert nicht");
                                             return false;
                                         }
                                         QFile file(target);
                                         // write returns the number of bytes written; anything but
                                         // the 4 of "copy" counts as a failed download.
                                         return file.open(QIODevice::WriteOnly) && file.write("copy") == 4;
                                     });
    }

    // The argument lines the program wrote, once it has written the expected number.
    QStringList programArguments(int expectedLines)
    {
        // The program may still be starting or have written only part of its lines. The file is
        // therefore opened anew every 20 ms until enough lines are there; after 30 seconds
        // whatever was read is returned, and the caller's comparison fails instead of hanging.
        QDeadlineTimer deadline(30000);
        QStringList lines;
        while (!deadline.hasExpired()) {
            QFile file(argsFile);
            if (file.open(QIODevice::ReadOnly)) {
                lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                if (lines.size() >= expectedLines)
                    break;
            }
            QThread::msleep(20);
        }
        return lines;
    }
};

} // namespace

TEST(SyncDifferenceProgram, FetchesAFreshCopyEachTimeAndStartsTheProgram)
{
    DifferenceFixture f;
    ScriptedPrompter prompter;
    auto viewer = f.viewer(f.program);
    viewer.ShowDifference(f.L, f.I);
    viewer.ShowDifference(f.L, f.I);

    ASSERT_EQ(f.downloads.size(), 2);
    // Each call needs a target of its own, or the second fetch would overwrite a copy the first
    // program may still have open.
    EXPECT_NE(f.downloads[0].target, f.downloads[1].target);
    EXPECT_EQ(f.downloads[0].dataFile, QStringLiteral("{ID}.txt"));
    EXPECT_EQ(f.downloads[0].name, QStringLiteral("a.txt"));
    EXPECT_EQ(f.downloads[0].date, QStringLiteral("02.03.2024 10:00:00"));
    // Two starts with two arguments each make four lines.
    const QStringList lines = f.programArguments(4);
    EXPECT_EQ(lines, QStringList({f.L.filename, f.downloads[0].target, f.L.filename, f.downloads[1].target}));
    EXPECT_TRUE(prompter.messages.isEmpty());
}

TEST(SyncDifferenceProgram, ProblemsAreShownAndNothingStarts)
{
    {
        DifferenceFixture f;
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        const QString missing = f.dir.file(QStringLiteral("nothing"));
        f.viewer(missing).ShowDifference(f.L, f.I);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Programm existiert nicht:\n") + missing);
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Differenz anzeigen"));
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
        // The program is looked for before anything is fetched, so a wrong path costs no download.
        EXPECT_TRUE(f.downloads.isEmpty());
    }
    {
        // A record that is no file has no copy to compare with.
        DifferenceFixture f;
        ScriptedPrompter prompter;
        // Moves the index to the record that the next line changes.
        f.index.FindItemID(QStringLiteral("{ID}"));
        f.index.SetItemValue(QStringLiteral("Type"), QStringLiteral("url"));
        f.viewer(f.program).ShowDifference(f.L, f.I);
        EXPECT_TRUE(f.downloads.isEmpty());
        EXPECT_TRUE(prompter.messages.isEmpty());
    }
    {
        DifferenceFixture f;
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        f.downloadSucceeds = false;
        f.viewer(f.program).ShowDifference(f.L, f.I);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].text, QStringLiteral("Datei existiert nicht"));
        EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Download"));
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
        // The program is not started without the copy: once a fetch succeeds, its start is the only one.
        f.downloadSucceeds = true;
        f.viewer(f.program).ShowDifference(f.L, f.I);
        // The failed fetch is downloads[0] and the successful one downloads[1], whose target the
        // program must have received.
        ASSERT_EQ(f.downloads.size(), 2);
        EXPECT_EQ(f.programArguments(2), QStringList({f.L.filename, f.downloads[1].target}));
    }
}
