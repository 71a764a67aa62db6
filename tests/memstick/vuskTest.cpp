#include "programs/memstick/vusk.h"
#include "base/StdRegistry.h"
#include "memstick/Sticks.h"
#include "platform/EventLog.h"
#include "platform/RegistryStore.h"
#include "support/BytesRead.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

const QString RunKey = QString::fromUtf8(vusk::RunKey);
const QString SettingsKey = QString::fromUtf8(vusk::SettingsKey);

QString readRun()
{
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, RunKey, "ZuriDARErude");
}

QString readMemStick()
{
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SettingsKey, "MemStick");
}

// A registry, an autostart folder and a drive table of this test only, and the event-log entries.
class WatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegistryStore::instance().setLocation(dir.file("registry.txt"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.file("config")));
        qputenv("VUSK_DRIVE_TABLE", QFile::encodeName(dir.file("drives.txt")));
        setDrives({"C\t3\t/"});
        EventLog::setSink([this](const QString& source, EventLog::Kind kind, const QString& text) {
            EXPECT_EQ(source, QString("tamrix"));
            log << (kind == EventLog::Kind::Information ? text : "WARNING " + text);
        });
    }
    void TearDown() override
    {
        EventLog::setSink({});
        qunsetenv("VUSK_DRIVE_TABLE");
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    }

    void setDrives(const QStringList& lines) { ::setDrives(dir, lines); }

    QString makeStick(const QString& name) { return ::makeStick(dir, name); }

    // The folders the stick's program was started in, once the expected number of starts arrived.
    static QStringList startsOn(const QString& stick, int expected)
    {
        return waitForLines(stick + "/marker", expected);
    }

    void writeSettings(const QString& run, const QString& memStick)
    {
        if (!run.isEmpty())
            StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, RunKey, "ZuriDARErude", run);
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, "MemStick", memStick);
    }

    TempDir dir;
    QStringList log;
};

void saveScreenshot(QWidget& window, const QString& name)
{
    const QString folder = QStringLiteral(SCREENSHOT_DIR);
    QDir().mkpath(folder);
    window.grab().save(folder + '/' + name + ".png");
}

} // namespace

TEST(vuskPaths, ProgramOnTheDriveThatCameUp)
{
    TempDir dir;
    dir.write("drives.txt", "C\t3\t/\nE\t2\t/media/stick\n");
    qputenv("VUSK_DRIVE_TABLE", QFile::encodeName(dir.file("drives.txt")));
    struct Case
    {
        const char* setting;
        const char* mountPoint;
        const char* path;
    };
    const Case cases[] = {
        {"\\sync\\sync", "/media/usb", "/media/usb/sync/sync"},
        {"\\Mein Stick\\sync", "/media/usb/", "/media/usb/Mein Stick/sync"},
        {"\\sync/sync", "/", "/sync/sync"},
        {"\\", "/media/usb", "/media/usb"},
        {"\\..\\etc\\passwd", "/media/usb", ""},                    // never above the mount point
        {"\\sync\\..\\..\\x", "/media/usb", ""},                    //
        {"\\sync\\sync", "", ""},                                   // a drive without a folder
        {"E:\\sync\\sync", "/media/usb", "/media/stick/sync/sync"}, // the letter's drive, whichever came up
        {"Q:\\sync\\sync", "/media/usb", ""},                       // no such drive
        {"/opt/sync/sync", "/media/usb", "/opt/sync/sync"},
        {"", "/media/usb", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vusk::ProgramOnDrive(QString::fromUtf8(c.setting), QString::fromUtf8(c.mountPoint)),
                  QString::fromUtf8(c.path))
            << c.setting;
    }
    qunsetenv("VUSK_DRIVE_TABLE");

    dir.write("Mein Stick/sync", "x");
    const struct
    {
        QString path;
        QString folder;
    } folders[] = {
        {dir.file("Mein Stick/sync"), dir.file("Mein Stick")}, // the whole path names the file
        {"/media/Mein Stick/sync", "/media"},                  // else the folder of the first word
        {"\"/media/Mein Stick/sync\" -x", "/media/Mein Stick"},
        {"/sync", "/"},
    };
    for (const auto& f : folders)
        EXPECT_EQ(vusk::WorkingFolder(f.path), f.folder) << f.path.toStdString();
}

