#include "base/StdRegistry.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "memstick/Sticks.h"
#include "platform/DesktopEntry.h"
#include "platform/EventLog.h"
#include "platform/Processes.h"
#include "platform/RegistryStore.h"
#include "platform/WindowTitles.h"
#include "programs/memstick/VorlundForm.h"
#include "support/DesktopFileCheck.h"
#include "support/ReadOnlyFolder.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

namespace {

const QString RunKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString WatcherTitle = QStringLiteral("Tandrel USB-Memorystick-Erkenner");
// The time every staged file carries, so the copies can be compared with it.
const QDateTime Stamp(QDate(2021, 3, 14), QTime(15, 9, 26));

QString readSetting(const QString& key, const QString& value)
{
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, key, value);
}

QByteArray bytesOf(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed + i / 7) & 0xFF);
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Files written from here on may not grow past the limit, as on a full stick.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit now = before_;
        now.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit before_{};
    void (*previousHandler_)(int) = nullptr;
};

// The user's session as the installer sees it: a home with a desktop, a registry, an autostart folder, a
// Windows folder and a drive table of the test's own; folders stand for sticks, and "tmp" is the
// temporary folder that staging folders lie below.
class StickInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            saved.append(qMakePair(QByteArray(name), qgetenv(name)));
        qputenv("HOME", QFile::encodeName(dir.file("home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.file("config")));
        qputenv("VUSK_DRIVE_TABLE", QFile::encodeName(dir.file("drives.txt")));
        qputenv("VUSK_WINDOWS_FOLDER", QFile::encodeName(dir.file("windows")));
        QDir().mkpath(dir.file("home/Desktop"));
        QDir().mkpath(dir.file("tmp"));
        RegistryStore::instance().setLocation(dir.file("config/vusk/registry.txt"));
        setDrives({"C\t3\t/"});
        EventLog::setSink([this](const QString& source, EventLog::Kind kind, const QString& text) {
            EXPECT_EQ(source, QString("vorlund"));
            log << (kind == EventLog::Kind::Information ? text : "WARNING " + text);
        });
    }
    void TearDown() override
    {
        for (qint64 pid : std::as_const(started))
            Processes::terminate(pid, 2000);
        EventLog::setSink({});
        qunsetenv("VUSK_DRIVE_TABLE");
        qunsetenv("VUSK_WINDOWS_FOLDER");
        for (const auto& [name, value] : std::as_const(saved))
            qputenv(name.constData(), value);
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    }

    void setDrives(const QStringList& lines) { ::setDrives(dir, lines); }

    // A folder holding "vorlund.ini" with the names, and the files; every file carries Stamp.
    QString stage(const QString& folder, const QStringList& iniLines, const QList<QPair<QString, QByteArray>>& files)
    {
        dir.write(folder + "/vorlund.ini", iniLines.join("\r\n").toUtf8() + "\r\n");
        for (const auto& [name, bytes] : files) {
            const QString path = dir.write(folder + '/' + name, bytes);
            QFile f(path);
            f.open(QIODevice::ReadWrite);
            f.setFileTime(Stamp, QFileDevice::FileModificationTime);
            if (bytes.startsWith("#!") || name == "tamrix")
                f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        return dir.file(folder);
    }

    // The stand-in for the program on the stick: it notes the folder it was started in.
    static QByteArray programScript() { return "#!/bin/sh\npwd >> \"$0.started\"\n"; }

    static QByteArray watcherProgram()
    {
        QFile f(QStringLiteral(TAMRIX_PROGRAM));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    std::unique_ptr<VorlundForm> openForm(const QString& source)
    {
        auto form = std::make_unique<VorlundForm>(VorlundForm::Places{source, source, dir.file("tmp")});
        forms << form.get();
        QObject::connect(form.get(), &VorlundForm::ended, [this] { ++endings; });
        form->Load();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    void keepStarted(const VorlundForm& form) { started += form.Started; }

    static QStringList rows(const vuskSheet& sheet)
    {
        QStringList texts;
        for (qint32 i = 1; i <= sheet.Count(); ++i)
            texts << sheet.ListItems(i)->Text() + " (" + sheet.ListItems(i)->Icon() + ")";
        return texts;
    }

    static bool installControlsEnabled(const VorlundForm& form)
    {
        const bool on = form.C_Install->Enabled();
        EXPECT_EQ(form.Text1->isEnabled(), on);
        EXPECT_EQ(form.Check1->isEnabled(), on);
        EXPECT_EQ(form.Check2->isEnabled(), on);
        return on;
    }

    static void choose(VorlundForm& form, qint32 row) { form.vuskSheet1->setSelectedIndex(row); }
    static void pressRescan(VorlundForm& form) { Q_EMIT form.vuskSheet1->Menu(QStringLiteral("rescan")); }

    TempDir dir;
    QList<QPair<QByteArray, QByteArray>> saved;
    QStringList log;
    QList<VorlundForm*> forms;
    QList<qint64> started;
    int endings = 0;
};

} // namespace

TEST(VorlundRules, FileListProposalsSettingsAndStaging)
{
    TempDir dir;
    dir.write("vorlund.ini", "sync\r\n  sync.lng  \r\n\r\n   \r\nlang/de.txt\nsync\r\n");
    EXPECT_EQ(VorlundForm::ReadFileList(dir.file("vorlund.ini")),
              QStringList({"sync", "sync.lng", "lang/de.txt", "sync"}));
    EXPECT_EQ(VorlundForm::ReadFileList(dir.file("missing.ini")), QStringList());

    const struct
    {
        const char* on;
        std::optional<QString> folder;
    } proposals[] = {
        {"\\Tools\\sync.exe", "\\Tools\\"},
        {"\\sync\\sync", "\\sync\\"},
        {"\\sync", "\\"},
        {"\\Tools\\Sync.exe", "\\Tools\\Sync.exe"},   // no "sync.exe" exactly: taken whole
        {"\\sync\\syncer", "\\sync\\syncer"},         // "sync" only as the whole last part
        {"\\sync.exe.d\\sync.exe", "\\"},             // the first "sync.exe" cuts
        {"/Programme/sync/sync", "/Programme/sync/"}, //
        {"\\..\\..\\home\\sync", std::nullopt},       // above the stick's root
        {"\\a\\..\\..\\sync.exe", std::nullopt},      //
        {"\\a\\..\\b\\sync", "\\a\\..\\b\\"},         // stays on the stick
        {"", std::nullopt},
    };
    for (const auto& p : proposals)
        EXPECT_EQ(VorlundForm::FolderOfProgramValue(QString::fromUtf8(p.on)), p.folder) << p.on;

    const struct
    {
        const char* target;
        const char* value;
    } settings[] = {
        {"E:\\sync\\", "\\sync\\sync"},
        {"F:\\Mein Stick\\Tandrel\\", "\\Mein Stick\\Tandrel\\sync"},
        {"E:\\", "\\sync"},
        {"/media/stick/sync/", "/media/stick/sync/sync"},
    };
    for (const auto& s : settings)
        EXPECT_EQ(VorlundForm::MemStickValue(QString::fromUtf8(s.target)), QString::fromUtf8(s.value)) << s.target;

    const QString temp = dir.file("tmp");
    dir.write("tmp/stage/sync", "x");
    dir.write("tmp/loose", "x");
    dir.write("tmp/stage/deep/file", "x");
    dir.write("home/sync", "x");
    dir.write("tmpother/sync", "x");
    QFile::link(dir.file("home"), dir.file("tmp/link"));
    QFile::link(dir.file("home/sync"), dir.file("tmp/stage/pointer"));
    const struct
    {
        QString file;
        bool staged;
    } staging[] = {
        {temp + "/stage/sync", true},
        {temp + "/stage/deep/file", true},
        {temp + "/stage/pointer", true}, // the link itself lies there; removing it leaves its target
        {temp + "/loose", false},        // the temporary folder itself is no staging folder
        {temp + "/link/sync", false},    // a folder that only appears to lie below it
        {temp + "/stage/../../home/sync", false},
        {dir.file("home/sync"), false},
        {dir.file("tmpother/sync"), false},
    };
    for (const auto& s : staging)
        EXPECT_EQ(VorlundForm::IsStagedFile(s.file, temp), s.staged) << s.file.toStdString();
    EXPECT_FALSE(VorlundForm::IsStagedFile(temp + "/stage/sync", dir.file("no-such-temp")));
}

TEST_F(StickInstallTest, DriveListAndProposals)
{
    // Removable drives C to Z only; an empty card-reader slot has no label and no file system.
    const QString stick = dir.file("sticks/e");
    const auto inf = [this](const QString& letter, const QByteArray& on) {
        dir.write("sticks/" + letter + "/usbagent.inf", "[usbagent]\r\nON=" + on + "\r\n");
    };
    QDir().mkpath(stick);
    inf("f", "\\Tools\\sync.exe");
    inf("g", "\\sync\\sync");
    inf("h", "\\..\\..\\etc\\sync");
    inf("i", "\\Tools\\Sync.exe");
    QDir().mkpath(dir.file("sticks/j"));
    setDrives({"A\t2\t" + stick + "\tFLOPPY\tvfat",
               "B\t2\t" + stick,
               "C\t3\t/",
               "D\t5\t/media/cdrom",
               "E\t2\t" + stick + "\tSTICK\tvfat",
               "F\t2\t" + dir.file("sticks/f") + "\tTOOLS\texfat",
               "G\t2\t" + dir.file("sticks/g") + "\tMein Stick\text4",
               "H\t2\t" + dir.file("sticks/h") + "\tEVIL\tvfat",
               "I\t2\t" + dir.file("sticks/i") + "\tCASE\tvfat",
               "J\t2\t" + dir.file("sticks/j"),
               "K\t4\t/mnt/share\tSHARE\tcifs"});
    auto form = openForm(dir.file("tmp/stage"));
    EXPECT_EQ(form->windowTitle(), QString("Tandrel 2.0"));
    EXPECT_EQ(form->size(), QSize(497, 361));
    // Each row names the stick's mount point too.
    EXPECT_EQ(rows(*form->vuskSheet1),
              QStringList({"E:\\  [STICK]\tvfat  " + stick + " (drive)",
                           "F:\\  [TOOLS]\texfat  " + dir.file("sticks/f") + " (drive)",
                           "G:\\  [Mein Stick]\text4  " + dir.file("sticks/g") + " (drive)",
                           "H:\\  [EVIL]\tvfat  " + dir.file("sticks/h") + " (drive)",
                           "I:\\  [CASE]\tvfat  " + dir.file("sticks/i") + " (drive)",
                           "J:\\\t" + dir.file("sticks/j") + " (drive)"}));
    EXPECT_EQ(form->vuskSheet1->flags(), QString("singleselect alwaysselect"));
    EXPECT_EQ(form->vuskSheet1->SelectedIndex(), 1);
    EXPECT_TRUE(installControlsEnabled(*form));
    EXPECT_EQ(form->Text1->text(), QString("E:\\sync\\"));
    EXPECT_TRUE(form->Check1->isChecked());
    EXPECT_TRUE(form->Check2->isChecked());
    EXPECT_FALSE(form->Command1->Enabled());
    EXPECT_FALSE(form->PictureTab2->isVisible());
    SaveScreenshot(form.get(), "vorlund-drives");

    // Each choice in turn: the stick's own program path wins, else the folder stays and the drive changes.
    const struct
    {
        qint32 row;
        const char* typed; // typed into the folder box before the choice, when set
        const char* folder;
    } choices[] = {
        {2, nullptr, "F:\\Tools\\"},
        {3, nullptr, "G:\\sync\\"},
        {4, nullptr, "H:\\sync\\"}, // a path above the stick's root is refused
        {5, nullptr, "I:\\Tools\\Sync.exe"},
        {1, nullptr, "E:\\Tools\\Sync.exe"},
        {6, "\\Daten\\Tandrel\\", "J:\\Daten\\Tandrel\\"},
    };
    for (const auto& c : choices) {
        if (c.typed) {
            form->Text1->selectAll();
            QTest::keyClicks(form->Text1, QString::fromUtf8(c.typed));
        }
        choose(*form, c.row);
        EXPECT_EQ(form->Text1->text(), QString::fromUtf8(c.folder)) << c.row;
    }
    EXPECT_EQ(endings, 0);
}

TEST_F(StickInstallTest, NoStickOffersToScanAgain)
{
    setDrives({"C\t3\t/", "D\t5\t/media/cdrom"});
    auto form = openForm(dir.file("tmp/stage"));
    EXPECT_EQ(rows(*form->vuskSheet1),
              QStringList({"kein MemoryStick gefunden (error)", " ()", "<BUTTON rescan>Neu einlesen</BUTTON> ()"}));
    EXPECT_EQ(form->vuskSheet1->flags(), QString("richtext"));
    EXPECT_EQ(form->vuskSheet1->SelectedIndex(), 0);
    EXPECT_FALSE(installControlsEnabled(*form));
    SaveScreenshot(form.get(), "vorlund-no-stick");

    // "Install" cannot start anything; other commands of the list do nothing.
    QTest::keyClick(form.get(), Qt::Key_Return);
    EXPECT_FALSE(form->PictureTab2->isVisible());
    Q_EMIT form->vuskSheet1->Menu("Rescan");
    EXPECT_EQ(form->vuskSheet1->Count(), 3);

    const QString stick = dir.file("sticks/e");
    QDir().mkpath(stick);
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
    pressRescan(*form);
    EXPECT_EQ(rows(*form->vuskSheet1), QStringList({"E:\\  [STICK]\tvfat  " + stick + " (drive)"}));
    EXPECT_EQ(form->vuskSheet1->SelectedIndex(), 1);
    EXPECT_TRUE(installControlsEnabled(*form));
    EXPECT_EQ(form->Text1->text(), QString("E:\\sync\\"));
}

TEST_F(StickInstallTest, InstallsThePortableProgramTheWatcherAndTheShortcut)
{
    const QString stick = dir.file("sticks/e");
    QDir().mkpath(stick);
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
    const QByteArray big = bytesOf(12345, 1);
    const QString staging = stage("tmp/stage",
                                  {"sync", "  sync.lng ", "", "big.dat", "lang/de.txt", "sync"},
                                  {{"sync", programScript()},
                                   {"sync.lng", "1=Datei\r\n"},
                                   {"big.dat", big},
                                   {"lang/de.txt", ""},
                                   {"tamrix", watcherProgram()},
                                   {"readme.txt", "not listed"}});
    const qint64 total = 2 * programScript().size() + 9 + big.size() + watcherProgram().size();

    auto form = openForm(staging);
    QList<double> blocks;
    QObject::connect(form.get(), &VorlundForm::blockCopied, [&](double done) {
        if (blocks.isEmpty()) {
            // The window cannot be closed in the middle of the copy.
            EXPECT_FALSE(form->close());
        }
        if (done >= total / 2 && (blocks.isEmpty() || blocks.last() < total / 2)) {
            EXPECT_FALSE(SaveScreenshot(form.get(), "vorlund-copying").isEmpty());
        }
        blocks << done;
    });
    QTest::mouseClick(form->C_Install, Qt::LeftButton);
    keepStarted(*form);
    EXPECT_EQ(endings, 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->PictureTab2->isVisibleTo(form.get()));
    EXPECT_FALSE(form->PictureTab1->isVisibleTo(form.get()));
    EXPECT_EQ(form->PictureFile->filledWidth(), form->PictureFile->innerWidth());
    SaveScreenshot(form.get(), "vorlund-copied");

    // The files on the stick, each with its source's time, and the marker of a portable installation; the
    // big one went in 5000-byte blocks.
    const QString target = stick + "/sync/";
    EXPECT_EQ(waitForLines(target + "sync.started", 1), QStringList({stick + "/sync"}));
    EXPECT_EQ(namesIn(target), QStringList({"big.dat", "portable.txt", "sync", "sync.lng", "sync.started"}));
    EXPECT_EQ(fileBytes(target + "big.dat"), big);
    EXPECT_EQ(fileBytes(target + "sync.lng"), QByteArray("1=Datei\r\n"));
    EXPECT_EQ(fileBytes(target + "lang/de.txt"), QByteArray());
    for (const char* name : {"big.dat", "sync", "sync.lng", "lang/de.txt"})
        EXPECT_EQ(QFileInfo(target + name).lastModified(), Stamp) << name;
    EXPECT_TRUE(QFileInfo(target + "sync").isExecutable());
    QList<double> steps;
    for (qsizetype i = 1; i < blocks.size(); ++i)
        steps << blocks[i] - blocks[i - 1];
    const QList<double> bigSteps = {5000, 5000, 2345};
    EXPECT_TRUE(std::search(steps.begin(), steps.end(), bigSteps.begin(), bigSteps.end()) != steps.end());
    EXPECT_EQ(blocks.last(), double(total));

    // The staged sources are consumed; what was not listed stays.
    EXPECT_EQ(namesIn(staging), QStringList({"readme.txt", "vorlund.ini"}));

    // The watcher: in the Windows folder, named by the logon entry, running with the stick's setting.
    const QString watcher = dir.file("windows/tamrix");
    EXPECT_EQ(fileBytes(watcher), watcherProgram());
    EXPECT_TRUE(QFileInfo(watcher).isExecutable());
    EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), watcher);
    EXPECT_EQ(readSetting("Software\\vusk\\Sync", "MemStick"), QString("\\sync\\sync"));
    // The watcher starts only the program written here, known by its content and its size.
    EXPECT_EQ(readSetting("Software\\vusk\\Sync", "MemStickSha256"),
              QString::fromLatin1(QCryptographicHash::hash(programScript(), QCryptographicHash::Sha256).toHex()) + ':' +
                  QString::number(programScript().size()));
    const QString entry = dir.file("config/autostart/ZuriDARErude.desktop");
    EXPECT_EQ(desktopFileProblems(entry), QString());
    EXPECT_EQ(DesktopEntry::read(entry).value("Exec"), watcher);
    qint64 watcherPid = -1;
    for (qint64 pid : std::as_const(form->Started)) {
        if (QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == watcher)
            watcherPid = pid;
    }
    ASSERT_GT(watcherPid, 0);
    QDeadlineTimer deadline(30000);
    while (!WindowTitles::exists(WatcherTitle) && !deadline.hasExpired())
        QThread::msleep(25);
    EXPECT_TRUE(WindowTitles::exists(WatcherTitle));
    EXPECT_TRUE(Processes::isRunning(watcherPid));

    // The shortcut on the desktop starts the program on the stick in its folder, and the program runs.
    const QString link = dir.file("home/Desktop/Tandrel MemoryStick.desktop");
    EXPECT_EQ(desktopFileProblems(link), QString());
    const auto keys = DesktopEntry::read(link);
    EXPECT_EQ(keys.value("Exec"), target + "sync");
    EXPECT_EQ(keys.value("Path"), stick + "/sync");
    EXPECT_EQ(log, QStringList());
}

TEST_F(StickInstallTest, SecondInstallComparesContentAndClearedBoxesUndoTheShortcut)
{
    const QString stick = dir.file("sticks/e");
    QDir().mkpath(stick + "/sync");
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
    // The program's own folder, not a staging folder: nothing in it is consumed.
    const QString folder =
        stage("keep", {"sync", "big.dat"}, {{"sync", programScript()}, {"big.dat", bytesOf(23456, 3)}});
    // On the stick: big.dat as it is (not copied again), and a planted program of the same size and time
    // as the release's, which must neither stay nor run.
    QByteArray planted = "#!/bin/sh\ntouch \"$0.planted\"\n";
    planted = planted.leftJustified(programScript().size(), ' ');
    stage("sticks/e/sync", {}, {{"sync", planted}, {"big.dat", bytesOf(23456, 3)}});
    QFile::remove(stick + "/sync/vorlund.ini");
    const QString link = dir.write("home/Desktop/Tandrel MemoryStick.desktop", "[Desktop Entry]\n");

    auto form = openForm(folder);
    QSignalSpy blocks(form.get(), &VorlundForm::blockCopied);
    QTest::mouseClick(form->Check1, Qt::LeftButton, {}, QPoint(6, form->Check1->height() / 2));
    QTest::mouseClick(form->Check2, Qt::LeftButton, {}, QPoint(6, form->Check2->height() / 2));
    EXPECT_FALSE(form->Check1->isChecked());
    EXPECT_FALSE(form->Check2->isChecked());
    QTest::keyClick(form->Text1, Qt::Key_Return); // Enter is "Installieren"
    keepStarted(*form);

    EXPECT_EQ(endings, 1);
    EXPECT_EQ(blocks.count(), 1); // the program's one block; big.dat was the same
    EXPECT_EQ(form->PictureFile->filledWidth(), form->PictureFile->innerWidth());
    EXPECT_EQ(fileBytes(stick + "/sync/big.dat"), bytesOf(23456, 3));
    EXPECT_EQ(fileBytes(stick + "/sync/sync"), programScript());
    EXPECT_EQ(namesIn(folder), QStringList({"big.dat", "sync", "vorlund.ini"}));
    EXPECT_FALSE(QFileInfo::exists(link));
    // No watcher this time, and nothing of the watcher's settings is touched.
    EXPECT_FALSE(QFileInfo::exists(dir.file("windows/tamrix")));
    EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), QString());
    EXPECT_EQ(readSetting("Software\\vusk\\Sync", "MemStickSha256"), QString());
    EXPECT_EQ(waitForLines(stick + "/sync/sync.started", 1), QStringList({stick + "/sync"}));
    EXPECT_FALSE(QFileInfo::exists(stick + "/sync/sync.planted"));
}

