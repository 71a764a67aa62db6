/*
 * Checks that values under the current user's Run key live as desktop files in the XDG autostart
 * folder and not in the registry store. The tests write through the registry functions and then
 * look at the result from the other side: the file on disk, its parsed Exec line or its raw bytes.
 * They also place entries of other programs in the same folder to fix how far reading, listing and
 * deleting reach. The fixture points the store and XDG_CONFIG_HOME into a temporary directory,
 * which must happen before the first registry call.
 */
#include "base/StdRegistry.h"
#include "platform/AutostartEntries.h"
#include "platform/DesktopEntry.h"
#include "platform/RegistryStore.h"
#include "support/DesktopFileCheck.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace StdRegistry;

namespace {

const QString RunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

class RunKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegistryStore::instance().setLocation(dir.file("registry.txt"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.file("config")));
    }
    // The store is one instance for the whole process, while dir is destroyed right after this
    // call, so the store must be pointed away from it first.
    void TearDown() override { RegistryStore::instance().setLocation(RegistryStore::defaultLocation()); }

    QString autostart(const QString& name) const { return dir.file("config/autostart/" + name); }

    TempDir dir;
};

} // namespace

TEST_F(RunKeyTest, ValuesBecomeAutostartEntriesThatReadBackExactly)
{
    struct Case
    {
        QString name;
        QString text;
        QStringList started; // what the session starts at login
    };
    // The first text has a blank but no quotes and still has to start as one program, while the
    // third splits at its blanks. Quotes group an argument and are gone from the started list: "a
    // b" arrives as a b. The characters %, $ and ` have a meaning of their own in an Exec line, so
    // they show whether escaping works both ways.
    const Case cases[] = {
        {"ZuriDARErude", "/x/my bin/tamrix", {"/x/my bin/tamrix"}},
        {"Scheduler", "\"/opt/vusk sync/autostart\" -run", {"/opt/vusk sync/autostart", "-run"}},
        {"Quoting", "/usr/bin/env 100% $HOME `id` \"a b\"", {"/usr/bin/env", "100%", "$HOME", "`id`", "a b"}},
        {"Grüße", "sh -c \"echo Grüße\"", {"sh", "-c", "echo Grüße"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        WriteText(HKEY_CURRENT_USER, RunKey, c.name, c.text);
        const QString file = autostart(c.name + ".desktop");
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RunKey, c.name), c.text);
        // Value names are found without regard to case, umlauts included, and the hive may come
        // from the path instead of the root argument.
        EXPECT_EQ(ReadValue(HiveFromPath, "HKCU\\" + RunKey, c.name.toLower()), c.text);
        EXPECT_EQ(ReadValueType(HKEY_CURRENT_USER, RunKey, c.name), QString("REG_SZ"));
        const auto keys = DesktopEntry::read(file);
        // Two layers of escaping lie on top of each other: the general one for strings in a
        // desktop file comes off first, then the quoting of the Exec arguments.
        EXPECT_EQ(DesktopEntry::execArguments(DesktopEntry::unescape(keys.value("Exec"))), c.started);
        EXPECT_EQ(DesktopEntry::unescape(keys.value("X-Vusk-Run-Value")), c.name);
        EXPECT_EQ(desktopFileProblems(file), QString());
    }
    // The values live in the entries, never in the store.
    EXPECT_FALSE(RegistryStore::instance().toText().contains("tamrix"));
    // Names come back sorted, not in the order of writing, which began with ZuriDARErude.
    EXPECT_EQ(ListValues(HKEY_CURRENT_USER, RunKey), QStringList({"Grüße", "Quoting", "Scheduler", "ZuriDARErude"}));

    // Rewriting keeps one entry per value, whatever case the name is written in.
    WriteText(HKEY_CURRENT_USER, RunKey, "zuridarerude", "/y/tamrix");
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RunKey, "ZuriDARErude"), QString("/y/tamrix"));
    // A fifth file would mean that the lower-case name got an entry of its own instead of
    // replacing the first.
    EXPECT_EQ(QDir(autostart("")).entryList(QDir::Files).size(), 4);

    DeleteValue(HKEY_CURRENT_USER, RunKey, "ZuriDARErude");
    EXPECT_FALSE(QFileInfo::exists(autostart("ZuriDARErude.desktop")));
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RunKey, "ZuriDARErude", "none"), QString("none"));
    EXPECT_EQ(ReadValueType(HKEY_CURRENT_USER, RunKey, "ZuriDARErude"), QString());
}