TEST_F(WatcherTest, FirstStartShowsTheSettingsAndOkStartsWatching)
{
    vusk form;
    form.Load();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.Check1Value(), 0);
    EXPECT_EQ(form.windowTitle(), QString("Tandrel USB-Memorystick-Erkenner"));
    // Wide enough for the whole title in a title bar; the text box and the buttons take the width.
    EXPECT_EQ(form.height(), 150);
    EXPECT_GE(form.width(), 316);
    EXPECT_GE(form.width(), vusk::TitleBarWidth(form.windowTitle()));
    EXPECT_EQ(form.Text1->geometry().right(), form.width() - 12);
    EXPECT_EQ(form.Command3->geometry().right(), form.width() - 12);
    // A framed window with its title, so the user sees whose it is; its close button hides it as
    // "Abbrechen" does, and the watcher goes on.
    EXPECT_FALSE(form.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowTitleHint);
    QSignalSpy ended(&form, &vusk::ended);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ended.size(), 0);
    form.SysTrayActivate();
    EXPECT_TRUE(form.isVisible());

    form.Text1->setFocus();
    QTest::keyClicks(form.Text1, "\\sync\\sync");
    QTest::mouseClick(form.Check1, Qt::LeftButton);
    EXPECT_EQ(form.Check1Value(), 1);
    saveScreenshot(form, "tamrix-settings");
    // Reached by the keyboard, the focus shows on the button.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Command3->setFocus(Qt::TabFocusReason);
    QTest::keyClick(form.Command3, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(form.Command2->hasFocus());
    saveScreenshot(form, "tamrix-settings-focus");
    EXPECT_EQ(readRun(), QString()); // nothing is saved before "OK"

    QTest::keyClick(form.Text1, Qt::Key_Return); // Enter is "OK"
    EXPECT_EQ(readRun(), vusk::OwnRunValue());
    EXPECT_EQ(readMemStick(), QString("\\sync\\sync"));
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(WatcherTest, RunValueOfAnotherCopyIsTakenOverAndGraysLater)
{
    writeSettings("/old/place/tamrix", "\\sync\\sync");
    vusk form;
    form.Load();
    EXPECT_EQ(readRun(), vusk::OwnRunValue());
    EXPECT_EQ(form.Check1Value(), 1);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_FALSE(form.isVisible());

    // Changed by someone else meanwhile: the window opened from the icon shows the box grayed.
    writeSettings("/other/tamrix", "\\sync\\sync");
    form.SysTrayActivate();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.Check1Value(), 2);
    saveScreenshot(form, "tamrix-grayed");
    QTest::mouseClick(form.Command3, Qt::LeftButton);
    EXPECT_EQ(readRun(), vusk::OwnRunValue());

    // "Abbrechen" keeps the edited text unsaved; the icon reloads the saved one.
    form.SysTrayActivate();
    form.Text1->setText("\\anders\\sync");
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Text1->text(), QString("\\anders\\sync"));
    EXPECT_EQ(readMemStick(), QString("\\sync\\sync"));
    form.SysTrayActivate();
    EXPECT_EQ(form.Text1->text(), QString("\\sync\\sync"));
}

