/*
 * Checks how vuskConnection builds a missing index document from the files beside it. The first
 * test lays out a folder with known sizes and dates, answers the question with yes, then takes the
 * returned text apart record by record and reads it back through the same connection. The second
 * covers the cases that give an empty string: the user declines, the folder is missing, or the
 * location is an ftp or http address. The scripted answer has to be queued before CreateDocument
 * is called.
 */
#include "ConnectionEvents.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include "base/StdModul.h"
#include "transport/vuskConnection.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

void setDate(const QString& file, const QDateTime& when)
{
    // ReadWrite keeps the content; WriteOnly alone would truncate the file and break the DataSize
    // of 5 expected later.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

} // namespace

TEST(ConnectionCreateDocument, RecordsForTheFilesFilesBeforeSubfoldersDepthFirst)
{
    TempDir dir;
    const QDateTime when(QDate(2022, 3, 4), QTime(5, 6, 7));
    for (const char* name :
         {"Ablage/z.txt", "Ablage/a b.txt", "Ablage/sub/deep/x.doc", "Ablage/sub/y|z.doc", "Ablage/.hidden"})
        setDate(dir.write(QString::fromUtf8(name), QByteArray(5, 'x')), when);
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Yes);
    vuskConnection connection;
    ConnectionEvents events(connection);

    const QString name = dir.file(QStringLiteral("Ablage/index.dat"));
    const QString text = connection.CreateDocument(name);

    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QStringLiteral("Datenbank"));
    EXPECT_EQ(prompter.messages[0].text,
              QStringLiteral("Datenbank nicht vorhanden.\n\nDatenbank mit vorhandenen Dateien erstellen?"));
    EXPECT_EQ(prompter.messages[0].buttons, Prompter::Buttons::YesNo);

    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The text ends with a line break, so the split leaves one empty last part; taking it off
    // leaves only records for the loop.
    ASSERT_EQ(lines.takeLast(), QString());
    QStringList files;
    for (const QString& line : lines) {
        // The IDs are not known beforehand, so only their shape is checked.
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^ID=\\{[0-9A-F-]{36}\\}\\|Type=file\\|Text=")).match(line).hasMatch())
            << line.toStdString();
        EXPECT_EQ(StdModul::GetPropertyValue(line, QStringLiteral("DataDate")), QStringLiteral("04.03.2022 05:06:07"));
        EXPECT_EQ(StdModul::GetPropertyValue(line, QStringLiteral("DataSize")), QStringLiteral("5"));
        const QString file = StdModul::GetPropertyValue(line, QStringLiteral("DataFile"));
        EXPECT_EQ(StdModul::GetPropertyValue(line, QStringLiteral("Text")), QStringLiteral("$Ablage\\") + file);
        files.append(file);
    }
    // A folder's own files come before its subfolders, hence sub\y|z.doc before sub\deep\x.doc
    // although "deep" sorts before "y".
    const QStringList expected = {
        QStringLiteral(".hidden"),
        QStringLiteral("a b.txt"),
        QStringLiteral("z.txt"),
        QStringLiteral("sub\\y|z.doc"),
        QStringLiteral("sub\\deep\\x.doc"),
    };
    EXPECT_EQ(files, expected);
    // The stored form escapes the separators.
    EXPECT_TRUE(text.contains(QStringLiteral("|DataFile=sub\\\\deep\\\\x.doc|")));
    // Comparing the whole text includes the IDs, so a list built anew with other IDs would not
    // pass.
    EXPECT_EQ(connection.GetDocument(name), text);
    EXPECT_EQ(events.status.first(), dir.file(QStringLiteral("Ablage/")));
    EXPECT_EQ(events.status.last(), QString());
}

TEST(ConnectionCreateDocument, NotWantedOrNotPossible)
{
    TempDir dir;
    dir.write(QStringLiteral("Ablage/a.txt"), "a");
    vuskConnection connection;
    {
        // The block ends this prompter before the silent one is created.
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::No);
        EXPECT_EQ(connection.CreateDocument(dir.file(QStringLiteral("Ablage/index.dat"))), QString());
        EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("Ablage/index.dat"))));
    }
    ScriptedPrompter silent; // no question for these
    EXPECT_EQ(connection.CreateDocument(dir.file(QStringLiteral("missing/index.dat"))), QString());
    EXPECT_EQ(connection.CreateDocument(QStringLiteral("ftp://h/d/index.dat")), QString());
    EXPECT_EQ(connection.CreateDocument(QStringLiteral("http://h/d/index.dat")), QString());
    // Declining also returns an empty string, so only the absence of messages shows that nothing
    // was asked.
    EXPECT_TRUE(silent.messages.isEmpty());
}
