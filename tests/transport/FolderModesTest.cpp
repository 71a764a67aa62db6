// The rights of a folder travel with its files: a private folder's files arrive in a folder that is just as
// closed to the group and to others, in the exchange folder and on the other computer.
#include "RunComputer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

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