TEST_F(StickInstallTest, TheTargetStaysOnTheStickAndTheWarningComesBeforeTheProgram)
{
    const QString stick = dir.file("sticks/e");
    QDir().mkpath(stick);
    dir.write("ausserhalb/keep.txt", "keep");
    QFile::link(dir.file("ausserhalb"), stick + "/weg");
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat", "F\t3\t" + dir.file("ausserhalb")});
    const QString staging = stage("tmp/stage", {"sync", "fehlt.txt"}, {{"sync", programScript()}, {"tamrix", "x"}});

    // Typed targets that leave the stick: refused on page 1, nothing copied or written.
    for (const QString typed :
         {"E:\\..\\ausserhalb\\", "E:\\sync\\..\\..\\x\\", "F:\\sync\\", "/tmp/x/", "E:\\weg\\sync\\"}) {
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        auto form = openForm(staging);
        form->Text1->setText(typed);
        QTest::mouseClick(form->C_Install, Qt::LeftButton);
        ASSERT_EQ(prompter.messages.size(), 1) << typed.toStdString();
        EXPECT_TRUE(prompter.messages[0].text.startsWith(typed.startsWith("E:\\weg") ? "Fehler beim Erstellen"
                                                                                     : "Das Verzeichnis liegt nicht"))
            << prompter.messages[0].text.toStdString();
        EXPECT_TRUE(form->PictureTab1->isVisible());
        EXPECT_EQ(endings, 0);
    }
    EXPECT_EQ(namesIn(dir.file("ausserhalb")), QStringList({"keep.txt"}));
    EXPECT_EQ(namesIn(staging), QStringList({"sync", "tamrix", "vorlund.ini"}));
    EXPECT_EQ(readSetting("Software\\vusk\\Sync", "MemStick"), QString());

    // A file that could not be copied: the user reads it before the program on the stick starts.
    struct Watching : ScriptedPrompter
    {
        QString marker;
        bool startedBeforeMessage = true;
        Answer message(const Message& m) override
        {
            startedBeforeMessage = QFileInfo::exists(marker);
            return ScriptedPrompter::message(m);
        }
    } prompter;
    prompter.marker = stick + "/sync/sync.started";
    prompter.answer(Prompter::Answer::Ok);
    auto form = openForm(staging);
    QTest::mouseClick(form->C_Install, Qt::LeftButton);
    keepStarted(*form);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.endsWith("\n\nfehlt.txt: die Datei fehlt in " + staging))
        << prompter.messages[0].text.toStdString();
    EXPECT_FALSE(prompter.startedBeforeMessage);
    EXPECT_EQ(waitForLines(prompter.marker, 1), QStringList({stick + "/sync"}));
}

