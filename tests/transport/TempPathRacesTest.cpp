// The user's TempPath as another user on the same computer meets it after the program looked at it: a folder
// missing at the look that the stranger makes, a link the stranger re-points, and the user's folder inside
// the stranger's folder that everybody may write, swapped for one of the stranger's. The files a run
// decrypts never pass through a folder of the stranger's.
#include "RunComputer.h"

#include "core/vuskSyncModuleSettings.h"
#include "support/MadeIn.h"

#include "base/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

constexpr uid_t kStranger = 65534;

// A folder of the stranger's that everybody may write, made as the stranger makes it; false when the name is
// taken.
bool strangersFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), 0777) == 0 && ::chown(name.constData(), kStranger, kStranger) == 0 &&
           ::chmod(name.constData(), 0777) == 0;
}

// A link of the stranger's at path to target, put in place of what stood there.
bool strangersLink(const QString& target, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    return ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0 &&
           ::lchown(name.constData(), kStranger, kStranger) == 0;
}

void useTempPath(const QString& iniFile, const QString& setting)
{
    IniFilePath = iniFile;
    if (!setting.isEmpty()) {
        ASSERT_TRUE(
            TextFile::write(iniFile, QStringLiteral("[Global]\r\nTempPath=") + setting + QStringLiteral("\r\n")));
    }
    vuskSyncModule::ForgetTempPath();
}

} // namespace

TEST(TempPathRaces, NoDecryptedFileEverPassesThroughAStrangersFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root makes another user's folder";
    const auto back = qScopeGuard([] {
        vuskSyncModule::DeleteTempFiles(QString());
        vuskSyncModule::ForgetTempPath();
        IniFilePath.clear();
    });
    enum class Race { MadeAfterTheLook, LinkRepointed, FolderSwapped };
    struct Case
    {
        const char* what;
        Race race;
    };
    const Case cases[] = {
        {"a folder missing at the look, made by the stranger", Race::MadeAfterTheLook},
        {"a link the stranger re-points after the look", Race::LinkRepointed},
        {"the user's folder in the stranger's open folder, swapped after the look", Race::FolderSwapped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        // A folder as /tmp is: everybody may write, sticky.
        const QString shared = root.file(QStringLiteral("tmp"));
        QDir().mkpath(shared);
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        const QString mine = root.file(QStringLiteral("mein-temp"));
        QDir().mkpath(mine);
        ASSERT_EQ(::chmod(QFile::encodeName(mine).constData(), 0700), 0);
        const QString open = root.file(QStringLiteral("offen"));
        ASSERT_TRUE(strangersFolder(open));

        // A sends its files zipped and encrypted, with no TempPath.
        const QString exchange = root.file(QStringLiteral("austausch")) + QLatin1Char('/');
        QDir().mkpath(exchange);
        RunComputer a(root, QStringLiteral("a"), exchange);
        RunComputer b(root, QStringLiteral("b"), exchange);
        for (RunComputer* each : {&a, &b}) {
            each->settings().flags = QStringLiteral("zip encrypt");
            each->settings().EncryptExtension = QStringLiteral(".bf");
            each->settings().SavedKey = QStringLiteral("geheim");
        }
        QStringList names;
        for (int i = 1; i <= 5; ++i) {
            names << QStringLiteral("Brief %1.txt").arg(i);
            a.write(names.last(), "vertraulich " + QByteArray::number(i));
        }
        useTempPath(QString(), QString());
        a.run();
        ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();

        // B's TempPath, looked at; then the stranger's move.
        QString setting;
        QString strangers;
        switch (c.race) {
        case Race::MadeAfterTheLook:
            setting = shared + QStringLiteral("/vusk-temp");
            strangers = setting;
            break;
        case Race::LinkRepointed:
            setting = shared + QStringLiteral("/temp-link");
            ASSERT_TRUE(strangersLink(mine, setting));
            strangers = shared + QStringLiteral("/fremd");
            break;
        case Race::FolderSwapped:
            setting = open + QStringLiteral("/mein");
            QDir().mkpath(setting);
            ASSERT_EQ(::chmod(QFile::encodeName(setting).constData(), 0700), 0);
            strangers = setting;
            break;
        }
        useTempPath(root.file(QStringLiteral("sync.ini")), setting);
        const QString looked = vuskSyncModule::TempPath();
        switch (c.race) {
        case Race::MadeAfterTheLook:
            // Made at the look, the user's alone: the stranger finds the name taken.
            EXPECT_TRUE(looked.startsWith(setting + QStringLiteral("/vusk-"))) << looked.toStdString();
            EXPECT_FALSE(strangersFolder(strangers));
            break;
        case Race::LinkRepointed:
            EXPECT_TRUE(looked.startsWith(mine + QStringLiteral("/vusk-"))) << looked.toStdString();
            ASSERT_TRUE(strangersFolder(strangers));
            ASSERT_TRUE(strangersLink(strangers, setting));
            break;
        case Race::FolderSwapped:
            EXPECT_TRUE(looked.startsWith(vuskSyncModule::SystemTempFolder() + QStringLiteral("vusk-")))
                << looked.toStdString();
            ASSERT_TRUE(QDir().rename(setting, setting + QStringLiteral("-alt")));
            ASSERT_TRUE(strangersFolder(strangers));
            break;
        }
        QFileInfo made(strangers);
        const bool strangersOwn = made.exists() && made.ownerId() == kStranger;
        MadeIn seen(strangers);
        ASSERT_TRUE(!strangersOwn || seen.watching());

        b.run();
        EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(b.read(names.at(i - 1)), "vertraulich " + QByteArray::number(i));
        if (strangersOwn) {
            EXPECT_EQ(seen.names(), QStringList());
        }
        vuskSyncModule::DeleteTempFiles(QString());
        vuskSyncModule::ForgetTempPath();
    }
}
