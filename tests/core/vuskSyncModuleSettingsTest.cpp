/*
 * Checks the program's settings and what is derived from them: registry values, the ini file, the
 * data folder, the folder for temporary files and the short form of configuration paths. The
 * fixture gives each test an ini file of its own and clears the installation ID and the data path.
 * TempPath() reads its setting once and keeps the result, so a test that changes the setting has
 * to call ForgetTempPath() before it sees the effect. The ini path, the registry values and the
 * temporary folder are shared by the whole process, which is why they are reset before and after
 * each test.
 */
#include "core/vuskSyncModule.h"
#include "support/TempDir.h"

#include "base/StdLog.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "core/UserPlaces.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Program settings of one test: data folder and installation ID in the registry, an ini file of its own.
class Settings : public ::testing::Test
{
protected:
    TempDir dir;

    // IniFilePath is set before the remembered folder is dropped, so the next TempPath() reads
    // this test's ini file.
    void SetUp() override
    {
        IniFilePath = dir.file("sync.ini");
        setIdAndPath(QString(), QString());
        vuskSyncModule::ForgetTempPath();
    }
    // The listed files are deleted while their folder is still known. ForgetTempPath() then finds
    // the private folder empty and can remove it.
    void TearDown() override
    {
        vuskSyncModule::DeleteTempFiles(QString());
        vuskSyncModule::ForgetTempPath();
        setIdAndPath(QString(), QString());
        IniFilePath.clear();
    }

    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs
    // on.
    void writeIni(const QString& text) const { ASSERT_TRUE(TextFile::write(IniFilePath, text)); }

    // The empty first argument stands for the program's main key. Empty values read as the
    // default, so passing "" for both is the same as having neither set.
    static void setIdAndPath(const QString& id, const QString& path)
    {
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("ID"), id);
        vuskSyncModule::SaveSetting(QString(), QStringLiteral("Path"), path);
    }
};

} // namespace

// Without a Path setting the data folder is the program's own; once ID and Path are set, the ID
// becomes a subfolder of it.
TEST_F(Settings, DataFolderFallsBackToTheProgramFolder)
{
    const QString program = vuskSyncModule::ProgramFolder();
    EXPECT_TRUE(program.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QDir(program).exists());
    EXPECT_TRUE(vuskSyncModule::ProgramFile().startsWith(program));
    EXPECT_EQ(vuskSyncModule::InstallationId(), QString());
    EXPECT_EQ(vuskSyncModule::DataFolder(), program);
    // The ID is followed by a slash even when it is empty, so the result ends in two.
    EXPECT_EQ(vuskSyncModule::DataFolderWithId(), program + QLatin1Char('/'));

    setIdAndPath(QStringLiteral("PC1"), QStringLiteral("/srv/Daten/"));
    EXPECT_EQ(vuskSyncModule::InstallationId(), QStringLiteral("PC1"));
    EXPECT_EQ(vuskSyncModule::DataFolder(), QStringLiteral("/srv/Daten/"));
    EXPECT_EQ(vuskSyncModule::DataFolderWithId(), QStringLiteral("/srv/Daten/PC1/"));
}