TEST_F(StickInstallTest, AProgramThatCouldNotBeWrittenIsNeitherStartedNorLinkedNorRegistered)
{
    const QString stick = dir.file("sticks/e");
    // Where the program goes lies a folder: the copy fails, and what is there is not ours.
    QDir().mkpath(stick + "/sync/sync");
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
    const QString staging = stage("tmp/stage", {"sync"}, {{"sync", programScript()}, {"tamrix", watcherProgram()}});
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    auto form = openForm(staging);
    QTest::mouseClick(form->C_Install, Qt::LeftButton);
    keepStarted(*form);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages[0].text.endsWith(
        "\n\nsync: an ihrer Stelle liegt ein Verzeichnis\n\nDas Programm auf dem MemoryStick wird darum nicht "
        "gestartet, und der MemoryStick-Erkenner wird nicht eingerichtet."))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(readSetting("Software\\vusk\\Sync", "MemStick"), QString());
    EXPECT_EQ(readSetting("Software\\vusk\\Sync", "MemStickSha256"), QString());
    EXPECT_FALSE(QFileInfo::exists(dir.file("home/Desktop/Tandrel MemoryStick.desktop")));
    EXPECT_TRUE(log.contains("WARNING Vorlund: Programm nicht geschrieben, nicht gestartet: " + stick + "/sync/sync"))
        << log.join('\n').toStdString();
    // Nor is the watcher installed: it would have nothing to start.
    EXPECT_FALSE(QFileInfo::exists(dir.file("windows/tamrix")));
    EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), QString());
    EXPECT_EQ(namesIn(staging), QStringList({"sync", "tamrix", "vorlund.ini"}));
}

