// The files a run writes beside a configuration name the user's files and servers, and an index copy of an
// encrypting folder holds its key-test record: each is the owner's alone. A configuration without a file
// of its own writes no companion at all.
#include "FileDocumentTransport.h"
#include "base/StdLog.h"
#include "core/SyncDatabase.h"
#include "core/SyncDocument.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& file)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

QStringList& warnings()
{
    static QStringList list;
    return list;
}

void keepWarning(QtMsgType, const QMessageLogContext&, const QString& text)
{
    warnings() << text;
}

} // namespace

TEST(PrivateFiles, TheCompanionsOfAConfigurationAreTheOwnersAlone)
{
    const mode_t before = ::umask(022);
    TempDir dir;
    const QString index = dir.write(QStringLiteral("exchange/index.dat"), "ID={1}|Type=keytest|Text=probe\r\n");
    const QString copy = dir.file(QStringLiteral("Büro1.dat"));
    SyncDocument doc;
    doc.setFilename(dir.file(QStringLiteral("Büro.sync")));

    struct Case
    {
        const char* what;
        std::function<void()> write;
        QString file;
    };
    const Case cases[] = {
        {"a new log",
         [&] {
             StdLog::OpenLog(doc.LogFile(), 2);
             StdLog::WriteLog(QStringLiteral("Verbindung zu ftp://host/Buchhaltung"));
             StdLog::OpenLog(QString(), 0);
         },
         doc.LogFile()},
        {"the index copy as loaded",
         [&] {
             FileDocumentTransport transport;
             SyncDatabase database;
             database.Load(transport, index, doc.BackupDatFile1());
         },
         copy},
        {"an index copy an earlier version left readable",
         [&] {
             QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ReadOther | QFileDevice::ReadGroup);
             FileDocumentTransport transport;
             SyncDatabase database;
             database.Load(transport, index, doc.BackupDatFile1());
         },
         copy},
        {"the state note",
         [&] {
             doc.NoteState(
                 QStringLiteral("$Docs/Bilanz.xlsx"), QStringLiteral("{7}"), QStringLiteral("v"), false, false);
         },
         doc.StateFile()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        ASSERT_TRUE(QFileInfo::exists(c.file));
        EXPECT_EQ(modeOf(c.file), mode_t(0600));
    }

    // Without a file of its own a configuration leaves nothing in whatever the current folder is.
    SyncDocument unnamed;
    EXPECT_EQ(unnamed.LogFile(), QString());
    EXPECT_EQ(unnamed.BackupDatFile1(), QString());
    EXPECT_EQ(unnamed.BackupDatFile2(), QString());
    EXPECT_EQ(unnamed.StateFile(), QString());
    warnings().clear();
    const QtMessageHandler handler = qInstallMessageHandler(keepWarning);
    unnamed.ApplyNotedStates(nullptr);
    qInstallMessageHandler(handler);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join(u'\n').toStdString();
    ::umask(before);
}