TEST_F(WatcherTest, EndingWithAndWithoutSaving)
{
    writeSettings(vusk::OwnRunValue(), "\\sync\\sync");
    const QByteArray registryBefore = dir.read("registry.txt");
    const QByteArray entryBefore = dir.read("config/autostart/ZuriDARErude.desktop");
    {
        vusk form;
        QSignalSpy ended(&form, &vusk::ended);
        form.Load();
        form.menu_exit->trigger(); // "Beenden" writes nothing
        EXPECT_EQ(ended.size(), 1);
        EXPECT_FALSE(form.Timer1->isActive());
    }
    EXPECT_EQ(dir.read("registry.txt"), registryBefore);
    EXPECT_EQ(dir.read("config/autostart/ZuriDARErude.desktop"), entryBefore);

    vusk form;
    QSignalSpy ended(&form, &vusk::ended);
    form.Load();
    form.SysTrayActivate();
    QTest::mouseClick(form.Check1, Qt::LeftButton);
    EXPECT_EQ(form.Check1Value(), 0);
    QTest::mouseClick(form.Command1, Qt::LeftButton); // "Erkennung jetzt beenden" saves first
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file("config/autostart/ZuriDARErude.desktop")));
    EXPECT_EQ(readRun(), QString());
    EXPECT_EQ(readMemStick(), QString("\\sync\\sync"));
}

TEST_F(WatcherTest, NewDrivesStartTheProgramFromTheirFolder)
{
    const QString present = makeStick("present");
    const QString stick = makeStick("stick");
    const QString share = makeStick("share");
    const QString planted = makeStick("planted");
    // The installer wrote the programs of these sticks (and of the share); the planted one is another.
    for (const QString& written : {present, stick, share})
        vusk::RememberProgram(vusk::ProgramHash(written + "/sync/sync"), QFileInfo(written + "/sync/sync").size());
    setDrives({"C\t3\t/", "D\t5\t/cdrom", "E\t2\t" + present});
    writeSettings(vusk::OwnRunValue(), "\\sync\\sync");
    vusk form;
    form.Load();
    form.Timer1->stop(); // the test ticks by hand

    form.CheckDrives();
    EXPECT_TRUE(log.isEmpty()); // drives present at start never count

    // Drives between two ticks: one tick, letter order. Only a stick starts anything, and only the program
    // the installer wrote: a network drive and a planted program start nothing.
    setDrives({"C\t3\t/", "D\t5\t/cdrom", "E\t2\t" + present, "F\t2\t" + stick, "G\t4\t" + share, "H\t2\t" + planted});
    form.CheckDrives();
    EXPECT_EQ(log,
              QStringList({"Tamrix newdrive F",
                           "Tamrix execute " + stick + "/sync/sync (" + stick + "/sync)",
                           "Tamrix newdrive G",
                           "Tamrix not removable G",
                           "Tamrix newdrive H",
                           "WARNING Tamrix unknown program, not started " + planted + "/sync/sync"}));
    EXPECT_EQ(startsOn(stick, 1), QStringList({stick + "/sync"}));
    EXPECT_FALSE(QFileInfo::exists(share + "/marker"));
    EXPECT_FALSE(QFileInfo::exists(planted + "/marker"));
    EXPECT_FALSE(QFileInfo::exists(present + "/marker"));

    // Pulled out and plugged in again: a second start. Unchanged drives start nothing.
    log.clear();
    setDrives({"C\t3\t/", "D\t5\t/cdrom", "E\t2\t" + present, "G\t4\t" + share, "H\t2\t" + planted});
    form.CheckDrives();
    form.CheckDrives();
    EXPECT_TRUE(log.isEmpty());
    setDrives({"C\t3\t/", "D\t5\t/cdrom", "E\t2\t" + present, "F\t2\t" + stick, "G\t4\t" + share, "H\t2\t" + planted});
    form.CheckDrives();
    EXPECT_EQ(log.size(), 2);
    EXPECT_EQ(startsOn(stick, 2).size(), 2);

    // The unsaved text of the box counts; a path that is empty, missing or leaves the drive only logs.
    for (const QString setting : {"", "\\fehlt\\sync", "\\..\\stick\\sync\\sync"}) {
        log.clear();
        form.Text1->setText(setting);
        setDrives({"C\t3\t/", "D\t5\t/cdrom", "E\t2\t" + present, "G\t4\t" + share, "H\t2\t" + planted});
        form.CheckDrives();
        setDrives(
            {"C\t3\t/", "D\t5\t/cdrom", "E\t2\t" + present, "F\t2\t" + stick, "G\t4\t" + share, "H\t2\t" + planted});
        form.CheckDrives();
        EXPECT_EQ(log, QStringList({"Tamrix newdrive F"})) << setting.toStdString();
    }
    EXPECT_EQ(startsOn(stick, 2).size(), 2);
}