TEST_F(StickInstallTest, FailedCopiesKeepTheOldTargetAndTheirSources)
{
    const QString stick = dir.file("sticks/e");
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
    const QString staging =
        stage("tmp/stage",
              {"sync", "gone.txt", "big.dat", "small.txt"},
              {{"sync", programScript()}, {"big.dat", bytesOf(40000, 4)}, {"small.txt", "neu"}, {"tamrix", "x"}});
    // On the stick: an older big.dat, and a "~" file left by an interrupted copy, longer than its source.
    dir.write("sticks/e/sync/big.dat", "old contents");
    dir.write("sticks/e/sync/small.txt~", QByteArray(5000, 'x'));
    // Without a desktop folder no shortcut is made anywhere.
    QDir(dir.file("home/Desktop")).removeRecursively();

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    auto form = openForm(staging);
    QTest::mouseClick(form->Check1, Qt::LeftButton, {}, QPoint(6, form->Check1->height() / 2));
    {
        FileSizeLimit full(20000); // the stick is full after 20000 bytes of one file
        QTest::mouseClick(form->C_Install, Qt::LeftButton);
    }
    keepStarted(*form);

    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].title, QString("Installieren"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
    EXPECT_TRUE(prompter.messages[0].text.endsWith("\n\ngone.txt: die Datei fehlt in " + staging +
                                                   "\nbig.dat: die Datei ist zu groß für den MemoryStick"))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(endings, 1);

    const QString target = stick + "/sync/";
    EXPECT_EQ(waitForLines(target + "sync.started", 1).size(), 1);
    EXPECT_EQ(fileBytes(target + "big.dat"), QByteArray("old contents"));
    EXPECT_EQ(fileBytes(target + "small.txt"), QByteArray("neu"));
    EXPECT_EQ(namesIn(target), QStringList({"big.dat", "portable.txt", "small.txt", "sync", "sync.started"}));
    // Only what reached the stick whole is consumed; the watcher was not asked for, and goes too.
    EXPECT_EQ(namesIn(staging), QStringList({"big.dat", "vorlund.ini"}));

    EXPECT_EQ(log, QStringList({"WARNING Vorlund: kein Desktop-Ordner, keine Verknüpfung angelegt"}));
    EXPECT_EQ(namesIn(dir.file("home")), QStringList());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("Tandrel MemoryStick.desktop")));
}

