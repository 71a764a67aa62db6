#include "programs/memstick/vusk.h"

#include "base/QtPluginPaths.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "base/ui/StdSysTray.h"
#include "platform/DriveTable.h"
#include "platform/EventLog.h"
#include "platform/Processes.h"
#include "platform/WindowTitles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Source = QStringLiteral("tamrix");

// Places are given in twips, 15 to the pixel.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// The grayed state is only ever set by the program; a click toggles between clear and checked.
class TwoClickCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

// A button caption wraps onto further lines when it is wider than the button, as the classic command
// button's does ("Erkennung jetzt beenden" takes two lines).
class WrappingButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

} // namespace

vusk::vusk(QWidget* parent)
    // A dialog frame with the title, so the window says whose it is; no minimise or maximise button.
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , Check1(new TwoClickCheckBox(QStringLiteral("beim Anmelden automatisch starten"), this))
    , Label1(new QLabel(QStringLiteral("auf dem Memorystick folgendes Programm starten:"), this))
    , Text1(new QLineEdit(this))
    , Command1(new WrappingButton(QStringLiteral("Erkennung jetzt beenden"), this))
    , Command2(new WrappingButton(QStringLiteral("Abbrechen"), this))
    , Command3(new WrappingButton(QStringLiteral("OK"), this))
    , Timer1(new QTimer(this))
    , menu_file(new QMenu(this))
    , m_title(new WindowTitleServer(this))
{
    setWindowTitle(QString::fromUtf8(Caption));
    // The classic dialog face is 8 points; the places of the controls are made for it.
    QFont face = font();
    face.setPointSize(8);
    setFont(face);
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveFDIcon));
    // Window managers write the title in a bold face of about 11 points beside an icon and a close button:
    // the window is wide enough for the whole title, and the text box and the buttons take the width.
    const int width = qMax(4740 / 15, TitleBarWidth(windowTitle()));
    const int extra = width - 4740 / 15;
    setFixedSize(width, 2250 / 15);
    Check1->setGeometry(twips(120, 240, 4215, 255));
    Label1->setGeometry(twips(120, 720, 4455, 255));
    Text1->setGeometry(twips(120, 960, 4455, 285).adjusted(0, 0, extra, 0));
    Command1->setGeometry(twips(120, 1560, 1335, 495));
    Command2->setGeometry(twips(1680, 1560, 1335, 495).translated(extra / 2, 0));
    Command3->setGeometry(twips(3240, 1560, 1335, 495).translated(extra, 0));
    Label1->setBuddy(Text1);
    for (QPushButton* button : {Command1, Command2, Command3})
        button->setAutoDefault(true);
    setTabOrder(Check1, Text1);
    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Command3);

    Timer1->setInterval(1000);
    menu_config = menu_file->addAction(QStringLiteral("Konfiguration"));
    menu_p1 = menu_file->addSeparator();
    menu_exit = menu_file->addAction(QStringLiteral("Beenden"));

    for (qint16& type : DriveTypes)
        type = DriveTable::NoRootDir;

    connect(Timer1, &QTimer::timeout, this, &vusk::CheckDrives);
    connect(Command1, &QPushButton::clicked, this, [this] {
        SaveSettings();
        End();
    });
    connect(Command2, &QPushButton::clicked, this, &vusk::HideWindow);
    connect(Command3, &QPushButton::clicked, this, [this] {
        SaveSettings();
        HideWindow();
    });
    connect(menu_config, &QAction::triggered, this, [this] {
        LoadSettings();
        ShowWindow();
    });
    connect(menu_exit, &QAction::triggered, this, &vusk::End);
    // Other programs (the uninstaller) find the watcher by its title even while it hides, and a close
    // request ends it like "Beenden".
    connect(m_title, &WindowTitleServer::closeRequested, this, &vusk::End);
}

vusk::~vusk()
{
    if (!m_unloaded)
        StdSysTray::Uninstall();
}

