// The user's TempPath as another user on the same computer meets it after the program looked at it: a folder
// missing at the look that the stranger makes, a link the stranger re-points, and the user's folder inside
// the stranger's folder that everybody may write, swapped for one of the stranger's. The files a run
// decrypts never pass through a folder of the stranger's, nor through one an ACL shares with the stranger.
#include "RunComputer.h"

#include "core/vuskSyncModuleSettings.h"
#include "support/MadeIn.h"

#include "base/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

// A sends five letters zipped and encrypted, with no TempPath; B is set up to fetch them.
void sendLetters(RunComputer& a, RunComputer& b)
{
    for (RunComputer* each : {&a, &b}) {
        each->settings().flags = QStringLiteral("zip encrypt");
        each->settings().EncryptExtension = QStringLiteral(".bf");
        each->settings().SavedKey = QStringLiteral("geheim");
    }
    for (int i = 1; i <= 5; ++i)
        a.write(QStringLiteral("Brief %1.txt").arg(i), "vertraulich " + QByteArray::number(i));
    useTempPath(QString(), QString());
    a.run();
    ASSERT_TRUE(a.recorder.errors.isEmpty()) << a.recorder.events.join(u'\n').toStdString();
}

void expectLetters(const RunComputer& b)
{
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(b.read(QStringLiteral("Brief %1.txt").arg(i)), "vertraulich " + QByteArray::number(i));
}

// Runs a program to its end; "" when it ended with status 0, else what it said.
QString run(const QString& program, const QStringList& args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QStringLiteral(": ") + process.errorString() + QLatin1Char(' ') +
               QString::fromLocal8Bit(process.readAllStandardError());
    return {};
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

        const QString exchange = root.file(QStringLiteral("austausch")) + QLatin1Char('/');
        QDir().mkpath(exchange);
        RunComputer a(root, QStringLiteral("a"), exchange);
        RunComputer b(root, QStringLiteral("b"), exchange);
        sendLetters(a, b);
        if (HasFatalFailure())
            return;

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
        expectLetters(b);
        if (strangersOwn) {
            EXPECT_EQ(seen.names(), QStringList());
        }
        vuskSyncModule::DeleteTempFiles(QString());
        vuskSyncModule::ForgetTempPath();
    }
}

// A folder of the user's that an ACL entry lets another user write, the TempPath itself or a folder above it,
// shows only a group-write bit of the user's private group: the stranger may still read, swap or replace what
// lands there. The run's decrypted files go elsewhere.
TEST(TempPathRaces, AFolderSharedThroughAnAclGetsNoDecryptedFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root acts as another user";
    const auto back = qScopeGuard([] {
        vuskSyncModule::DeleteTempFiles(QString());
        vuskSyncModule::ForgetTempPath();
        IniFilePath.clear();
    });
    const QString stranger = QStringLiteral("nobody");
    for (const bool itself : {true, false}) {
        SCOPED_TRACE(itself ? "the TempPath folder is shared" : "a folder above the TempPath is shared");
        TempDir root;
        // The stranger reaches the folders, as in a home others may look into.
        ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
        const QString above = root.file(QStringLiteral("projekt"));
        const QString setting = itself ? above : above + QStringLiteral("/temp");
        for (const QString& folder : {above, setting}) {
            QDir().mkpath(folder);
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        }
        const QString shared = itself ? setting : above;
        if (const QString refused =
                run(QStringLiteral("setfacl"),
                    {QStringLiteral("-m"), QStringLiteral("u:") + stranger + QStringLiteral(":rwx"), shared});
            !refused.isEmpty())
            GTEST_SKIP() << "no ACL here: " << refused.toStdString();
        // The ACL lets the stranger in.
        const QString probe = shared + QStringLiteral("/fremd");
        ASSERT_EQ(run(QStringLiteral("runuser"),
                      {QStringLiteral("-u"), stranger, QStringLiteral("--"), QStringLiteral("mkdir"), probe}),
                  QString());
        ASSERT_TRUE(QDir().rmdir(probe));

        const QString exchange = root.file(QStringLiteral("austausch")) + QLatin1Char('/');
        QDir().mkpath(exchange);
        RunComputer a(root, QStringLiteral("a"), exchange);
        RunComputer b(root, QStringLiteral("b"), exchange);
        sendLetters(a, b);
        if (HasFatalFailure())
            return;
        useTempPath(root.file(QStringLiteral("sync.ini")), setting);
        MadeIn seen(setting);
        ASSERT_TRUE(seen.watching());
        b.run();
        EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();
        expectLetters(b);
        EXPECT_EQ(seen.names(), QStringList());
        EXPECT_TRUE(vuskSyncModule::TempPath().startsWith(vuskSyncModule::SystemTempFolder() + QStringLiteral("vusk-")))
            << vuskSyncModule::TempPath().toStdString();
        vuskSyncModule::DeleteTempFiles(QString());
        vuskSyncModule::ForgetTempPath();
    }
}