TEST_F(StickInstallTest, FolderThatCannotBeMadeKeepsPageOne)
{
    const QString stick = dir.file("sticks/e");
    ReadOnlyFolder readOnly(stick);
    if (!readOnly.ok())
        GTEST_SKIP() << "no read-only folder can be made here";
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
    const QString staging = stage("tmp/stage", {"sync"}, {{"sync", programScript()}, {"tamrix", "x"}});

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    auto form = openForm(staging);
    QTest::keyClick(form->Text1, Qt::Key_Return);

    ASSERT_EQ(prompter.messages.size(), 1);
    // The message says where E: is and why.
    EXPECT_TRUE(prompter.messages[0].text.startsWith("Fehler beim Erstellen von E:\\sync\n\n(" + stick + "/sync: "))
        << prompter.messages[0].text.toStdString();
    EXPECT_EQ(prompter.messages[0].title, QString("Installieren"));
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Exclamation);
    EXPECT_TRUE(form->PictureTab1->isVisible());
    EXPECT_FALSE(form->PictureTab2->isVisible());
    EXPECT_TRUE(form->C_Install->Enabled());
    EXPECT_TRUE(form->C_Cancel->Enabled());
    EXPECT_EQ(endings, 0);
    EXPECT_EQ(namesIn(staging), QStringList({"sync", "tamrix", "vorlund.ini"}));
    EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), QString());
}

