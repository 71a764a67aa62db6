/*
 * Checks a registry of keys and typed values that is kept in a text file. What one RegistryStore
 * writes is read back by another on the same file, or compared with the file's exact bytes. A
 * change is saved at once unless a Batch is open, and a store also picks up what another store has
 * written since. Data travels as a QString for every type: strings carry their closing NUL
 * themselves, other types hold one character per byte.
 */
#include "platform/RegistryStore.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Value = RegistryStore::Value;

// A string of length one holding the NUL character, not an empty string; the cases below depend on
// the difference.
QString nul()
{
    return QString(QChar(0));
}

// Latin-1 maps each byte to the character of the same number, 0xff to U+00FF, so no byte is lost
// or merged on the way into the QString.
Value bytesValue(quint32 type, const QByteArray& bytes)
{
    return Value{type, QString::fromLatin1(bytes)};
}

// Number of the root that the file writes as HKEY_CURRENT_USER; root 0 is written as
// HKEY_CLASSES_ROOT.
constexpr int HKCU = 1;

} // namespace

TEST(RegistryStore, EveryKindOfValueSurvivesAReload)
{
    TempDir dir;
    const QString file = dir.file("cfg/vusk/registry.txt");
    // Each byte value once, so NUL, line breaks and the backslash all pass through the text
    // format.
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += char(i);
    struct Case
    {
        QString name;
        Value value;
    };
    // Names and data chosen to clash with the file's syntax: the unnamed value is written as @, so
    // one really called "@" must stay apart from it, and brackets, "=" and backslashes must not be
    // taken for structure. Data that does not fit its type, such as a two-byte DWORD or a string
    // without its NUL, has to come back unchanged rather than be repaired.
    const Case cases[] = {
        {QString(), Value{RegistryStore::Sz, QStringLiteral("default") + nul()}},
        {QStringLiteral("@"), Value{RegistryStore::Sz, QStringLiteral("literal at") + nul()}},
        {QStringLiteral("[looks like a key]"), Value{RegistryStore::Sz, QStringLiteral("x") + nul()}},
        {QStringLiteral("a=b\\c"), Value{RegistryStore::Sz, QStringLiteral("a=b, c\\065") + nul()}},
        {QStringLiteral("lines"), Value{RegistryStore::Sz, QStringLiteral("one\r\ntwo\nthree\rfour\t") + nul()}},
        {QStringLiteral(u"Łódź 日本"), Value{RegistryStore::ExpandSz, QStringLiteral(u"%HOME%/Łódź") + nul()}},
        {QStringLiteral("empty"), Value{RegistryStore::Sz, nul()}},
        {QStringLiteral("list"), Value{RegistryStore::MultiSz, QStringLiteral("a") + nul() + "b" + nul() + nul()}},
        {QStringLiteral("no nul"), Value{RegistryStore::Sz, QStringLiteral("cut")}},
        {QStringLiteral("truly empty"), Value{RegistryStore::Sz, QString()}},
        {QStringLiteral("minus one"), bytesValue(RegistryStore::Dword, QByteArray(4, '\xff'))},
        {QStringLiteral("short dword"), bytesValue(RegistryStore::Dword, QByteArray("\x01\x02", 2))},
        {QStringLiteral("bytes"), bytesValue(RegistryStore::Binary, allBytes)},
        {QStringLiteral("odd type"), bytesValue(11, QByteArray("\x00\\x", 3))},
        {QStringLiteral("none"), bytesValue(0, QByteArray())},
    };
    {
        // This store is gone before the next one opens the file, so the values compared below can
        // only come from the disk.
        RegistryStore store(file);
        // Missing keys on the way, Software and Software\vusk, are created too.
        ASSERT_TRUE(store.createKey(HKCU, QString(), QStringLiteral("Software\\vusk\\Sync")));
        // A key with neither values nor subkeys survives only if the file lists it for its own
        // sake.
        ASSERT_TRUE(store.createKey(HKCU, QStringLiteral("Software"), QStringLiteral("Empty")));
        for (const auto& c : cases)
            ASSERT_TRUE(store.setValue(HKCU, QStringLiteral("Software\\vusk\\Sync"), c.name, c.value))
                << c.name.toStdString();
        EXPECT_EQ(store.saveProblem(), QString());
    }
    RegistryStore reloaded(file);
    for (const auto& c : cases) {
        const auto value = reloaded.value(HKCU, QStringLiteral("Software\\vusk\\Sync"), c.name);
        ASSERT_TRUE(value.has_value()) << c.name.toStdString();
        EXPECT_EQ(value->type, c.value.type) << c.name.toStdString();
        EXPECT_EQ(value->data, c.value.data) << c.name.toStdString();
    }
    EXPECT_TRUE(reloaded.keyExists(HKCU, QStringLiteral("Software\\Empty")));
    EXPECT_EQ(reloaded.loadProblem(), QString());
    // Value names come back in the order they were set, not sorted.
    QStringList names;
    for (const auto& c : cases)
        names << c.name;
    EXPECT_EQ(reloaded.valueNames(HKCU, QStringLiteral("Software\\vusk\\Sync")), names);
}

