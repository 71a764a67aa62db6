/*
 * Exercises the registry functions against a text file store: splitting paths into hive and key,
 * turning typed values into text, deleting, enumerating and exporting keys, and the file type
 * associations built on top. Most checks write with one function and read with another, so they
 * fix what the functions agree on, such as "@" for the default value or -1 for a hive named in the
 * path. Tests that touch the store use the fixture, which gives each of them an empty store in its
 * own temporary directory. The last two look at the file itself, once for persistence and once for
 * recovery from damage.
 */
#include "base/StdRegistry.h"
#include "base/StdLog.h"
#include "platform/RegistryStore.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace StdRegistry;

namespace {

class StdRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { RegistryStore::instance().setLocation(dir.file("registry.txt")); }
    // Store location and log are process-wide and may both point into dir, which is destroyed
    // after this call, so both are moved off it here.
    void TearDown() override
    {
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
        StdLog::OpenLog(QString(), 0);
    }

    TempDir dir;
};

} // namespace

TEST(StdRegistryPaths, SplitRootKey)
{
    struct Case
    {
        qint32 root;
        QString path;
        qint32 rootAfter;
        QString pathAfter;
        KeyHandle handle;
    };
    // With root -1 the hive is taken from the path, and hive number n gives the handle 0x80000000
    // + n, so HKEY_DYN_DATA gives 6 and 0x80000006. Hive names must match exactly: "hkcu" gives
    // -1, yet its part of the path is still cut off. Slashes become backslashes only when the path
    // is parsed for a hive; the last row has a root of its own and keeps "a/b" and the root 7 as
    // they are.
    const Case cases[] = {
        {1, "Software\\x", 1, "Software\\x", qint32(0x80000001)},
        {-1, "HKCU/Software/x", 1, "Software\\x", qint32(0x80000001)},
        {-1, "HKEY_CURRENT_USER:\\Software\\x", 1, "Software\\x", qint32(0x80000001)},
        {-1, "HKEY_CLASSES_ROOT\\.sync", 0, ".sync", qint32(0x80000000)},
        {-1, "HKLM", 2, "", qint32(0x80000002)},
        {-1, "HKEY_DYN_DATA\\a", 6, "a", qint32(0x80000006)},
        {-1, "hkcu\\Software\\x", -1, "Software\\x", -1},
        {-1, "HKCU\\Software\\C:\\data", -1, "data", -1}, // the hive name ends at the first ":\"
        {-1, "HKU\\x", -1, "x", -1},
        {7, "a/b", 7, "a/b", 7},
    };
    for (const auto& c : cases) {
        // SplitRootKey rewrites both arguments in place, so it gets copies and the case stays
        // intact for the failure message.
        qint32 root = c.root;
        QString path = c.path;
        EXPECT_EQ(SplitRootKey(root, path), c.handle) << c.path.toStdString();
        EXPECT_EQ(root, c.rootAfter) << c.path.toStdString();
        EXPECT_EQ(path, c.pathAfter) << c.path.toStdString();
    }
}

TEST(StdRegistryPaths, DwordToBytesLowestFirst)
{
    // The explicit length is needed because a plain literal would end at its first zero byte.
    EXPECT_EQ(DwordToBytes(2), QByteArray("\x02\0\0\0", 4));
    EXPECT_EQ(DwordToBytes(0x01020304), QByteArray("\x04\x03\x02\x01", 4));
    EXPECT_EQ(DwordToBytes(-1), QByteArray(4, '\xff'));
}

TEST_F(StdRegistryTest, HiveNamedInThePathReachesTheSameKey)
{
    WriteText(1, "Software\\x", "v", "value");
    // Key names ignore case, unlike the hive name in front of them, which has to be in capitals.
    for (const char* path : {"HKCU/Software/x", "HKEY_CURRENT_USER:\\Software\\x", "HKCU\\software\\X"})
        EXPECT_EQ(ReadValue(-1, path, "v", "default"), "value") << path;
    // Three ways to miss the key: a hive name in lower case, a drive colon that ends the hive name
    // too late, and a key that does not exist. All give the default.
    for (const char* path : {"hkcu\\Software\\x", "HKCU\\Software\\C:\\x", "HKCU\\Software\\y"})
        EXPECT_EQ(ReadValue(-1, path, "v", "default"), "default") << path;
}