TEST_F(WatcherTest, AProgramSwappedAfterItsCheckDoesNotRun)
{
    const QString stick = makeStick("stick");
    const QString program = stick + "/sync/sync";
    vusk::RememberProgram(vusk::ProgramHash(program), QFileInfo(program).size());
    const QString other =
        dir.write("stick/sync/other", "#!/bin/sh\necho swapped >> \"" + stick.toUtf8() + "/marker\"\n");
    QFile::setPermissions(other, QFile::permissions(other) | QFileDevice::ExeOwner);
    writeSettings(vusk::OwnRunValue(), "\\sync\\sync");
    vusk form;
    form.Load();
    form.Timer1->stop();

    // The start's log line comes after the check and before the start: there the stick puts another program
    // in place of the checked one, as a device may between two reads.
    bool swapped = false;
    EventLog::setSink([&](const QString&, EventLog::Kind, const QString& text) {
        log << text;
        if (text.startsWith("Tamrix execute") && !swapped)
            swapped = ::rename(QFile::encodeName(other).constData(), QFile::encodeName(program).constData()) == 0;
    });
    setDrives({"C\t3\t/", "E\t2\t" + stick});
    form.CheckDrives();
    ASSERT_TRUE(swapped);
    EXPECT_EQ(startsOn(stick, 1), QStringList({stick + "/sync"})); // the checked program ran, from its folder
    // Once it has ended, nothing else can have written.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RunningPrograms() == 0; }, 30000));
    EXPECT_EQ(fileLines(stick + "/marker"), QStringList({stick + "/sync"}));

    // Plugged in again, the file in its place now is checked itself and refused.
    log.clear();
    setDrives({"C\t3\t/"});
    form.CheckDrives();
    setDrives({"C\t3\t/", "E\t2\t" + stick});
    form.CheckDrives();
    EXPECT_EQ(log, QStringList({"Tamrix newdrive E", "Tamrix unknown program, not started " + program}));
    EXPECT_EQ(form.RunningPrograms(), 0);
    EXPECT_EQ(fileLines(stick + "/marker"), QStringList({stick + "/sync"}));
}

