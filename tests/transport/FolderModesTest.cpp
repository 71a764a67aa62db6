// The rights of a folder travel with its files: a private folder's files arrive in a folder that is just as
// closed to the group and to others, in the exchange folder and on the other computer. A file fetched is a new
// file of the user's.
#include "FuseMount.h"
#include "RunComputer.h"
#include "support/IndexText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another user of this computer (nobody), who may read the exchange folder's files and write its folders.
constexpr uid_t kStranger = 65534;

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

// A's letter "Brief.txt" with the mode, sent into the exchange folder by a run of A; the data file it became
// there ("Brief.txt", zipped "Brief.zip", encrypted with ".bf" after it), "" when it is not one file.
QString sendLetter(RunComputer& a, const QString& exchange, const QByteArray& text, mode_t mode)
{
    a.write(QStringLiteral("Brief.txt"), text);
    EXPECT_EQ(::chmod(QFile::encodeName(a.path(QStringLiteral("Brief.txt"))).constData(), mode), 0);
    a.run();
    EXPECT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
    const QString stored = exchangeFolderOf(exchange, QStringLiteral("Brief."));
    const QStringList named =
        stored.isEmpty() ? QStringList() : QDir(stored).entryList({QStringLiteral("Brief.*")}, QDir::Files);
    EXPECT_EQ(named.size(), 1) << filesBelow(exchange).join(u',').toStdString();
    return named.size() == 1 ? stored + QLatin1Char('/') + named.first() : QString();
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
        ::umask(022);
        const QString data = sendLetter(a, exchange, "an alle", c.written);
        ASSERT_FALSE(data.isEmpty());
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

// A fetched file is never more open than its source, plain, zipped or encrypted: its rights are those its
// sender recorded, less the umask; a private file stays private, a script keeps its execute right, and a data
// file that another user replaced with a copy of a mode of its own changes nothing. A record of an earlier
// release holds no rights: the user's own data file then gives its mode, another user's none beyond the user's
// own reading and writing.
TEST(FolderModes, AFetchedFileIsNeverMoreOpenThanItsSource)
{
    enum class Form { Plain, Zipped, Encrypted };
    enum class DataFile { AsSent, StrangersCopy, StrangersCopyEarlierRecord, UsersEarlierRecord };
    struct Case
    {
        const char* what;
        mode_t written;   // on A
        DataFile data;    // what became of the data file in the exchange folder
        mode_t strangers; // the mode of the stranger's copy
        mode_t fetched;   // on B, before B's umask
    };
    const Case cases[] = {
        {"a private letter", 0600, DataFile::AsSent, 0, 0600},
        {"a group's file", 0664, DataFile::AsSent, 0, 0664},
        {"a script", 0755, DataFile::AsSent, 0, 0755},
        {"a stranger's copy made executable", 0644, DataFile::StrangersCopy, 0755, 0644},
        {"a stranger's copy opened to all", 0640, DataFile::StrangersCopy, 0644, 0640},
        {"an earlier release's record, a stranger's copy", 0644, DataFile::StrangersCopyEarlierRecord, 0644, 0600},
        {"an earlier release's record, the user's data file", 0640, DataFile::UsersEarlierRecord, 0, 0640},
    };
    const mode_t umaskBefore = ::umask(022);
    const auto back = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    for (const Form form : {Form::Plain, Form::Zipped, Form::Encrypted}) {
        for (const mode_t umask : {mode_t(022), mode_t(002)}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1, form %2, umask %3")
                                 .arg(QString::fromLatin1(c.what))
                                 .arg(int(form))
                                 .arg(umask, 3, 8, QLatin1Char('0'))
                                 .toStdString());
                const bool strangers =
                    c.data == DataFile::StrangersCopy || c.data == DataFile::StrangersCopyEarlierRecord;
                if (strangers && ::geteuid() != 0)
                    continue;
                ::umask(022);
                TempDir root;
                const QString exchange = root.file(QStringLiteral("austausch/"));
                QDir().mkpath(exchange);
                RunComputer a{root, QStringLiteral("a"), exchange};
                RunComputer b{root, QStringLiteral("b"), exchange};
                for (RunComputer* each : {&a, &b}) {
                    if (form == Form::Zipped)
                        each->settings().flags = QStringLiteral("zip");
                    if (form == Form::Encrypted) {
                        each->settings().flags = QStringLiteral("encrypt");
                        each->settings().EncryptExtension = QStringLiteral(".bf");
                        each->settings().SavedKey = QStringLiteral("Schlüssel");
                    }
                }
                const QByteArray data = QFile::encodeName(sendLetter(a, exchange, "nur für uns", c.written));
                ASSERT_FALSE(data.isEmpty());
                if (strangers) {
                    // The stranger, who may read the data file and write the folder, puts a copy in its place.
                    const QByteArray copy = data + "-fremd";
                    ASSERT_TRUE(QFile::copy(QFile::decodeName(data), QFile::decodeName(copy)));
                    ASSERT_EQ(::chown(copy.constData(), kStranger, kStranger), 0);
                    ASSERT_EQ(::chmod(copy.constData(), c.strangers), 0);
                    ASSERT_EQ(::rename(copy.constData(), data.constData()), 0);
                }
                if (c.data == DataFile::StrangersCopyEarlierRecord || c.data == DataFile::UsersEarlierRecord) {
                    // An earlier release wrote no rights into the record.
                    QFile index(exchange + QStringLiteral("index.dat"));
                    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
                    QString text = QString::fromUtf8(index.readAll());
                    index.close();
                    const QRegularExpression rights(QStringLiteral("\\|DataRights=[0-7]+/[0-9]+"));
                    ASSERT_TRUE(text.contains(rights)) << text.toStdString();
                    text.remove(rights);
                    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    index.write(withoutSum(text.toUtf8()));
                    index.close();
                }

                ::umask(umask);
                b.run();
                ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
                ASSERT_EQ(b.read(QStringLiteral("Brief.txt")), "nur für uns");
                const mode_t expected = c.fetched & ~umask;
                EXPECT_EQ(modeOf(b.path(QStringLiteral("Brief.txt"))), expected)
                    << std::oct << modeOf(b.path(QStringLiteral("Brief.txt"))) << " instead of " << expected;
            }
        }
    }
}