TEST_F(StdRegistryTest, ValuesReadAsTextByType)
{
    // WriteRawValue does not create its key, unlike WriteText, so the key has to be there before
    // the first raw write.
    CreateKeyPath(1, "Software\\t");
    WriteRawValue(1, "Software\\t", "multi", REG_MULTI_SZ, QByteArray("a\0b\0\0", 5), 5);
    WriteNumber(1, "Software\\t", "dword", -1);
    WriteNumber(1, "Software\\t", "level", 3);
    WriteText(1, "Software\\t", "empty", "");
    WriteText(1, "Software\\t", "text", QStringLiteral(u"Łódź ä"));
    // Single bytes are read as Windows-1252, where 0xfc is ü and 0x80 is the euro sign. The text
    // value above holds letters outside that code page and must survive as well.
    WriteRawValue(1, "Software\\t", "ansi", REG_SZ, QByteArray("M\xfcller\x80\0", 8), 8);
    WriteRawValue(1, "Software\\t", "bin", REG_BINARY, QByteArray("\0\x01\xff", 3), 3);
    WriteRawValue(1, "Software\\t", "cut", REG_SZ, QByteArray("abcdef", 6), 3);
    WriteRawValue(1, "Software\\t", "odd", 11, QByteArray("xyz", 3), 3);
    struct Case
    {
        QString name;
        QString text;
        QString type;
    };
    // Each string of a REG_MULTI_SZ ends in CR LF, so the bytes a, 0, b, 0, 0 give two lines.
    // Numbers are signed: -1 stays -1. Type 11 gets a name made from its number and loses its last
    // byte like a string, while REG_BINARY keeps all three bytes, the leading zero included.
    const Case cases[] = {
        {"multi", "a\r\nb\r\n", "REG_MULTI_SZ"},
        {"dword", "-1", "REG_DWORD"},
        {"level", "3", "REG_DWORD"},
        {"empty", "", "REG_SZ"},
        {"text", QStringLiteral(u"Łódź ä"), "REG_SZ"},
        {"ansi", QStringLiteral(u"Müller€"), "REG_SZ"},
        {"bin", QString::fromLatin1("\0\x01\xff", 3), "REG_BINARY"},
        {"cut", "ab", "REG_SZ"}, // only the first three bytes, the last one taken for the NUL
        {"odd", "xy", "REG_11"},
    };
    for (const auto& c : cases) {
        // The default differs from every expected text, so the empty value is told apart from one
        // that was not found.
        EXPECT_EQ(ReadValue(1, "Software\\t", c.name, "default"), c.text) << c.name.toStdString();
        EXPECT_EQ(ReadValueType(1, "Software\\t", c.name), c.type) << c.name.toStdString();
    }
    EXPECT_EQ(ReadValue(1, "Software\\t", "missing", "default"), "default");
    EXPECT_EQ(ReadValue(1, "Software\\missing", "text", "default"), "default");
    EXPECT_EQ(ReadValueType(1, "Software\\t", "missing"), "");
    WriteRawValue(1, "Software\\nokey", "v", REG_SZ, QByteArray("a\0", 2), 2); // the key must exist
    EXPECT_FALSE(ListSubkeys(1, "Software").contains("nokey"));
}

TEST_F(StdRegistryTest, AtStandsForTheDefaultValueExceptInDeleteValue)
{
    WriteText(1, "Software\\d", "@", "default value");
    WriteRawValue(1, "Software\\d", "other", REG_SZ, QByteArray("o\0", 2), 2);
    EXPECT_EQ(ReadValue(1, "Software\\d", "@"), "default value");
    EXPECT_EQ(ReadValue(1, "Software\\d", ""), "default value");
    EXPECT_EQ(ListValues(1, "Software\\d"), (QStringList{"@", "other"}));
    // Goes to the store directly, because WriteText takes "@" for the default value and could not
    // create a value that is literally called "@".
    RegistryStore::instance().setValue(
        1, "Software\\d", "@", RegistryStore::Value{REG_SZ, QStringLiteral("lit") + QChar(0)});
    // DeleteValue takes the name as it stands: "@" removes only the literal value, and the default
    // value needs the empty name.
    DeleteValue(1, "Software\\d", "@");
    EXPECT_EQ(ReadValue(1, "Software\\d", "@"), "default value");
    EXPECT_FALSE(RegistryStore::instance().value(1, "Software\\d", "@").has_value());
    DeleteValue(1, "Software\\d", "");
    EXPECT_EQ(ReadValue(1, "Software\\d", "@", "gone"), "gone");
}