TEST_F(RunKeyTest, OtherProgramsEntriesAreReadButNeverRewritten)
{
    // Neither entry carries the X-Vusk-Run-Value key that marks the ones written here.
    const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Mail\nExec=\"/opt/mail app/mail\" %U "
                               "--hidden\n";
    const QByteArray hidden = "[Desktop Entry]\nType=Application\nName=Off\nExec=off\nHidden=true\n";
    dir.write("config/autostart/mail.desktop", foreign);
    dir.write("config/autostart/off.desktop", hidden);

    // The field code %U stands for files handed over by a launcher and is dropped from the value;
    // the quotes stay because the path holds a blank.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RunKey, "Mail"), QString("\"/opt/mail app/mail\" --hidden"));
    // Hidden=true makes an entry count as deleted, so the default comes back although the file
    // exists.
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RunKey, "off", "absent"), QString("absent"));

    WriteText(HKEY_CURRENT_USER, RunKey, "Ours", "/bin/true");
    // Listing and enumerating are narrower than reading: Mail can be read by name but does not
    // appear here.
    EXPECT_EQ(ListValues(HKEY_CURRENT_USER, RunKey), QStringList({"Ours"}));
    KeyHandle handle = 0;
    EXPECT_EQ(EnumValue(HKEY_CURRENT_USER, RunKey, 0, handle), QString("Ours"));
    EXPECT_EQ(EnumValue(HKEY_CURRENT_USER, RunKey, 1, handle), QString());

    // Deleting the key, or a key above it, takes only this system's entries with it.
    DeleteKey(HKEY_CURRENT_USER, "Software\\Microsoft");
    EXPECT_FALSE(QFileInfo::exists(autostart("Ours.desktop")));
    EXPECT_EQ(dir.read("config/autostart/mail.desktop"), foreign);
    EXPECT_EQ(dir.read("config/autostart/off.desktop"), hidden);

    // A value of that name written on purpose replaces the entry.
    WriteText(HKEY_CURRENT_USER, RunKey, "mail", "/bin/mail-neu");
    EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RunKey, "Mail"), QString("/bin/mail-neu"));
    // mail.desktop and off.desktop are left; Ours went with the deleted key, and the new value
    // took the place of the old mail entry instead of adding a file.
    EXPECT_EQ(QDir(autostart("")).entryList(QDir::Files).size(), 2);
}

TEST_F(RunKeyTest, ValueNamesStayInsideTheAutostartFolder)
{
    for (const QString name : {"../../evil", ".hidden", "a/b", "100%"}) {
        WriteText(HKEY_CURRENT_USER, RunKey, name, "/bin/true");
        const QFileInfo file(AutostartEntries::fileOf(name));
        EXPECT_EQ(file.absolutePath(), QFileInfo(autostart("")).absolutePath()) << name.toStdString();
        EXPECT_FALSE(file.fileName().startsWith('.')) << name.toStdString();
        EXPECT_TRUE(file.exists()) << name.toStdString();
        // Whatever the file had to be called, the value is still found under the name it was
        // written with.
        EXPECT_EQ(ReadValue(HKEY_CURRENT_USER, RunKey, name), QString("/bin/true"));
    }
    // From config/autostart, "../../evil" would lead to the top of the temporary directory; the
    // next check covers a single step up.
    EXPECT_FALSE(QFileInfo::exists(dir.file("evil.desktop")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("config/evil.desktop")));
    // Four names give four values, so no two of them were mapped to the same file.
    EXPECT_EQ(ListValues(HKEY_CURRENT_USER, RunKey).size(), 4);
}