TEST(RegistryStore, FileIsReadableExportText)
{
    TempDir dir;
    RegistryStore store(dir.file("registry.txt"));
    store.createKey(0, QString(), QStringLiteral(".sync"));
    store.setValue(0, QStringLiteral(".sync"), QString(), Value{RegistryStore::Sz, QStringLiteral("syncfile") + nul()});
    store.createKey(HKCU, QString(), QStringLiteral("Software\\KAVOR AG\\Tandrel"));
    // The bytes are little-endian, so 02 00 00 00 reads as 2 in the file. The length is given
    // because the zeros would otherwise end the array after one byte.
    store.setValue(HKCU,
                   QStringLiteral("Software\\KAVOR AG\\Tandrel"),
                   QStringLiteral("LogLevel"),
                   bytesValue(RegistryStore::Dword, QByteArray("\x02\0\0\0", 4)));
    // Set last, yet written before the Software keys, because the file follows the key tree and
    // not the order of the calls. The line break becomes \010, its code 10 in three decimal
    // digits, and the backslash is doubled.
    store.setValue(HKCU, QString(), QStringLiteral("x"), Value{RegistryStore::Sz, QStringLiteral("a\\b\n") + nul()});
    // Parent keys get a line of their own even without values, and the closing NUL of a string is
    // not shown.
    EXPECT_EQ(dir.read("registry.txt"),
              "[HKEY_CLASSES_ROOT\\.sync]\r\n"
              "@=REG_SZ, syncfile\r\n"
              "[HKEY_CURRENT_USER]\r\n"
              "x=REG_SZ, a\\\\b\\010\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n"
              "[HKEY_CURRENT_USER\\Software\\KAVOR AG]\r\n"
              "[HKEY_CURRENT_USER\\Software\\KAVOR AG\\Tandrel]\r\n"
              "LogLevel=REG_DWORD, 2\r\n");
    // Read and write for the owner, nothing for group or others. Qt reports the rights of the
    // current user separately, hence both the Owner and the User flags.
    EXPECT_EQ(QFileInfo(dir.file("registry.txt")).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

TEST(RegistryStore, NamesIgnoreCaseKeepTheirSpellingAndEnumerateStably)
{
    TempDir dir;
    RegistryStore store(dir.file("registry.txt"));
    store.createKey(HKCU, QString(), QStringLiteral("Software"));
    // "ALPHA" names the key already made as "Alpha": no second key arises and the first spelling
    // stays.
    for (const char* name : {"beta", "Alpha", "gamma", "ALPHA", "Delta"})
        store.createKey(HKCU, QStringLiteral("Software"), QString::fromLatin1(name));
    // Subkeys are sorted without regard to case; by character code "Delta" would come before
    // "beta".
    EXPECT_EQ(store.subkeyNames(HKCU, QStringLiteral("sOFTWARE")), (QStringList{"Alpha", "beta", "Delta", "gamma"}));
    // "ZETA" sets the existing "Zeta" again, which keeps its spelling and its place. Unlike
    // subkeys, values stay in the order they were first set.
    for (const char* name : {"Zeta", "eta", "ZETA", "Theta"})
        store.setValue(HKCU, QStringLiteral("software\\alpha"), QString::fromLatin1(name), Value{1, nul()});
    EXPECT_EQ(store.valueNames(HKCU, QStringLiteral("Software\\Alpha")), (QStringList{"Zeta", "eta", "Theta"}));
    EXPECT_TRUE(store.deleteValue(HKCU, QStringLiteral("Software\\Alpha"), QStringLiteral("ETA")));
    EXPECT_EQ(store.valueNames(HKCU, QStringLiteral("Software\\Alpha")), (QStringList{"Zeta", "Theta"}));
    EXPECT_FALSE(store.deleteKey(HKCU, QStringLiteral("Software"))); // has subkeys
    EXPECT_TRUE(store.deleteKey(HKCU, QStringLiteral("software\\DELTA")));
    EXPECT_FALSE(store.keyExists(HKCU, QStringLiteral("Software\\Delta")));
    // Missing keys are created only within the new name; the parent key given before it must
    // exist. Likewise setValue below does not create its key.
    EXPECT_FALSE(store.createKey(HKCU, QStringLiteral("Missing"), QStringLiteral("x")));
    // Keys are written one to a line, and a name with a line break is refused.
    EXPECT_FALSE(store.createKey(HKCU, QStringLiteral("Software"), QStringLiteral("bad\nname")));
    EXPECT_FALSE(store.setValue(HKCU, QStringLiteral("Missing"), QStringLiteral("x"), Value{1, nul()}));
    EXPECT_FALSE(store.deleteKey(HKCU, QString())); // the hive itself
}

TEST(RegistryStore, ChangesOfAnotherProcessAreKept)
{
    TempDir dir;
    const QString file = dir.file("registry.txt");
    RegistryStore first(file);
    // Both stores are opened before the file exists, so each later has to notice what the other
    // wrote.
    RegistryStore second(file);
    first.createKey(HKCU, QString(), QStringLiteral("Software"));
    EXPECT_TRUE(second.keyExists(HKCU, QStringLiteral("Software")));
    second.setValue(HKCU, QStringLiteral("Software"), QStringLiteral("from second"), Value{1, nul()});
    // If this store saved only what it remembers, "from second" would be lost here. It takes in
    // the file's newer state first, which is why its own value comes second in the list below.
    first.setValue(HKCU, QStringLiteral("Software"), QStringLiteral("from first"), Value{1, nul()});
    RegistryStore third(file);
    EXPECT_EQ(third.valueNames(HKCU, QStringLiteral("Software")), (QStringList{"from second", "from first"}));
}

TEST(RegistryStore, BatchWritesOnceAtTheEnd)
{
    TempDir dir;
    const QString file = dir.file("registry.txt");
    RegistryStore store(file);
    {
        // Holds back saving until it is destroyed at the closing brace, so both changes reach the
        // disk together and no file exists before that.
        RegistryStore::Batch batch(store);
        store.createKey(HKCU, QString(), QStringLiteral("A"));
        store.setValue(HKCU, QStringLiteral("A"), QStringLiteral("v"), Value{1, nul()});
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_TRUE(RegistryStore(file).value(HKCU, QStringLiteral("A"), QStringLiteral("v")).has_value());
}

TEST(RegistryStore, DamagedFileIsKeptAsideAndItsReadableEntriesLoaded)
{
    TempDir dir;
    // Of these lines only "good" can be loaded: the first has no key above it, and the others lack
    // a "=", a valid number, a known type or a known root. A bad line costs only itself, not the
    // rest of the file.
    const QByteArray damaged = "x=REG_SZ, before any key\r\n"
                               "[HKEY_CURRENT_USER\\Software]\r\n"
                               "good=REG_SZ, kept\r\n"
                               "garbage line\r\n"
                               "n=REG_DWORD, twelve\r\n"
                               "t=REG_NOPE, x\r\n"
                               "[HKEY_NOWHERE\\x]\r\n"
                               "e=REG_SZ, bad escape \\999\r\n";
    const QString file = dir.write("registry.txt", damaged);
    RegistryStore store(file);
    EXPECT_TRUE(store.value(HKCU, QStringLiteral("Software"), QStringLiteral("good")).has_value());
    const QString problem = store.loadProblem();
    EXPECT_TRUE(problem.contains(QStringLiteral("damaged"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("line 1:"))) << problem.toStdString();
    // The copy's name ends in a part that varies, so it is looked up by pattern.
    const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("registry.txt.damaged-*")});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(dir.read(copies.first()), damaged);

    // The first save replaces the damaged file with what could be loaded plus the new value. The
    // untouched bytes then exist only in the copy, which must not change.
    store.setValue(HKCU, QStringLiteral("Software"), QStringLiteral("new"), Value{1, nul()});
    EXPECT_EQ(dir.read(copies.first()), damaged);
    RegistryStore reloaded(file);
    EXPECT_EQ(reloaded.loadProblem(), QString());
    EXPECT_EQ(reloaded.valueNames(HKCU, QStringLiteral("Software")), (QStringList{"good", "new"}));
}

TEST(RegistryStore, UnreadableFileIsNeverOverwritten)
{
    TempDir dir;
    const QString file = dir.file("registry.txt");
    QDir().mkpath(file); // something that exists but cannot be read as a file
    RegistryStore store(file);
    // The key is still created in memory, so the call succeeds; that it could not be saved is told
    // by saveProblem alone.
    EXPECT_TRUE(store.createKey(HKCU, QString(), QStringLiteral("Software")));
    EXPECT_FALSE(store.loadProblem().isEmpty());
    EXPECT_FALSE(store.saveProblem().isEmpty());
    EXPECT_TRUE(QFileInfo(file).isDir());
}

TEST(RegistryStore, LocationComesFromTheEnvironment)
{
    // The environment belongs to the whole process, so the value found here is put back at the end
    // for the tests that follow.
    const QByteArray old = qgetenv("VUSK_REGISTRY_FILE");
    qputenv("VUSK_REGISTRY_FILE", "/tmp/elsewhere/reg.txt");
    EXPECT_EQ(RegistryStore::defaultLocation(), QStringLiteral("/tmp/elsewhere/reg.txt"));
    qunsetenv("VUSK_REGISTRY_FILE");
    // Without the variable the path is built on XDG_CONFIG_HOME, which has to be set for this
    // check: unset, the expected path would be just "/vusk/registry.txt".
    EXPECT_EQ(RegistryStore::defaultLocation(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/vusk/registry.txt");
    if (!old.isEmpty())
        qputenv("VUSK_REGISTRY_FILE", old);
}