// A stick that rewrites its program in place, over and over, while the watcher looks at it: at each
// insertion what runs is what was checked, never what the stick wrote between the check and the start.
TEST_F(WatcherTest, AProgramRewrittenInPlaceRunsOnlyAsChecked)
{
    const QString stick = dir.file("stick");
    const QByteArray marker = QFile::encodeName(stick + "/marker");
    const QByteArray genuine = "#!/bin/sh\necho genuine >> \"" + marker + "\"\n";
    QByteArray planted = genuine;
    planted.replace("genuine", "planted");
    const QString program = dir.write("stick/sync/sync", genuine);
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    vusk::RememberProgram(vusk::ProgramHash(program), QFileInfo(program).size());
    writeSettings(vusk::OwnRunValue(), "\\sync\\sync");
    vusk form;
    form.Load();
    form.Timer1->stop();

    std::atomic<bool> stop = false;
    std::atomic<int> rewrites = 0;
    // Each rewrite opens the file, writes over its bytes and closes it, as a copy onto the stick in place does.
    const auto rewrite = [&](const QByteArray& bytes) {
        const int fd = ::open(QFile::encodeName(program).constData(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        return written;
    };
    std::thread writer([&] {
        while (!stop) {
            if (rewrite(planted) && rewrite(genuine))
                ++rewrites;
        }
    });
    int started = 0;
    for (int insertion = 0; insertion < 60; ++insertion) {
        log.clear();
        setDrives({"C\t3\t/"});
        form.CheckDrives();
        setDrives({"C\t3\t/", "E\t2\t" + stick});
        form.CheckDrives();
        started += int(std::count_if(
            log.cbegin(), log.cend(), [](const QString& line) { return line.startsWith("Tamrix execute"); }));
    }
    stop = true;
    writer.join();
    ASSERT_GT(rewrites.load(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RunningPrograms() == 0; }, 30000));
    const QStringList ran = waitForLines(stick + "/marker", started);
    EXPECT_GT(started, 0) << "no insertion found the program as it was written";
    EXPECT_EQ(ran.size(), started);
    EXPECT_EQ(ran.count("genuine"), ran.size()) << ran.join(',').toStdString();
}

// A stick's file of another size than every program noted is not read at all, however large: a sparse file
// of 6 GiB in the program's place fills no memory. A note of an earlier version, the hash without the size,
// starts nothing either. A copy takes exactly the noted size, never more.
TEST_F(WatcherTest, OnlyAFileOfANotedProgramsSizeIsReadAndNoFurther)
{
    const QString stick = makeStick("stick");
    const QString program = stick + "/sync/sync";
    const QString hash = vusk::ProgramHash(program);
    const qint64 size = QFileInfo(program).size();
    writeSettings(vusk::OwnRunValue(), "\\sync\\sync");
    vusk form;
    form.Load();
    form.Timer1->stop();
    const auto insert = [&] {
        log.clear();
        setDrives({"C\t3\t/"});
        form.CheckDrives();
        const qint64 before = bytesRead();
        setDrives({"C\t3\t/", "E\t2\t" + stick});
        form.CheckDrives();
        return bytesRead() - before;
    };
    const QStringList refused{"Tamrix newdrive E", "WARNING Tamrix unknown program, not started " + program};

    // Noted by an earlier version: the hash alone.
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SettingsKey, "MemStickSha256", hash);
    EXPECT_LT(insert(), 1 << 20);
    EXPECT_EQ(log, refused);

    // Noted with its size, the program starts; then the stick puts a sparse file of 6 GiB in its place.
    vusk::RememberProgram(hash, size);
    EXPECT_EQ(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SettingsKey, "MemStickSha256"),
              hash + ':' + QString::number(size));
    insert();
    EXPECT_EQ(startsOn(stick, 1).size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RunningPrograms() == 0; }, 30000));
    QFile sparse(program);
    ASSERT_TRUE(sparse.open(QIODevice::ReadWrite));
    ASSERT_TRUE(sparse.resize(qint64(6) << 30));
    sparse.close();
    EXPECT_LT(insert(), 1 << 20);
    EXPECT_EQ(log, refused);

    // The copy itself stops at the size it was given: a file longer than that gives no copy.
    QFile open;
    ASSERT_TRUE(vusk::OpenProgram(open, program));
    QString copied;
    const qint64 before = bytesRead();
    EXPECT_EQ(vusk::SealedCopy(open, size, copied), -1);
    EXPECT_LT(bytesRead() - before, 1 << 20);
    EXPECT_EQ(copied, QString());
}

TEST_F(WatcherTest, ProgramWithoutExecutePermissionIsReported)
{
    // How a FAT stick mounted with "showexec" shows a program without ".exe".
    const QString stick = dir.file("fat");
    const QString program =
        dir.write("fat/sync/sync", "#!/bin/sh\necho started >> \"" + stick.toUtf8() + "/marker\"\n");
    setDrives({"C\t3\t/"});
    writeSettings(vusk::OwnRunValue(), "\\sync\\sync");
    vusk::RememberProgram(vusk::ProgramHash(program), QFileInfo(program).size());
    vusk form;
    form.Load();
    form.Timer1->stop();
    setDrives({"C\t3\t/", "E\t2\t" + stick});
    form.CheckDrives();
    EXPECT_EQ(log,
              QStringList({"Tamrix newdrive E",
                           "Tamrix execute " + stick + "/sync/sync (" + stick + "/sync)",
                           "WARNING Tamrix not executable " + stick + "/sync/sync"}));

    // Nothing ran it: once it may run, the start that follows is the only one.
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    setDrives({"C\t3\t/"});
    form.CheckDrives();
    setDrives({"C\t3\t/", "E\t2\t" + stick});
    form.CheckDrives();
    EXPECT_EQ(startsOn(stick, 1), QStringList({"started"}));
}