TEST_F(StickInstallTest, CancelAndCloseBoxEndWithoutTouchingUnstagedFiles)
{
    const QString stick = dir.file("sticks/e");
    QDir().mkpath(stick);
    setDrives({"C\t3\t/", "E\t2\t" + stick});
    const struct
    {
        const char* folder;
        bool cancel; // else the close box
        QStringList left;
    } cases[] = {
        {"tmp/stage1", true, {"readme.txt", "vorlund.ini"}},
        {"tmp/stage2", false, {"readme.txt", "sync", "sync.lng", "tamrix", "vorlund.ini"}},
        {"installed", true, {"readme.txt", "sync", "sync.lng", "tamrix", "vorlund.ini"}},
    };
    for (const auto& c : cases) {
        const QString folder =
            stage(c.folder,
                  {"sync", "sync.lng", "missing"},
                  {{"sync", programScript()}, {"sync.lng", "x"}, {"tamrix", "x"}, {"readme.txt", "x"}});
        const int before = endings;
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        auto form = openForm(folder);
        if (c.cancel)
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            EXPECT_TRUE(form->close());
        EXPECT_EQ(endings, before + 1) << c.folder;
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(namesIn(folder), c.left) << c.folder;
        // What the cancel removed is named; where it removed nothing, nothing is said.
        const QStringList said = prompter.messages.isEmpty() ? QStringList() : QStringList{prompter.messages[0].text};
        EXPECT_EQ(said,
                  c.folder == QLatin1String("tmp/stage1")
                      ? QStringList{"Die Installation wurde abgebrochen. Aus dem entpackten Ordner\n\n" + folder +
                                    "\n\ngelöscht:\n\nsync\nsync.lng\ntamrix"}
                      : QStringList())
            << c.folder;
    }
    EXPECT_EQ(namesIn(stick), QStringList());
    EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), QString());
}