void vusk::Load()
{
    StdSysTray::Install(this, QString::fromUtf8(Caption));
    m_title->registerTitle(QString::fromUtf8(Caption));
    readDrives(DriveTypes);
    LoadSettings();
    if (Check1Value() == 2) {
        RegisterAutostart();
        SetCheck1Value(1);
    }
    if (!Text1->text().isEmpty() && Check1Value() == 1) {
        Timer1->start();
        HideWindow();
    } else {
        ShowWindow();
    }
}

void vusk::SysTrayActivate()
{
    LoadSettings();
    ShowWindow();
}

void vusk::SysTrayMenu()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    menu_file->popup(QCursor::pos());
}

int vusk::Check1Value() const
{
    switch (Check1->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

void vusk::SetCheck1Value(int value)
{
    Check1->setTristate(value == 2);
    Check1->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

QString vusk::OwnPath()
{
    return QCoreApplication::applicationFilePath();
}

QString vusk::OwnRunValue()
{
    return RunValueOf(OwnPath());
}

QString vusk::RunValueOf(const QString& path)
{
    return path.contains(u' ') ? u'"' + path + u'"' : path;
}

void vusk::LoadSettings()
{
    const QString run = StdRegistry::ReadValue(
        StdRegistry::HKEY_CURRENT_USER, QString::fromUtf8(RunKey), QString::fromUtf8(RunValue), QString());
    Text1->setText(StdRegistry::ReadValue(
        StdRegistry::HKEY_CURRENT_USER, QString::fromUtf8(SettingsKey), QString::fromUtf8(SettingsValue), QString()));
    const QString value = run.toLower();
    if (run.isEmpty())
        SetCheck1Value(0);
    else if (value == OwnRunValue().toLower() || value == OwnPath().toLower())
        SetCheck1Value(1);
    else
        SetCheck1Value(2);
}

void vusk::RegisterAutostart()
{
    StdRegistry::WriteText(
        StdRegistry::HKEY_CURRENT_USER, QString::fromUtf8(RunKey), QString::fromUtf8(RunValue), OwnRunValue());
}

void vusk::SaveSettings()
{
    if (Check1Value() != 0) {
        RegisterAutostart();
        Timer1->start();
    } else {
        StdRegistry::DeleteValue(
            StdRegistry::HKEY_CURRENT_USER, QString::fromUtf8(RunKey), QString::fromUtf8(RunValue));
        Timer1->stop();
    }
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QString::fromUtf8(SettingsKey),
                           QString::fromUtf8(SettingsValue),
                           Text1->text());
}

void vusk::HideWindow()
{
    hide();
}

void vusk::ShowWindow()
{
    if (!isVisible()) {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        move(screen.center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

void vusk::End()
{
    Timer1->stop();
    m_ending = true;
    close();
    Q_EMIT ended();
}

void vusk::readDrives(qint16* types)
{
    for (int i = 0; i < DriveCount; ++i) {
        types[i] = DriveTable::NoRootDir;
        m_mountPoints[i].clear();
    }
    for (const DriveTable::Drive& drive : DriveTable::drives()) {
        const int index = drive.letter.unicode() - 'A';
        if (index < 0 || index >= DriveCount)
            continue;
        types[index] = qint16(drive.type);
        m_mountPoints[index] = drive.mountPoint;
    }
}

int vusk::TitleBarWidth(const QString& title)
{
    QFont face = QApplication::font();
    face.setBold(true);
    face.setPointSizeF(qMax(11.0, face.pointSizeF()));
    return QFontMetrics(face).horizontalAdvance(title) + 120;
}

int vusk::RunningPrograms()
{
    m_started.removeIf([](qint64 pid) { return Processes::hasEnded(pid); });
    return int(m_started.size());
}

void vusk::CheckDrives()
{
    // Programs started earlier are reaped here once they have ended.
    RunningPrograms();

    // One read of the drive table per check; drives that came up together start in letter order.
    qint16 now[DriveCount];
    readDrives(now);
    for (int i = 0; i < DriveCount; ++i) {
        if (now[i] == DriveTypes[i])
            continue;
        DriveTypes[i] = now[i];
        if (now[i] > DriveTable::NoRootDir)
            OnNewDrive(QChar(u'A' + i));
    }
}

void vusk::OnNewDrive(QChar letter)
{
    EventLog::information(Source, QStringLiteral("Tamrix newdrive ") + letter);
    const int index = letter.toUpper().unicode() - 'A';
    // Only a stick starts anything: a network share, a disk or a disk image that comes up is no stick.
    if (index < 0 || index >= DriveCount || DriveTypes[index] != DriveTable::Removable) {
        EventLog::information(Source, QStringLiteral("Tamrix not removable ") + letter);
        return;
    }
    QString mountPoint = m_mountPoints[index];
    if (mountPoint.isEmpty())
        mountPoint = DriveTable::mountPoint(letter);
    const QString path = ProgramOnDrive(Text1->text(), mountPoint);
    if (!StdModul::FileExists(path))
        return;
    // Only the program the stick installer wrote: anything else on a stick may have been planted there. The
    // file is opened once, checked and started as that open file, so a file put in its place after the check
    // is never the one that runs.
    QFile program;
    QString hash;
    // Only a file of a noted program's size is read, and no further than that size: a stick's file of any
    // size never fills the memory.
    const qint64 size = OpenProgram(program, path) ? program.size() : -1;
    if (size < 0 || !IsNotedSize(size)) {
        EventLog::warning(Source, QStringLiteral("Tamrix unknown program, not started ") + path);
        return;
    }
    // The bytes checked are the bytes run: the program is copied into sealed memory while it is hashed,
    // and that copy starts. Whatever the stick's file becomes after this one read changes nothing.
    const int sealed = SealedCopy(program, size, hash);
    if (sealed < 0 || !IsKnownHash(hash, size)) {
        if (sealed >= 0)
            ::close(sealed);
        EventLog::warning(Source, QStringLiteral("Tamrix unknown program, not started ") + path);
        return;
    }
    QFile copy;
    if (!copy.open(sealed, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(sealed);
        return;
    }
    StartProgram(path, program, copy, mountPoint);
}

int vusk::SealedCopy(QFile& program, qint64 size, QString& hash)
{
    hash.clear();
    if (size < 0 || !program.seek(0))
        return -1;
    const int fd = ::memfd_create("tamrix-program", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    QCryptographicHash sha(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    bool ok = true;
    qint64 left = size;
    for (;;) {
        // One byte past the size tells a file that grew since it was measured.
        const qint64 n = program.read(buffer.data(), std::min<qint64>(buffer.size(), left + 1));
        if (n < 0 || n > left) {
            ok = false;
            break;
        }
        if (n == 0) {
            ok = left == 0;
            break;
        }
        left -= n;
        sha.addData(QByteArrayView(buffer.constData(), n));
        for (qint64 written = 0; ok && written < n;) {
            const ssize_t w = ::write(fd, buffer.constData() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            ok = w > 0;
            written += ok ? w : 0;
        }
        if (!ok)
            break;
    }
    // Sealed against every change, the seals included: nothing can alter the copy after the hash.
    if (!ok || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    hash = QString::fromLatin1(sha.result().toHex());
    return fd;
}

void vusk::StartProgram(const QString& path, const QFile& program, const QFile& copy, const QString& stick)
{
    const QString folder = WorkingFolder(path);
    EventLog::information(Source, QStringLiteral("Tamrix execute ") + path + QStringLiteral(" (") + folder + u')');
    // Started as a program, never handed to the desktop's opener: a file that may not run stays unopened.
    // The stick's file says whether it may run; its copy is what runs.
    const QByteArray opened = "/proc/self/fd/" + QByteArray::number(program.handle());
    if (::access(opened.constData(), X_OK) != 0) {
        EventLog::warning(Source, QStringLiteral("Tamrix not executable ") + path);
        return;
    }
    // Nothing but the checked file comes from the stick: no plugin or library folder of the environment
    // may name a place on it (or, relative, the stick's folder the program starts in).
    const QStringList environment = QtPluginPaths::EnvironmentOutside(stick.isEmpty() ? folder : stick);
    QString error;
    const qint64 pid = Processes::startOpened(copy.handle(), {path}, folder, &error, &environment);
    if (pid > 0)
        m_started.append(pid);
    else
        EventLog::warning(Source, QStringLiteral("Tamrix cannot start ") + path + QStringLiteral(": ") + error);
}

bool vusk::OpenProgram(QFile& file, const QString& path)
{
    // Without waiting: a FIFO or device in the program's place is no program and must not block the watcher.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QString vusk::ProgramHash(QFile& program)
{
    if (!program.seek(0))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&program))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QString vusk::ProgramHash(const QString& path)
{
    QFile file;
    if (!OpenProgram(file, path))
        return {};
    return ProgramHash(file);
}

namespace {

// The notes "hash:size"; a note of an earlier version, the hash alone, gives -1 as its size.
QList<QPair<QString, qint64>> notedPrograms()
{
    QList<QPair<QString, qint64>> notes;
    const QString value = StdRegistry::ReadValue(
        StdRegistry::HKEY_CURRENT_USER, QString::fromUtf8(vusk::SettingsKey), QString::fromUtf8(vusk::ProgramsValue));
    for (const QString& note : value.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 size = note.section(u':', 1).toLongLong(&ok);
        notes.append({note.section(u':', 0, 0), ok && size >= 0 ? size : -1});
    }
    return notes;
}

} // namespace

void vusk::RememberProgram(const QString& hash, qint64 size)
{
    if (hash.isEmpty() || size < 0)
        return;
    QStringList notes;
    notes << hash + u':' + QString::number(size);
    for (const auto& [noted, notedSize] : notedPrograms()) {
        if (noted != hash)
            notes << (notedSize < 0 ? noted : noted + u':' + QString::number(notedSize));
    }
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QString::fromUtf8(SettingsKey),
                           QString::fromUtf8(ProgramsValue),
                           notes.mid(0, RememberedPrograms).join(u','));
}

bool vusk::IsKnownHash(const QString& hash, qint64 size)
{
    return !hash.isEmpty() && size >= 0 && notedPrograms().contains({hash, size});
}

bool vusk::IsNotedSize(qint64 size)
{
    const auto notes = notedPrograms();
    return size >= 0 &&
           std::any_of(notes.cbegin(), notes.cend(), [size](const auto& note) { return note.second == size; });
}

QString vusk::ProgramOnDrive(const QString& setting, const QString& mountPoint)
{
    QString below;
    QString root;
    if (setting.startsWith(u'\\')) {
        below = setting.mid(1);
        root = mountPoint;
    } else if (setting.size() >= 2 && setting.at(1) == u':' && setting.at(0).isLetter()) {
        below = setting.mid(2);
        root = DriveTable::mountPoint(setting.at(0));
    } else {
        return setting;
    }
    if (root.isEmpty())
        return {};
    const QStringList parts = StdModul::LocalPath(below).split(u'/', Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
        return {};
    if (parts.isEmpty())
        return root;
    return (root.endsWith(u'/') ? root : root + u'/') + parts.join(u'/');
}

QString vusk::WorkingFolder(const QString& path)
{
    if (StdModul::FileExists(path))
        return StdModul::RemoveSeparator(StdModul::ParentPath(path));
    QString copy = path;
    const QString first = StdModul::GetQuotedToken(copy, StdModul::QuoteRule::Backslash);
    return StdModul::RemoveSeparator(StdModul::ParentPath(first));
}

void vusk::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        HideWindow();
}

void vusk::closeEvent(QCloseEvent* event)
{
    if (!m_ending && !QCoreApplication::closingDown()) {
        event->ignore();
        Command2->click();
        return;
    }
    if (!m_unloaded) {
        StdSysTray::Uninstall();
        m_unloaded = true;
    }
    QWidget::closeEvent(event);
}

void vusk::keyPressEvent(QKeyEvent* event)
{
    // The window has no dialog frame of its own: Enter confirms, Escape cancels as a dialog would.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Command3->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Command2->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
