// The rights of a folder travel with its files: a private folder's files arrive in a folder that is just as
// closed to the group and to others, in the exchange folder and on the other computer. A file fetched is a new
// file of the user's.
#include "FuseMount.h"
#include "RunComputer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
}

// The folder below the exchange folder that holds a data file of the name.
QString exchangeFolderOf(const QString& exchange, const QString& name)
{
    QDirIterator it(exchange, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (QFileInfo(file).fileName().startsWith(name))
            return QFileInfo(file).absolutePath();
    }
    return {};
}

} // namespace

TEST(FolderModes, AFoldersMissingRightsTravelWithItsFiles)
{
    const mode_t umaskBefore = ::umask(022);
    struct Case
    {
        mode_t folder;
        mode_t file;
    };
    for (const Case c : {Case{0700, 0600}, Case{0750, 0640}, Case{0755, 0644}}) {
        SCOPED_TRACE(QString::number(c.folder, 8).toStdString());
        TempDir root;
        const QString exchange = root.file(QStringLiteral("exchange"));
        QDir().mkpath(exchange);
        RunComputer a{root, QStringLiteral("a"), exchange};
        RunComputer b{root, QStringLiteral("b"), exchange};
        a.write(QStringLiteral("Privat/tief/geheim.txt"), "nur für mich");
        for (const QString& folder : {a.path(QStringLiteral("Privat")), a.path(QStringLiteral("Privat/tief"))})
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(a.path(QStringLiteral("Privat/tief/geheim.txt"))).constData(), c.file), 0);

        a.run();
        ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
        const QString stored = exchangeFolderOf(exchange, QStringLiteral("geheim.txt"));
        ASSERT_FALSE(stored.isEmpty()) << filesBelow(exchange).join(u',').toStdString();
        for (QString folder = stored; folder != exchange; folder = QFileInfo(folder).absolutePath())
            EXPECT_EQ(modeOf(folder), c.folder) << folder.toStdString();

        b.run();
        ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
        ASSERT_TRUE(b.exists(QStringLiteral("Privat/tief/geheim.txt")));
        EXPECT_EQ(modeOf(b.path(QStringLiteral("Privat"))), c.folder);
        EXPECT_EQ(modeOf(b.path(QStringLiteral("Privat/tief"))), c.folder);
        EXPECT_EQ(modeOf(b.path(QStringLiteral("Privat/tief/geheim.txt"))), c.file);
    }
    ::umask(umaskBefore);
}

// A fetched file is a new file of the user's: it gets no right the user's umask withholds, whatever the
// exchange folder shows (a FAT stick shows every file 0777, a share every file 0666), and no execute right from a
// file system that keeps no modes. A mode kept on a disk that keeps them (a script, a private letter) travels.
TEST(FolderModes, AFetchedFileGetsNoMoreThanANewFileOfTheUser)
{
    enum class Exchange { FatStick, Share, Disk };
    struct Case
    {
        const char* what;
        Exchange exchange;
        bool zipped;
        mode_t written; // on A
        mode_t umask;   // of B's run
        mode_t fetched; // on B
    };
    const Case cases[] = {
        {"a FAT stick", Exchange::FatStick, false, 0644, 022, 0644},
        {"a FAT stick, zipped", Exchange::FatStick, true, 0644, 022, 0644},
        {"a script on a FAT stick", Exchange::FatStick, false, 0755, 022, 0644},
        {"a share's 0666", Exchange::Share, false, 0644, 022, 0644},
        {"a share's 0666, zipped", Exchange::Share, true, 0644, 022, 0644},
        {"a share's 0666 under umask 077", Exchange::Share, false, 0644, 077, 0600},
        {"a script between two disks", Exchange::Disk, false, 0755, 022, 0755},
        {"a script between two disks, zipped", Exchange::Disk, true, 0755, 022, 0755},
        {"a private letter between two disks", Exchange::Disk, false, 0600, 022, 0600},
        {"a group's file under umask 022", Exchange::Disk, false, 0664, 022, 0644},
    };
    const mode_t umaskBefore = ::umask(022);
    const auto back = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    const QString noFuse = FuseMount::unavailable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        FuseMount stick;
        QString exchange = root.file(QStringLiteral("austausch/"));
        if (c.exchange == Exchange::FatStick) {
            if (!noFuse.isEmpty())
                continue;
            const QString at = root.file(QStringLiteral("stick"));
            ASSERT_TRUE(stick.mount(FuseMount::Kind::FatStick, root.file(QStringLiteral("stick.img")), at))
                << stick.error.toStdString();
            exchange = at + QStringLiteral("/austausch/");
        }
        QDir().mkpath(exchange);
        RunComputer a{root, QStringLiteral("a"), exchange};
        RunComputer b{root, QStringLiteral("b"), exchange};
        if (c.zipped) {
            a.settings().flags = QStringLiteral("zip");
            b.settings().flags = QStringLiteral("zip");
        }
        a.write(QStringLiteral("Brief.txt"), "an alle");
        ASSERT_EQ(::chmod(QFile::encodeName(a.path(QStringLiteral("Brief.txt"))).constData(), c.written), 0);
        ::umask(022);
        a.run();
        ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
        // "Brief.txt", or zipped "Brief.zip".
        const QString stored = exchangeFolderOf(exchange, QStringLiteral("Brief."));
        ASSERT_FALSE(stored.isEmpty()) << filesBelow(exchange).join(u',').toStdString();
        const QStringList named = QDir(stored).entryList({QStringLiteral("Brief.*")}, QDir::Files);
        ASSERT_EQ(named.size(), 1) << named.join(u',').toStdString();
        const QString data = stored + QLatin1Char('/') + named.first();
        if (c.exchange == Exchange::Share) {
            ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0666), 0);
        } else if (c.exchange == Exchange::FatStick) {
            ASSERT_EQ(modeOf(data), mode_t(0777));
        }

        ::umask(c.umask);
        b.run();
        ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
        ASSERT_EQ(b.read(QStringLiteral("Brief.txt")), "an alle");
        EXPECT_EQ(modeOf(b.path(QStringLiteral("Brief.txt"))), c.fetched)
            << std::oct << modeOf(b.path(QStringLiteral("Brief.txt")));
    }
    if (!noFuse.isEmpty())
        GTEST_SKIP() << "no FAT stick: " << noFuse.toStdString();
}