TEST_F(StickInstallTest, TheProgramEndsOnACloseRequest)
{
    // The real program in a folder an installer unpacked it to; a close request is its close box.
    const QString staging = stage("tmp/stage", {"sync"}, {{"sync", programScript()}});
    QFile::copy(QStringLiteral(VORLUND_PROGRAM), staging + "/vorlund");
    QFile::setPermissions(staging + "/vorlund", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMP", dir.file("tmp"));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(staging);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(staging + "/vorlund", {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QDeadlineTimer deadline(30000);
    while (!WindowTitles::exists("Tandrel 2.0") && !deadline.hasExpired())
        QThread::msleep(25);
    ASSERT_TRUE(WindowTitles::exists("Tandrel 2.0"));
    EXPECT_TRUE(WindowTitles::close("Tandrel 2.0"));
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(namesIn(staging), QStringList({"sync", "vorlund", "vorlund.ini"}));
}

namespace {

// A stick of a few kilobytes: a small file system of its own (root only), unmounted at the end.
class SmallStick
{
public:
    SmallStick(const QString& folder, int kilobytes)
        : folder_(folder)
    {
        QDir().mkpath(folder);
        mounted_ =
            ::geteuid() == 0 &&
            QProcess::execute("mount",
                              {"-t", "tmpfs", "-o", "size=" + QString::number(kilobytes) + "k", "tmpfs", folder}) == 0;
    }
    ~SmallStick()
    {
        if (mounted_)
            QProcess::execute("umount", {folder_});
    }
    bool ok() const { return mounted_; }

private:
    QString folder_;
    bool mounted_ = false;
};

} // namespace

// A stranger's stick with code beside the place of the program: nothing is installed, started or registered,
// and the message names what lies there; the installer's own leftovers go, the user's data stays.
TEST_F(StickInstallTest, ForeignCodeInTheTargetFolderIsRefused)
{
    const QString stick = dir.file("sticks/e");
    const QString target = stick + "/sync/";
    setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
    dir.write("sticks/e/sync/qt.conf", "[Paths]\nPlugins=plugins\n");
    QDir().mkpath(target + "plugins/platforms");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PLANTED_PLUGIN), target + "plugins/platforms/libqxcb.so"));
    QFile::link("/usr/lib", target + "lib");
    dir.write("sticks/e/sync/notiz.txt", "meine Notiz");
    dir.write("sticks/e/sync/.sync.vorlund~", "");
    dir.write("sticks/e/sync/sync~",
              QByteArray("\x7f"
                         "ELF halb",
                         9));
    const QString staging = stage("tmp/stage", {"sync"}, {{"sync", programScript()}, {"tamrix", watcherProgram()}});

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    auto form = openForm(staging);
    QTest::mouseClick(form->C_Install, Qt::LeftButton);
    keepStarted(*form);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text,
              "In E:\\sync liegen Dateien, die nicht zu dieser Installation gehören und Programmcode sein können:\n\n"
              "lib\nplugins/platforms/libqxcb.so\nqt.conf\n\nDas Programm liefe neben ihnen. Entfernen Sie sie, oder "
              "wählen Sie ein anderes Verzeichnis.");
    EXPECT_EQ(prompter.messages[0].title, QString("Installieren"));
    EXPECT_TRUE(form->PictureTab1->isVisible());
    EXPECT_EQ(endings, 0);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(target + "sync"));
    EXPECT_EQ(namesIn(target), QStringList({"notiz.txt", "qt.conf"}));
    EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), QString());
    EXPECT_EQ(readSetting("Software\\vusk\\Sync", "MemStickSha256"), QString());
    EXPECT_EQ(namesIn(staging), QStringList({"sync", "tamrix", "vorlund.ini"}));

    // Once the user cleared them, the installation goes on beside the data.
    QFile::remove(target + "qt.conf");
    QFile::remove(target + "lib");
    QDir(target + "plugins").removeRecursively();
    prompter.messages.clear();
    QTest::mouseClick(form->C_Install, Qt::LeftButton);
    keepStarted(*form);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.value(0).text.toStdString();
    EXPECT_EQ(waitForLines(target + "sync.started", 1).size(), 1);
    EXPECT_EQ(namesIn(target), QStringList({"notiz.txt", "portable.txt", "sync", "sync.started"}));
}