TEST_F(StdRegistryTest, DeleteKeyTakesSubkeysButNeverAHive)
{
    WriteText(1, "Software\\a\\b\\c", "v", "1");
    WriteText(1, "Software\\a\\d", "v", "2");
    WriteText(1, "Software\\keep", "v", "3");
    // Three ways to name a bare hive. None may delete anything, or one empty path would wipe all
    // settings of the user.
    DeleteKey(1, "");
    DeleteKey(-1, "HKCU");
    DeleteKey(-1, "HKCU\\");
    EXPECT_EQ(ListSubkeys(1, ""), QStringList{"Software"});
    // The capital A still finds the key, and b, b\c and d go with it.
    DeleteKey(-1, "HKCU\\Software\\A");
    EXPECT_EQ(ListSubkeys(1, "Software"), QStringList{"keep"});
    DeleteKey(1, "Software\\missing");
    EXPECT_EQ(ReadValue(1, "Software\\keep", "v"), "3");
}

TEST_F(StdRegistryTest, EnumerationHandles)
{
    WriteText(1, "Software\\e\\one", "@", "x");
    WriteText(1, "Software\\e\\two", "v", "y");
    WriteText(1, "Software\\e", "@", "d");
    WriteText(1, "Software\\e", "n", "e");
    // A handle of 0 tells the enumeration to open the key itself. Later calls go by the open
    // handle and ignore root and path.
    KeyHandle handle = 0;
    EXPECT_EQ(EnumSubkey(1, "Software\\e", 0, handle), "one");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(ReadValue(handle, "two", "v"), "y");                          // an open key serves as root
    EXPECT_EQ(ReadValue(qint32(0x80000001), "Software\\e\\two", "v"), "y"); // so does a hive's handle
    EXPECT_EQ(EnumSubkey(1, "ignored once open", 1, handle), "two");
    // The index past the last subkey gives an empty name, closes the key and sets the handle back
    // to 0, so a loop that runs to the end has nothing to clean up.
    EXPECT_EQ(EnumSubkey(1, "Software\\e", 2, handle), "");
    EXPECT_EQ(handle, 0);
    // As a root, 0 is not an error but HKEY_CLASSES_ROOT, which has no key "two" here, so the
    // default comes back.
    EXPECT_EQ(ReadValue(handle, "two", "v", "closed"), "closed");

    QStringList values;
    handle = 0;
    // The loop ends at the empty name, which works only because the unnamed default value is
    // reported as "@".
    for (qint32 i = 0;; ++i) {
        const QString name = EnumValue(1, "Software\\e", i, handle);
        if (name.isEmpty())
            break;
        values << name;
    }
    EXPECT_EQ(values, (QStringList{"@", "n"}));
    EXPECT_EQ(EnumValue(1, "Software\\missing", 0, handle), "");
    EXPECT_EQ(handle, 0);
}

TEST_F(StdRegistryTest, ExportTextOfAKeyTree)
{
    WriteText(-1, "HKCU\\Software\\x", "@", "top");
    WriteText(-1, "HKCU\\Software\\x\\Sub", "name", "a|b\\c\r\nd");
    WriteNumber(-1, "HKCU\\Software\\x\\Sub", "n", -5);
    // This write only creates the key; the raw write after it needs an existing key and replaces
    // the value.
    WriteText(-1, "HKCU\\Software\\x\\Sub\\Deeper", "multi", "");
    WriteRawValue(-1, "HKCU\\Software\\x\\Sub\\Deeper", "multi", REG_MULTI_SZ, QByteArray("p\0q\0\0", 5), 5);
    WriteText(-1, "HKCU\\Software\\x\\Other", "o", "1");
    QString text;
    EXPECT_EQ(ExportKey(text, -1, "HKCU\\Software\\x"), 0);
    // Values come before subkeys, and subkeys are sorted, so Other precedes Sub although it was
    // written later. Section names are relative to the exported key. Inside a value, | becomes \|,
    // a backslash is doubled and CR LF becomes \n, which keeps every value on one line; the two
    // strings p and q therefore read p\nq\n.
    EXPECT_EQ(text,
              "@=REG_SZ, top\r\n"
              "[Other]\r\n"
              "o=REG_SZ, 1\r\n"
              "[Sub]\r\n"
              "name=REG_SZ, a\\|b\\\\c\\nd\r\n"
              "n=REG_DWORD, -5\r\n"
              "[Sub\\Deeper]\r\n"
              "multi=REG_MULTI_SZ, p\\nq\\n\r\n");
}