// The first argument of GetSetting() and SaveSetting() names a sub key of Software\vusk\Sync, and
// an empty one the key itself. The test starts with the default for a value not yet written, which
// shows that nothing remains from elsewhere.
TEST_F(Settings, SettingsOfTheProgramKeyAndItsSubKeys)
{
    using namespace vuskSyncModule;
    EXPECT_EQ(GetSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QStringLiteral("def")),
              QStringLiteral("def"));
    SaveSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QStringLiteral("/home/a/Daten"));
    EXPECT_EQ(GetSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QStringLiteral("def")),
              QStringLiteral("/home/a/Daten"));
    // Read back by its full key, which shows where SaveSetting() puts the value.
    EXPECT_EQ(GetUserRegistryValue(QStringLiteral("Software\\vusk\\Sync\\Path"), QStringLiteral("Daten")),
              QStringLiteral("/home/a/Daten"));
    // The sub key's value is not one of the main key.
    EXPECT_EQ(GetSetting(QString(), QStringLiteral("Daten"), QStringLiteral("def")), QStringLiteral("def"));
    // An empty value reads as the default.
    SaveSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QString());
    EXPECT_EQ(GetSetting(QStringLiteral("Path"), QStringLiteral("Daten"), QStringLiteral("def")),
              QStringLiteral("def"));

    // A value of another type than text reads as the default.
    StdRegistry::WriteNumber(1, QStringLiteral("Software\\vusk\\Sync"), QStringLiteral("Path"), 5);
    // With a number as Path the data folder falls back to the program folder, just as without any
    // setting.
    EXPECT_EQ(DataFolder(), ProgramFolder());
    StdRegistry::WriteRawValue(1, QStringLiteral("Software\\vusk\\Sync"), QStringLiteral("ID"), 3, "PC", 2);
    EXPECT_EQ(InstallationId(), QString());

    // These two take the whole key path, so they also reach keys beside the program's own. A key
    // that does not exist reads as an empty text.
    SetUserRegistryValue(QStringLiteral("Software\\vusk"), QStringLiteral("FontSize"), QStringLiteral("10"));
    EXPECT_EQ(GetUserRegistryValue(QStringLiteral("Software\\vusk"), QStringLiteral("FontSize")), QStringLiteral("10"));
    EXPECT_EQ(GetUserRegistryValue(QStringLiteral("Software\\nothing"), QStringLiteral("x")), QString());
}