// A stick too small or write-protected is named as such before anything is written; with no program on the
// stick no watcher is installed.
TEST_F(StickInstallTest, AFullOrWriteProtectedStickIsNamedAndGetsNoWatcher)
{
    const QString full = dir.file("sticks/voll");
    SmallStick small(full, 64);
    if (!small.ok())
        GTEST_SKIP() << "no small file system can be mounted here";
    const QString locked = dir.file("sticks/geschuetzt");
    ReadOnlyFolder readOnly(locked, {{"sync/liesmich.txt", "alt"}});
    setDrives({"C\t3\t/", "E\t2\t" + full + "\tVOLL\tvfat", "F\t2\t" + locked + "\tALT\tvfat"});
    // The program is larger than the small stick.
    const QByteArray program = programScript() + QByteArray(200 * 1024, '#') + '\n';
    const QString staging = stage("tmp/stage", {"sync"}, {{"sync", program}, {"tamrix", watcherProgram()}});

    struct Case
    {
        const char* drive;
        bool mounted;
        QString said;
    };
    const Case cases[] = {
        {"E:",
         true,
         QStringLiteral("Auf E:\\sync ist nicht genug Platz: 0,2 MB nötig, 0,1 MB frei. Der MemoryStick ist "
                        "voll; es wurde nichts installiert.")},
        {"F:",
         readOnly.ok(),
         QStringLiteral("Auf F:\\sync kann nicht installiert werden: der MemoryStick ist "
                        "schreibgeschützt.")},
    };
    for (const Case& c : cases) {
        if (!c.mounted)
            continue;
        SCOPED_TRACE(c.drive);
        ScriptedPrompter prompter;
        prompter.answer(Prompter::Answer::Ok);
        auto form = openForm(staging);
        form->Text1->setText(QString::fromLatin1(c.drive) + "\\sync\\");
        QTest::mouseClick(form->C_Install, Qt::LeftButton);
        keepStarted(*form);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_EQ(prompter.messages[0].text, c.said);
        EXPECT_TRUE(form->PictureTab1->isVisible());
        EXPECT_TRUE(started.isEmpty());
        EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), QString());
        EXPECT_FALSE(QFileInfo::exists(dir.file("windows/tamrix")));
    }
    EXPECT_TRUE(namesIn(full + "/sync").isEmpty());

    // Full in the middle of the copy (something else fills the stick meanwhile): the reason is named, no
    // partial program stays, and no watcher is installed.
    const QString shared = dir.file("sticks/geteilt");
    SmallStick room(shared, 256);
    ASSERT_TRUE(room.ok());
    setDrives({"C\t3\t/", "G\t2\t" + shared + "\tGETEILT\tvfat"});
    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    auto form = openForm(staging);
    form->Text1->setText("G:\\sync\\");
    bool filled = false;
    QObject::connect(form.get(), &VorlundForm::blockCopied, [&] {
        if (std::exchange(filled, true))
            return;
        QFile filler(shared + "/filler");
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    });
    QTest::mouseClick(form->C_Install, Qt::LeftButton);
    keepStarted(*form);
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0].text,
              "Folgende Dateien konnten nicht auf den MemoryStick kopiert werden:\n\nsync: der MemoryStick ist voll\n\n"
              "Das Programm auf dem MemoryStick wird darum nicht gestartet, und der MemoryStick-Erkenner wird nicht "
              "eingerichtet.");
    EXPECT_TRUE(namesIn(shared + "/sync").isEmpty()) << namesIn(shared + "/sync").join(' ').toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(readSetting(RunKey, "ZuriDARErude"), QString());
    EXPECT_FALSE(QFileInfo::exists(dir.file("windows/tamrix")));
}

// While the files are copied every button is disabled. On a display without a window manager the window is
// activated on the way, and the focus that comes back to a disabled button must not go round between the
// disabled buttons without end (the stack overflowed and a 0-byte "sync~" stayed on the stick). Both ways
// in: the focus on the page, and on "Installieren" itself.
TEST_F(StickInstallTest, TheFocusDoesNotGoRoundTheDisabledButtonsWhileCopying)
{
    for (const bool onTheButton : {false, true}) {
        SCOPED_TRACE(onTheButton ? "Installieren" : "the page");
        // Each time an empty stick, so that the program is copied.
        const QString stick = dir.file(onTheButton ? "sticks/f" : "sticks/e");
        QDir().mkpath(stick);
        setDrives({"C\t3\t/", "E\t2\t" + stick + "\tSTICK\tvfat"});
        const QString staging = stage(onTheButton ? "tmp/stage2" : "tmp/stage1",
                                      {"sync"},
                                      {{"sync", programScript()}, {"tamrix", watcherProgram()}});
        auto form = openForm(staging);
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QWidget* focused = onTheButton ? static_cast<QWidget*>(form->C_Install) : form->Text1;
        focused->setFocus();
        ASSERT_TRUE(focused->hasFocus());
        int activations = 0;
        QObject::connect(form.get(), &VorlundForm::blockCopied, [&] {
            if (activations++ > 0)
                return;
            // What the activation of the window delivers to the widget with the focus.
            QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(QApplication::focusWidget(), &in);
        });
        QTest::keyClick(focused, Qt::Key_Return);
        keepStarted(*form);
        EXPECT_GT(activations, 0);
        EXPECT_EQ(endings, onTheButton ? 2 : 1);
        EXPECT_EQ(waitForLines(stick + "/sync/sync.started", 1).size(), 1);
        EXPECT_FALSE(QFileInfo::exists(stick + "/sync/sync~"));
        EXPECT_FALSE(QFileInfo::exists(stick + "/sync/.sync.vorlund~"));
    }
}