TEST(StdRegistry, TheProgramOfACommand)
{
    // An unquoted command cannot simply be cut at the first blank or the first " -": in "/opt/vusk
    // -beta/sync -decrypt" the first one belongs to a folder name and only the second starts a
    // switch.
    const struct
    {
        const char* command;
        const char* program;
    } cases[] = {
        {R"("/opt/vusk sync/sync" "%1")", "/opt/vusk sync/sync"},
        {R"("/opt/vusk sync/sync" -decrypt "%1")", "/opt/vusk sync/sync"},
        {R"(/opt/vusk/sync "%1")", "/opt/vusk/sync"},
        {R"(/opt/vusk/sync -encrypt "%1")", "/opt/vusk/sync"},
        {R"(/opt/vusk -beta/sync "%1")", "/opt/vusk -beta/sync"},
        {R"(/opt/vusk -beta/sync -decrypt "%1")", "/opt/vusk -beta/sync"},
        {"/opt/vusk/sync", "/opt/vusk/sync"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramOfCommand(QString::fromUtf8(c.command)), QString::fromUtf8(c.program)) << c.command;
}

TEST_F(StdRegistryTest, FileTypeAssociation)
{
    const QString command = QLatin1Char('"') + QCoreApplication::applicationFilePath() + "\" \"%1\"";
    EXPECT_EQ(ProgramCommand(), command);
    // The state is 2 while the type is not registered or its description differs, and 1 once
    // everything matches. An empty extension gives 0, as does a type held by another class in the
    // next test.
    EXPECT_EQ(GetFileTypeState("sync", "Tandrel"), 2);
    RegisterFileType("sync", "Tandrel", "open");
    // The extension points to a class named after it, and description, command and icon all hang
    // below that class.
    EXPECT_EQ(ReadValue(0, ".sync", "@"), "syncfile");
    EXPECT_EQ(ReadValue(0, "syncfile", "@"), "Tandrel");
    EXPECT_EQ(ReadValue(0, "syncfile\\shell\\open\\command", "@"), command);
    EXPECT_EQ(ReadValue(0, "syncfile\\DefaultIcon", "@"), QCoreApplication::applicationFilePath() + ",0");
    EXPECT_EQ(GetFileTypeState("sync", "Tandrel"), 1);
    EXPECT_EQ(GetFileTypeState("sync", "other description"), 2);
    EXPECT_EQ(GetFileTypeState("", "Tandrel"), 0);

    // The unquoted command of older versions still counts as this program's.
    WriteText(0, "syncfile\\shell\\open\\command", "@", QCoreApplication::applicationFilePath() + " \"%1\"");
    EXPECT_EQ(GetFileTypeState("sync", "Tandrel"), 1);

    RegisterFileType("bf", "Verschlüsselt", "Entschlüsseln");
    EXPECT_EQ(ReadValue(0, "bffile\\shell\\Entschlüsseln\\command", "@"), command);
    EXPECT_EQ(ListSubkeys(0, "bffile"), QStringList{"shell"}); // no icon for other verbs

    // Removes both halves, the extension's key and the class it pointed to.
    UnregisterFileType("sync");
    EXPECT_EQ(ReadValue(0, ".sync", "@", "none"), "none");
    EXPECT_FALSE(ListSubkeys(0, "").contains("syncfile"));
}

TEST_F(StdRegistryTest, FileTypeOwnedByAnotherClassIsLeftAlone)
{
    WriteText(0, ".sync", "@", "otherclass");
    // Registering must neither take the extension over nor leave an unused syncfile class behind;
    // unregistering below must not remove the foreign entry either.
    RegisterFileType("sync", "Tandrel", "open");
    EXPECT_EQ(ReadValue(0, ".sync", "@"), "otherclass");
    EXPECT_FALSE(ListSubkeys(0, "").contains("syncfile"));
    EXPECT_EQ(GetFileTypeState("sync", "Tandrel"), 0);
    UnregisterFileType("sync");
    EXPECT_EQ(ReadValue(0, ".sync", "@"), "otherclass");

    // The class for jpg is jpegfile, not jpgfile, and the state stays 0 even right after
    // registering.
    RegisterFileType("jpg", "Bild", "open");
    EXPECT_EQ(ReadValue(0, ".jpg", "@"), "jpegfile");
    EXPECT_EQ(ReadValue(0, "jpegfile", "@"), "Bild");
    EXPECT_EQ(GetFileTypeState("jpg", "Bild"), 0);
}

TEST_F(StdRegistryTest, ShellFolderHasATrailingSeparator)
{
    const QString key = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    WriteText(1, key, "AppData", "/home/u/.local/share");
    // Already ends in a slash, so none may be added; AppData above lacks one and gets it.
    WriteText(1, key, "Personal", "/home/u/Dokumente/");
    EXPECT_EQ(AppDataFolder(), "/home/u/.local/share/");
    EXPECT_EQ(ShellFolder("Personal"), "/home/u/Dokumente/");
    // Folders the key does not name come from the XDG folders.
    EXPECT_EQ(ShellFolder("Local AppData"), qEnvironmentVariable("XDG_DATA_HOME") + "/");
    EXPECT_EQ(ShellFolder("Cache"), qEnvironmentVariable("XDG_CACHE_HOME") + "/");
    // An unknown folder gives an empty text without the separator, since a lone "/" would name the
    // root directory.
    EXPECT_EQ(ShellFolder("No Such Folder"), "");
}

TEST_F(StdRegistryTest, ComponentLibrariesCannotBeRegisteredHere)
{
    // An empty path is answered with 2, a named library with 1, even though the file exists.
    EXPECT_EQ(RegisterDll("", 1), 2);
    EXPECT_EQ(RegisterDll(dir.write("vuskMAPI.dll", "MZ"), 1), 1);
    EXPECT_EQ(RegisterDll(dir.file("vuskMAPI.dll"), 2), 1);
}

TEST_F(StdRegistryTest, StoreIsWrittenOnceAndPersists)
{
    WriteText(1, "Software\\vusk\\Sync", "ID", "PC1");
    WriteNumber(1, "Software\\KAVOR AG\\Tandrel", "LogLevel", 2);
    // A second store on the same file sees only what has reached the disk, so this shows that
    // writing needs no separate save call.
    RegistryStore again(dir.file("registry.txt"));
    EXPECT_TRUE(again.value(1, "Software\\vusk\\Sync", "id").has_value());
    EXPECT_TRUE(dir.read("registry.txt").contains("LogLevel=REG_DWORD, 2\r\n"));
}

TEST_F(StdRegistryTest, DamagedStoreIsReportedInTheLog)
{
    dir.write("broken.txt", "no header here\r\n[HKEY_CURRENT_USER\\Software]\r\nok=REG_SZ, yes\r\n");
    // The log is opened after the store has moved and still receives the error, so the damage is
    // reported at the first read and not by setLocation.
    RegistryStore::instance().setLocation(dir.file("broken.txt"));
    StdLog::OpenLog(dir.file("run.log"), 0);
    // A damaged store is not thrown away: the entries that can be read stay usable, and the
    // damaged file is kept under a name of its own.
    EXPECT_EQ(ReadValue(1, "Software", "ok"), "yes");
    const QByteArray log = dir.read("run.log");
    EXPECT_TRUE(log.contains("ERROR: registry store")) << log.constData();
    EXPECT_TRUE(log.contains("damaged")) << log.constData();
    EXPECT_EQ(QDir(dir.path()).entryList({"broken.txt.damaged-*"}).size(), 1);
}