// Blanks around a value are cut and those inside it kept: "  a b  " reads as "a b". A value with
// nothing left after that counts as missing and gives the default, as do an unknown name, an
// unknown section and a file that is not there.
TEST_F(Settings, IniValuesAreReadWholeTrimmedAndDefaulted)
{
    using namespace vuskSyncModule;
    // 300 characters have to come back uncut.
    const QString longValue = QString(300, QLatin1Char('x'));
    ASSERT_TRUE(TextFile::write(IniFilePath,
                                QStringLiteral("[Global]\r\nLong=") + longValue +
                                    QStringLiteral("\r\nPadded=  a b  \r\n"
                                                   "Empty=\r\nBlank=   \r\n")));
    EXPECT_EQ(GetIniValue(QStringLiteral("Global"), QStringLiteral("Long"), QString()), longValue);
    EXPECT_EQ(GetIniValue(QStringLiteral("Global"), QStringLiteral("Padded"), QString()), QStringLiteral("a b"));
    EXPECT_EQ(GetIniValue(QStringLiteral("Global"), QStringLiteral("Empty"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(GetIniValue(QStringLiteral("Global"), QStringLiteral("Blank"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(GetIniValue(QStringLiteral("Global"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Long exists, but only under [Global]; the section is part of the lookup.
    EXPECT_EQ(GetIniValue(QStringLiteral("Other"), QStringLiteral("Long"), QStringLiteral("d")), QStringLiteral("d"));

    IniFilePath = dir.file("missing/folder/sync.ini");
    EXPECT_EQ(GetIniValue(QStringLiteral("Global"), QStringLiteral("Long"), QStringLiteral("d")), QStringLiteral("d"));
}

// The second write goes to another section and must leave the first value in place, so both are
// read only after both writes.
TEST_F(Settings, IniValueWrittenIsReadBack)
{
    using namespace vuskSyncModule;
    EXPECT_TRUE(SetIniValue(QStringLiteral("Global"), QStringLiteral("Language"), QStringLiteral("english")));
    EXPECT_TRUE(SetIniValue(QStringLiteral("Log"), QStringLiteral("VerboseLevel"), QStringLiteral("3")));
    EXPECT_EQ(GetIniValue(QStringLiteral("Global"), QStringLiteral("Language"), QString()), QStringLiteral("english"));
    EXPECT_EQ(GetIniValue(QStringLiteral("Log"), QStringLiteral("VerboseLevel"), QString()), QStringLiteral("3"));

    // The folder of the ini file is not created for it: the write reports false.
    IniFilePath = dir.file("missing/folder/sync.ini");
    EXPECT_FALSE(SetIniValue(QStringLiteral("Global"), QStringLiteral("Language"), QStringLiteral("x")));
}

// The setting names the parent; the files go into a folder below it whose name starts with
// "vusk-". The first call of TempPath() settles this, so the ini file has to be written before it.
TEST_F(Settings, TempPathComesFromTheIniFileOnce)
{
    const QString chosen = dir.file("tmp");
    writeIni(QStringLiteral("[Global]\r\nTempPath=") + chosen + QStringLiteral("\r\n"));
    const QString folder = vuskSyncModule::TempPath();
    EXPECT_TRUE(folder.startsWith(chosen + QStringLiteral("/vusk-"))) << folder.toStdString();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    // Fixed for the rest of the process.
    writeIni(QStringLiteral("[Global]\r\nTempPath=") + dir.file("other") + QStringLiteral("\r\n"));
    EXPECT_EQ(vuskSyncModule::TempPath(), folder);
}

// No ini file is written here, so the folder comes from the system's temporary folder, as a
// subfolder and not that folder itself. The masked permissions must be empty: neither the group
// nor others may read or write.
TEST_F(Settings, TempPathWithoutSettingIsPrivateToTheProcess)
{
    const QString folder = vuskSyncModule::TempPath();
    EXPECT_TRUE(folder.startsWith(vuskSyncModule::SystemTempFolder())) << folder.toStdString();
    EXPECT_NE(folder, vuskSyncModule::SystemTempFolder());
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.permissions() &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

// A TempPath is judged once, resolved, with every folder above it: inside one of the user's, a missing one
// (made the user's alone) or a link to one, the files go into a private folder of the process, named by the
// resolved path; one that belongs to another user, that others may write without the sticky bit, or that lies
// in a folder others may write, is refused for the system's private folder. A portable program's setting
// serves only its own configurations.
TEST_F(Settings, TempPathIsTheUsersAndServesOnlyTheConfigurationsItIsFor)
{
    struct Case
    {
        const char* what;
        mode_t mode;
        uid_t owner;
        // Inside expects a private folder below the chosen one, System one below the system's
        // temporary folder because the setting is refused.
        enum { Inside, System } where;
    };
    // Only root can give a folder to somebody else. For any other user the stranger is the user
    // himself, which marks the last row as one to skip.
    const uid_t stranger = ::geteuid() == 0 ? 65534 : ::geteuid();
    const Case cases[] = {
        {"the user's alone", 0700, ::geteuid(), Case::Inside},
        {"others may look in", 0755, ::geteuid(), Case::Inside},
        {"everybody writes, sticky", 01777, ::geteuid(), Case::Inside},
        {"everybody writes", 0777, ::geteuid(), Case::System},
        // A group of the user's alone (user private groups) is the user's.
        {"the group writes", 0770, ::geteuid(), UserAccount::isPrivateGroup(::getegid()) ? Case::Inside : Case::System},
        {"another user's", 0700, stranger, Case::System},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the first row has the same owner and mode as the last one. The expected
        // place tells them apart, so only the last is skipped.
        if (c.owner == stranger && stranger == ::geteuid() && c.where == Case::System && c.mode == 0700)
            continue; // only root makes another user's folder
        // The number follows the rows, since only the last can be skipped: tmp1 is the user's
        // alone, tmp2 may be looked into and tmp4 may be written by everybody. The checks after
        // the loop use these folders by name.
        const QString chosen = dir.file(QStringLiteral("tmp%1").arg(++n));
        QDir().mkpath(chosen);
        // mkpath() makes the folder subject to the umask; chmod() sets the mode exactly, with the
        // sticky bit where the row has one.
        ASSERT_EQ(::chmod(QFile::encodeName(chosen).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(chosen).constData(), c.owner, ::getegid()), 0);
        writeIni(QStringLiteral("[Global]\r\nTempPath=") + chosen + QStringLiteral("\r\n"));
        // Without this each row would get the folder of the first one back.
        vuskSyncModule::ForgetTempPath();
        const QString folder = vuskSyncModule::TempPath();
        switch (c.where) {
        case Case::Inside:
            EXPECT_TRUE(folder.startsWith(chosen + QStringLiteral("/vusk-"))) << folder.toStdString();
            // The private folder is closed to group and others even where the chosen folder is
            // open to them, as in the rows 0755 and 01777.
            EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadOther | QFileDevice::ExeOther |
                                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup),
                      QFileDevice::Permissions());
            break;
        case Case::System:
            EXPECT_TRUE(folder.startsWith(vuskSyncModule::SystemTempFolder() + QStringLiteral("vusk-")))
                << folder.toStdString();
            break;
        }
    }
    // An empty private folder goes with the process; the setting's folder stays.
    vuskSyncModule::ForgetTempPath();
    EXPECT_EQ(QDir(dir.file(QStringLiteral("tmp2"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // A missing folder is made the user's alone at the look; a link leads to where it pointed then; a folder of
    // the user's inside one others may write is refused.
    const QString missing = dir.file(QStringLiteral("neu"));
    // Points to tmp1, and the result has to start with tmp1 and not with the link's own name.
    const QString link = dir.file(QStringLiteral("verweis"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("tmp1")), link));
    // The folder belongs to the user, but tmp4 above it has mode 0777 from the fourth row. That
    // alone is enough for the setting to be refused.
    const QString open = dir.file(QStringLiteral("tmp4/mein"));
    QDir().mkpath(open);
    const struct
    {
        QString setting;
        QString inside; // "" for the system's private folder
    } more[] = {{missing, missing}, {link, dir.file(QStringLiteral("tmp1"))}, {open, QString()}};
    for (const auto& m : more) {
        SCOPED_TRACE(m.setting.toStdString());
        writeIni(QStringLiteral("[Global]\r\nTempPath=") + m.setting + QStringLiteral("\r\n"));
        vuskSyncModule::ForgetTempPath();
        const QString folder = vuskSyncModule::TempPath();
        const QString expected = m.inside.isEmpty() ? vuskSyncModule::SystemTempFolder() : m.inside + QLatin1Char('/');
        EXPECT_TRUE(folder.startsWith(expected + QStringLiteral("vusk-"))) << folder.toStdString();
    }
    // TempPath() created the missing folder in the loop above. The mask 07777 takes in the sticky,
    // setuid and setgid bits, so the mode must be 0700 and nothing more.
    struct stat made = {};
    ASSERT_EQ(::stat(QFile::encodeName(missing).constData(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, mode_t(0700));
    EXPECT_EQ(made.st_uid, ::geteuid());

    // Serving only its own configurations.
    const QString chosen = dir.file(QStringLiteral("tmp1"));
    writeIni(QStringLiteral("[Global]\r\nTempPath=") + chosen + QStringLiteral("\r\n"));
    // From here on the ini file's TempPath holds only for configurations this function accepts,
    // here those whose path ends in "eigen.sync".
    UserPlaces::SetOwnSettingsTest([](const QString& file) { return file.endsWith(QLatin1String("eigen.sync")); });
    // The function and the configuration are kept for the whole process and would otherwise act on
    // the tests that follow.
    const auto back = qScopeGuard([] {
        UserPlaces::SetOwnSettingsTest({});
        vuskSyncModule::SetTempConfiguration(QString());
    });
    vuskSyncModule::ForgetTempPath();
    // No configuration is named yet, so the setting does not apply although it is in the ini file.
    EXPECT_FALSE(vuskSyncModule::TempPath().startsWith(chosen + QLatin1Char('/')));
    // Naming another configuration is enough to change the folder; no ForgetTempPath() is needed
    // between these checks.
    vuskSyncModule::SetTempConfiguration(dir.file(QStringLiteral("stick/eigen.sync")));
    EXPECT_TRUE(vuskSyncModule::TempPath().startsWith(chosen + QStringLiteral("/vusk-")));
    vuskSyncModule::SetTempConfiguration(dir.file(QStringLiteral("home/Büro.sync")));
    EXPECT_TRUE(vuskSyncModule::TempPath().startsWith(vuskSyncModule::SystemTempFolder() + QStringLiteral("vusk-")));
}

// A TempPath that is no absolute path would name a folder wherever the program happens to start: it is refused
// and named in the log, and the files go where they go without the setting.
TEST_F(Settings, TempPathThatIsNoAbsolutePathIsRefusedAndNamed)
{
    // An empty folder becomes the current one, so a relative setting that was followed after all
    // would leave its folder here. The log lies beside it and not inside, because the folder has
    // to stay empty.
    const QString start = dir.file(QStringLiteral("start"));
    QDir().mkpath(start);
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(start));
    const QString log = dir.file(QStringLiteral("sync.log"));
    StdLog::OpenLog(log, 0);
    // An ASSERT can leave the test early; the working folder and the log are put back even then,
    // since both belong to the process.
    const auto back = qScopeGuard([&before] {
        QDir::setCurrent(before);
        StdLog::OpenLog(QString(), -1);
    });
    // "C:\TEMP" is absolute only on Windows. Elsewhere it is an ordinary file name that would be
    // created in the current folder, just like "tmpdir".
    for (const QString& setting : {QStringLiteral("C:\\TEMP"), QStringLiteral("tmpdir"), QStringLiteral("./tmp/")}) {
        SCOPED_TRACE(setting.toStdString());
        writeIni(QStringLiteral("[Global]\r\nTempPath=") + setting + QStringLiteral("\r\n"));
        vuskSyncModule::ForgetTempPath();
        const QString folder = vuskSyncModule::TempPath();
        EXPECT_TRUE(folder.startsWith(vuskSyncModule::SystemTempFolder() + QStringLiteral("vusk-")))
            << folder.toStdString();
        EXPECT_EQ(QDir(start).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QString written;
        ASSERT_TRUE(TextFile::read(log, written));
        // The message contains the setting, so lines written for an earlier round cannot satisfy
        // this one.
        EXPECT_TRUE(written.contains(QStringLiteral("WARNING: TempPath ") + setting +
                                     QStringLiteral(" wird nicht verwendet: kein absoluter Pfad")))
            << written.toStdString();
    }
}

// NewTempFile() creates nothing: it makes a path in the temporary folder and puts it on a list.
// DeleteTempFiles() deletes only what is on that list and takes it off, and the steps below follow
// this through files with known names.
TEST_F(Settings, NewTempFileNamesAndDeleteTempFiles)
{
    using namespace vuskSyncModule;
    writeIni(QStringLiteral("[Global]\r\nTempPath=") + dir.path() + QStringLiteral("\r\n"));
    const QString tempFolder = TempPath();

    const QString guid = NewTempFile(QString(), QStringLiteral(".zip"));
    // Without a name the file is called by a GUID in braces, in capitals, followed by the given
    // ending.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.zip$"))
            .match(guid.mid(tempFolder.size()))
            .hasMatch())
        << guid.toStdString();
    EXPECT_TRUE(guid.startsWith(tempFolder));
    // Only the last part of a path or address is used, and the ending is added to it without
    // replacing an extension: index.dat becomes index.dat.upload.
    EXPECT_EQ(NewTempFile(QStringLiteral("ftp://host/dir/index.dat"), QStringLiteral(".upload")),
              tempFolder + QStringLiteral("index.dat.upload"));
    EXPECT_EQ(NewTempFile(QStringLiteral("/data/a.txt"), QString()), tempFolder + QStringLiteral("a.txt"));
    // A name that gives no file of its own gets a GUID.
    for (const char* odd : {"ftp://host/dir/", "ftp://host/..", "."}) {
        const QString made = NewTempFile(QString::fromLatin1(odd), QString());
        // A GUID in braces has 38 characters: 32 digits, 4 hyphens and 2 braces.
        EXPECT_EQ(made.size(), tempFolder.size() + 38) << odd;
    }
    EXPECT_FALSE(QFile::exists(guid)); // nothing is created

    // The same name twice is listed twice; one delete of that path removes both entries.
    const auto put = [&](const char* name, const QByteArray& bytes) {
        // The file is closed when the lambda ends, so the bytes are on disk before the next step.
        QFile file(tempFolder + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const QString twice = NewTempFile(QStringLiteral("x.dat"), QString());
    EXPECT_EQ(NewTempFile(QStringLiteral("x.dat"), QString()), twice);
    put("x.dat", "1");
    put("a.txt", "2");
    // Case matters.
    DeleteTempFiles(tempFolder + QStringLiteral("X.dat"));
    EXPECT_TRUE(QFile::exists(twice));
    DeleteTempFiles(twice);
    EXPECT_FALSE(QFile::exists(twice));
    // The file is made anew under the same path, but the delete before removed both entries. This
    // one finds nothing on the list and has to leave the file alone.
    put("x.dat", "again");
    DeleteTempFiles(twice);
    EXPECT_TRUE(QFile::exists(twice)); // no longer listed

    // "" deletes all that are listed; a listed file that was never made is no error.
    EXPECT_TRUE(QFile::exists(tempFolder + QStringLiteral("a.txt")));
    // a.txt is still listed from the NewTempFile() call for /data/a.txt above, and so is the GUID
    // name, for which no file exists. x.dat is no longer listed and stays.
    DeleteTempFiles(QString());
    EXPECT_FALSE(QFile::exists(tempFolder + QStringLiteral("a.txt")));
    EXPECT_TRUE(QFile::exists(twice));
}

// The folder is everything up to and including the last '/', '\' or '?', so a script address keeps
// its '?' and the index name can be appended again. A location that already ends in such a
// character comes back unchanged.
TEST(vuskSyncModule, IndexFolder)
{
    struct Case
    {
        const char* location;
        const char* folder;
    };
    const Case cases[] = {
        {"/data/sync/index.dat", "/data/sync/"},
        {"/data/sync/", "/data/sync/"},
        {"ftp://host/dir/index.dat", "ftp://host/dir/"},
        {"http://host/sync.php?index.dat", "http://host/sync.php?"},
        {"http://host/sync.php?", "http://host/sync.php?"},
        {"https://host/dav/index.dat", "https://host/dav/"},
        {"\\\\srv\\share\\", "\\\\srv\\share\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vuskSyncModule::IndexFolder(QString::fromLatin1(c.location)), QString::fromLatin1(c.folder))
            << c.location;
}

// Configurations below the folder of this installation are stored relative to it, others in the
// data folder with "{Sync}/" in front, and the rest with their full path.
TEST_F(Settings, ConfigPathsCompactAndExtend)
{
    setIdAndPath(QStringLiteral("PC1"), QStringLiteral("/srv/Daten/"));
    struct Case
    {
        const char* full;
        const char* compact;
    };
    const Case roundTrips[] = {
        {"/srv/Daten/PC1/a.sync", "a.sync"},
        {"/srv/Daten/PC1/sub/b.sync", "sub/b.sync"},
        {"/srv/Daten/other/c.sync", "{Sync}/other/c.sync"},
        {"/elsewhere/d.sync", "/elsewhere/d.sync"},
    };
    // Each row is checked in both directions: /srv/Daten/other/c.sync is shortened to
    // {Sync}/other/c.sync and extended back to the same path.
    for (const auto& c : roundTrips) {
        EXPECT_EQ(vuskSyncModule::CompactConfigPath(QString::fromLatin1(c.full)), QString::fromLatin1(c.compact));
        EXPECT_EQ(vuskSyncModule::ExtendConfigPath(QString::fromLatin1(c.compact)), QString::fromLatin1(c.full));
    }
    // The folders compare without regard to case.
    EXPECT_EQ(vuskSyncModule::CompactConfigPath(QStringLiteral("/SRV/daten/pc1/a.sync")), QStringLiteral("a.sync"));
    EXPECT_EQ(vuskSyncModule::CompactConfigPath(QStringLiteral("/SRV/daten/x.sync")), QStringLiteral("{Sync}/x.sync"));

    // Here the first column is the input and the second the extended path, whatever the fields are
    // called. These forms are not what CompactConfigPath() writes, so they are checked in one
    // direction only. Just the separator directly after the braces is replaced: {Sync}\x\y.sync
    // becomes /srv/Daten/x\y.sync.
    const Case extended[] = {
        {"{ID}/a.sync", "/srv/Daten/PC1/a.sync"},
        {"{ID}\\a.sync", "/srv/Daten/PC1/a.sync"},
        {"{Sync}\\x\\y.sync", "/srv/Daten/x\\y.sync"},
        {"{id}/a.sync", "/srv/Daten/PC1/a.sync"}, // no such name: the rest lies in the configuration folder
        {"{Other}/a.sync", "/srv/Daten/PC1/a.sync"},
    };
    for (const auto& c : extended)
        EXPECT_EQ(vuskSyncModule::ExtendConfigPath(QString::fromLatin1(c.full)), QString::fromLatin1(c.compact))
            << c.full;
}
