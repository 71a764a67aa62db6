#include "programs/memstick/VorlundForm.h"

#include "base/Prompter.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "base/ui/WindowTitleRegistration.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/DriveTable.h"
#include "platform/EventLog.h"
#include "platform/Processes.h"
#include "platform/WindowTitles.h"
#include "programs/memstick/StdShortcut.h"
#include "programs/memstick/VorlundPictures.h"
#include "programs/memstick/vusk.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScreen>
#include <QSet>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QString Source = QStringLiteral("vorlund");
// Less than one block free: the stick is full.
constexpr qint64 BlockSizeBytes = VorlundForm::BlockSize;
const QString Title = QStringLiteral("Installieren");

// Places are given in twips, 15 to the pixel.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

QWidget* whiteBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Qt::white);
    box->setPalette(palette);
    return box;
}

bool isDrivePath(const QString& path)
{
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter();
}

// The folder on this machine that a target text names: a drive path lies below the drive's mount point;
// "" when the drive is unknown. Any other text is a path of this machine.
QString localFolder(const QString& target)
{
    return isDrivePath(target) ? StdModul::DriveMountPath(target) : StdModul::RemoveSeparator(target);
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

bool sameOrBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(withSlash(folder));
}

// Why a folder on a stick cannot be made, for the user.
QString whyNotMade(const QString& local, const QString& mountPoint)
{
    if (local.isEmpty())
        return QStringLiteral("das Laufwerk ist nicht mehr da");
    if (QStorageInfo(mountPoint).isReadOnly())
        return QStringLiteral("der MemoryStick ist schreibgeschützt");
    QString existing = local;
    while (!existing.isEmpty() && !QFileInfo(existing).exists())
        existing = QFileInfo(existing).path();
    if (!QFileInfo(existing).isDir())
        return QStringLiteral("dort liegt eine Datei");
    if (!QFileInfo(existing).isWritable())
        return QStringLiteral("keine Schreibberechtigung");
    return QStringLiteral("das Verzeichnis kann nicht angelegt werden");
}

// Why a write on the stick failed (code: the errno of the failed call), for the user: a full or
// write-protected stick by name.
QString copyProblem(const QString& target, int code)
{
    const QStorageInfo volume(QFileInfo(target).absolutePath());
    if (code == EROFS || (volume.isValid() && volume.isReadOnly()))
        return QStringLiteral("der MemoryStick ist schreibgeschützt");
    if (code == ENOSPC || code == EDQUOT || (volume.isValid() && volume.bytesAvailable() < BlockSizeBytes))
        return QStringLiteral("der MemoryStick ist voll");
    switch (code) {
    case EFBIG:
        return QStringLiteral("die Datei ist zu groß für den MemoryStick");
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Schreibberechtigung auf dem MemoryStick");
    case EISDIR:
        return QStringLiteral("an ihrer Stelle liegt ein Verzeichnis");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des MemorySticks");
    default:
        return QStringLiteral("Schreibfehler (") + QString::fromLocal8Bit(std::strerror(code)) + u')';
    }
}

// The first bytes of an ELF file: a program or a library.
bool isCode(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) && in.read(4) == QByteArray("\x7f"
                                                                    "ELF",
                                                                    4);
}

QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::German).toString(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

// True when both files hold the same bytes (the size first, then the SHA-256 of each).
bool sameContent(const QString& a, const QString& b)
{
    if (!QFileInfo(a).isFile() || !QFileInfo(b).isFile() || QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    const QString hash = vusk::ProgramHash(a);
    return !hash.isEmpty() && hash == vusk::ProgramHash(b);
}

} // namespace

ProgressPicture::ProgressPicture(QWidget* parent)
    : QWidget(parent)
{}

int ProgressPicture::innerWidth() const
{
    return qMax(0, width() - 4);
}

void ProgressPicture::Fill(double fraction)
{
    const int pixels = int(qBound(0.0, fraction, 1.0) * innerWidth());
    if (pixels <= m_filled)
        return;
    m_filled = pixels;
    repaint();
}

void ProgressPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), palette().color(QPalette::Button));
    // The sunken frame of a picture box.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(outer.topLeft(), outer.topRight());
    p.drawLine(outer.topLeft(), outer.bottomLeft());
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(outer.bottomLeft(), outer.bottomRight());
    p.drawLine(outer.topRight(), outer.bottomRight());
    p.fillRect(QRect(2, 2, m_filled, height() - 4), QColor(0, 0, 128));
}

VorlundForm::Places VorlundForm::processPlaces()
{
    return {QCoreApplication::applicationDirPath(), QDir::currentPath(), StdModul::TempFolder()};
}

VorlundForm::VorlundForm(const Places& places, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_places(places)
{
    setWindowTitle(QString::fromUtf8(Caption));
    // The places are made for the classic 8-point dialog face; the wider default sans face would cut the
    // longer captions, the metric-compatible face of the classic Arial keeps them whole.
    QFont face(QStringLiteral("Liberation Sans"));
    face.setPointSize(8);
    setFont(face);
    setFixedSize(7455 / 15, 5415 / 15);

    auto* background = new QLabel(this);
    background->setGeometry(0, 0, 2440 / 15, height());
    background->setPixmap(VorlundPictures::Background(background->size()));
    setWindowIcon(QIcon(VorlundPictures::Logo(QSize(64, 64)).copy(0, 16, 40, 32)));

    Picture3 = whiteBox(this);
    Picture3->setGeometry(twips(2440, 0, 5050, 735));
    auto* logo = new QLabel(Picture3);
    logo->setGeometry(twips(150, 135, 1920, 390));
    logo->setPixmap(VorlundPictures::Logo(logo->size()));
    Picture2 = logo;

    PictureTab1 = whiteBox(this);
    PictureTab1->setGeometry(twips(2440, 720, 5050, 3960));
    Label1 = new QLabel(QStringLiteral("Auf folgenden MemoryStick installieren:"), PictureTab1);
    Label1->setGeometry(twips(195, 0, 4575, 255));
    vuskSheet1 = new vuskSheet(PictureTab1);
    vuskSheet1->setGeometry(twips(195, 240, 4575, 1935));
    vuskSheet1->setLeftMargin(0);
    Label2 = new QLabel(QStringLiteral("In folgendes Verzeichnis auf dem MemoryStick installieren:"), PictureTab1);
    Label2->setGeometry(twips(195, 2400, 4575, 255));
    Text1 = new QLineEdit(QStringLiteral("\\sync\\"), PictureTab1);
    Text1->setGeometry(twips(195, 2640, 4575, 285));
    Label2->setBuddy(Text1);
    Check1 = new QCheckBox(QStringLiteral("Beim Einstecken des MemorySticks das Tandrel starten"), PictureTab1);
    Check1->setGeometry(twips(195, 3120, 4575, 255));
    Check1->setChecked(true);
    Check2 = new QCheckBox(QStringLiteral("Verknüpfung auf Desktop erstellen"), PictureTab1);
    Check2->setGeometry(twips(195, 3480, 4575, 255));
    Check2->setChecked(true);

    PictureTab2 = whiteBox(this);
    PictureTab2->setGeometry(twips(2440, 720, 5050, 3960));
    PictureTab2->hide();
    Label3 = new QLabel(QStringLiteral("Die Dateien werden nun kopiert."), PictureTab2);
    Label3->setGeometry(twips(240, 240, 4575, 255));
    LabelFile = new QLabel(PictureTab2);
    LabelFile->setGeometry(twips(240, 720, 4575, 255));
    PictureFile = new ProgressPicture(PictureTab2);
    PictureFile->setGeometry(twips(240, 1080, 4575, 255));

    Command1 = new vuskButton(this);
    Command1->setCaption(QStringLiteral("< Zurück"));
    Command1->setGeometry(twips(3740, 4890, 1120, 350));
    Command1->setEnabled(false);
    C_Install = new vuskButton(this);
    C_Install->setCaption(QStringLiteral("Installieren"));
    C_Install->setGeometry(twips(4860, 4890, 1120, 350));
    C_Install->setDefault(true);
    C_Cancel = new vuskButton(this);
    C_Cancel->setCaption(QStringLiteral("Abbrechen"));
    C_Cancel->setGeometry(twips(6160, 4890, 1120, 350));
    C_Cancel->setCancel(true);

    setTabOrder(vuskSheet1, Text1);
    setTabOrder(Text1, Check1);
    setTabOrder(Check1, Check2);
    setTabOrder(Check2, Command1);
    setTabOrder(Command1, C_Install);
    setTabOrder(C_Install, C_Cancel);

    connect(vuskSheet1, &vuskSheet::Click, this, &VorlundForm::Propose);
    connect(vuskSheet1, &vuskSheet::Menu, this, &VorlundForm::OnMenu);
    connect(C_Install, &vuskButton::Click, this, &VorlundForm::Install);
    connect(C_Cancel, &vuskButton::Click, this, &VorlundForm::Cancel);

    // Other programs find the window by its title; a close request acts as the close box.
    WindowTitleRegistration::attach(this);
}

void VorlundForm::Load()
{
    FileList = ReadFileList(QDir(m_places.programFolder).filePath(QStringLiteral("vorlund.ini")));
    ScanDrives();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    move(screen.center() - rect().center());
}

QStringList VorlundForm::ReadFileList(const QString& iniFile)
{
    QString text;
    if (!TextFile::read(iniFile, text))
        return {};
    QStringList names;
    for (QString line : text.split(u'\n')) {
        line.remove(u'\r');
        line = StdModul::TrimBlanks(line);
        if (!line.isEmpty())
            names << line;
    }
    return names;
}

std::optional<QString> VorlundForm::FolderOfProgramValue(const QString& onValue)
{
    if (onValue.isEmpty())
        return std::nullopt;
    QString folder;
    if (onValue.contains(QLatin1String("sync.exe"))) {
        folder = StdModul::TextBefore(onValue, QStringLiteral("sync.exe"));
    } else {
        // Our program has no extension: only a last path part "sync" is the program, so "\sync\sync" keeps
        // its folder "\sync\".
        const qsizetype cut = qMax(onValue.lastIndexOf(u'\\'), onValue.lastIndexOf(u'/'));
        folder = onValue.mid(cut + 1) == QLatin1String(ProgramName) ? onValue.left(cut + 1) : onValue;
    }
    // The value comes from the stick: a folder that climbs above the stick's root is refused.
    int depth = 0;
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    for (const QString& part : folder.split(separators, Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (--depth < 0)
                return std::nullopt;
        } else if (part != QLatin1String(".")) {
            ++depth;
        }
    }
    return folder;
}

QString VorlundForm::MemStickValue(const QString& targetFolder)
{
    return (isDrivePath(targetFolder) ? targetFolder.mid(2) : targetFolder) + QLatin1String(ProgramName);
}

bool VorlundForm::IsStagedFile(const QString& file, const QString& tempFolder)
{
    const QString folder = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    const QString temp = QFileInfo(tempFolder).canonicalFilePath();
    if (folder.isEmpty() || temp.isEmpty())
        return false;
    return folder.startsWith(withSlash(temp)) && folder.size() > withSlash(temp).size();
}

void VorlundForm::ScanDrives()
{
    vuskSheet1->Clear();
    vuskSheet1->setFlags(QStringLiteral("singleselect alwaysselect"));
    // The first column is narrower than the classic one, so the mount point beside the file system shows.
    vuskSheet1->setColumns(QStringLiteral(":1800,:*"));
    for (const DriveTable::Drive& drive : DriveTable::drives()) {
        if (drive.letter < u'C' || drive.letter > u'Z' || drive.type != DriveTable::Removable)
            continue;
        const QString root = drive.letter + QStringLiteral(":\\");
        QString label;
        QString fileSystem;
        DriveTable::volumeInformation(root, label, fileSystem);
        // The letter stands for a mount point: the row names it, so the user knows which stick it is. A
        // stick without a label or a known file system shows none.
        const QString named = label.isEmpty() ? root : root + QStringLiteral("  [") + label + u']';
        const QString where =
            fileSystem.isEmpty() ? drive.mountPoint : fileSystem + QStringLiteral("  ") + drive.mountPoint;
        vuskSheet1->AddItem(named + u'\t' + where, QStringLiteral("drive"));
    }
    if (vuskSheet1->Count() > 0) {
        vuskSheet1->setSelectedIndex(1);
        SetInstallControls(true);
    } else {
        vuskSheet1->setFlags(QStringLiteral("richtext"));
        // One column across the list: the note must not be cut at the drive column.
        vuskSheet1->setColumns(QString());
        vuskSheet1->AddItem(QStringLiteral("kein MemoryStick gefunden"), QStringLiteral("error"));
        vuskSheet1->AddItem(QString());
        vuskSheet1->AddItem(QStringLiteral("<BUTTON rescan>Neu einlesen</BUTTON>"));
        SetInstallControls(false);
    }
    vuskSheet1->Refresh();
}

void VorlundForm::SetInstallControls(bool enabled)
{
    C_Install->setEnabled(enabled);
    Text1->setEnabled(enabled);
    Check1->setEnabled(enabled);
    Check2->setEnabled(enabled);
}

void VorlundForm::Propose()
{
    const SheetRow row = vuskSheet1->Selected();
    if (!row)
        return;
    const QString drive = row->Text().left(2);
    const QString inf = StdModul::DriveMountPath(drive + QStringLiteral("\\usbagent.inf"));
    const QString on = inf.isEmpty()
                           ? QString()
                           : StdModul::ReadIniValue(inf, QStringLiteral("usbagent"), QStringLiteral("ON"), QString());
    QString folder;
    if (const std::optional<QString> proposed = FolderOfProgramValue(on)) {
        folder = *proposed;
    } else {
        QString rest = Text1->text();
        const QString before = StdModul::GetToken(rest, QStringLiteral(":"));
        folder = Text1->text().contains(u':') ? rest : before;
    }
    Text1->setText(drive + folder);
}

void VorlundForm::OnMenu(const QString& command)
{
    if (command == QLatin1String("rescan"))
        ScanDrives();
}

QString VorlundForm::SourcePath(const QString& name) const
{
    return QDir(m_places.sourceFolder).filePath(name);
}

void VorlundForm::DrawBar(double bytesDone, double bytesTotal)
{
    // Nothing to copy counts as done.
    PictureFile->Fill(bytesTotal > 0 ? bytesDone / bytesTotal : 1.0);
}

bool VorlundForm::ConsumeSource(const QString& source, const QString& copy)
{
    if (!StdModul::FileExists(source) || !IsStagedFile(source, m_places.tempFolder))
        return false;
    if (!copy.isEmpty()) {
        const QString a = QFileInfo(source).canonicalFilePath();
        const QString b = QFileInfo(copy).canonicalFilePath();
        if (b.isEmpty() || a == b || QFileInfo(copy).size() != QFileInfo(source).size())
            return false;
    }
    return QFile::remove(source);
}

// Replacing a target keeps a complete file at the target's name at every moment:
//  1. the bytes go to "<target>~" (a left-over one is removed first, so none of its bytes survive);
//  2. the "~" file is flushed to the medium and takes the source's permissions;
//  3. it is renamed over the target, then the target takes the source's modification time.
// A failure in 1 or 2 removes the "~" file and leaves the old target as it was.
VorlundForm::CopyResult VorlundForm::CopyFileWithProgress(const QString& source,
                                                          const QString& target,
                                                          const QString& shownTarget,
                                                          double& bytesDone,
                                                          double bytesTotal,
                                                          QString* why)
{
    if (target == source)
        return CopyResult::SameFile;
    const double start = bytesDone;
    const qint64 size = StdModul::SafeFileLength(source);
    const QString sourceDate = StdModul::GetFileDate(source);
    LabelFile->setText(shownTarget);

    // Up to date only when the stick holds the same bytes: a file of the same date and size may be another.
    if (sameContent(source, target)) {
        bytesDone += double(size);
        DrawBar(bytesDone, bytesTotal);
        QCoreApplication::processEvents();
        return CopyResult::UpToDate;
    }

    // A hidden name of the installer's own: a copy cut short is never taken for the file or for a program
    // waiting to replace it ("sync~"), and the next installation clears it.
    const QString temporary = TemporaryOf(target);
    QFile in(source);
    QFile out(temporary);
    // reason: what went wrong; "" for a failed write on the stick, which the errno of the call names.
    const auto fail = [&](const QString& reason) {
        const int code = errno;
        if (why)
            *why = reason.isEmpty() ? copyProblem(target, code) : reason;
        if (out.isOpen())
            out.close();
        QFile::remove(temporary);
        bytesDone = start + double(size);
        DrawBar(bytesDone, bytesTotal);
        return CopyResult::Failed;
    };
    if (!StdModul::FileExists(source))
        return fail(QStringLiteral("die Datei fehlt in ") + QFileInfo(source).absolutePath());
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("die Datei kann nicht gelesen werden"));
    StdModul::MakePath(QFileInfo(target).absolutePath());
    QFile::remove(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(QString());
    DrawBar(bytesDone, bytesTotal);

    qint64 remaining = in.size();
    while (remaining > 0) {
        QCoreApplication::processEvents();
        const qint64 block = qMin<qint64>(BlockSize, remaining);
        bytesDone += double(block);
        const QByteArray bytes = in.read(block);
        if (bytes.size() != block)
            return fail(QStringLiteral("die Datei kann nicht gelesen werden"));
        if (out.write(bytes) != block)
            return fail(QString());
        remaining -= block;
        DrawBar(bytesDone, bytesTotal);
        Q_EMIT blockCopied(bytesDone);
    }
    in.close();
    if (!out.flush() || ::fsync(out.handle()) != 0)
        return fail(QString());
    out.close();
    // A program on the stick must stay a program.
    QFile::setPermissions(temporary, QFile::permissions(source));
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        return fail(QString());
    StdModul::SetFileDate(target, sourceDate);
    return CopyResult::Copied;
}

QString VorlundForm::TemporaryOf(const QString& target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".vorlund~");
}

QStringList VorlundForm::ForeignEntries(const QString& folder, const QStringList& installed)
{
    const QDir top(folder);
    QStringList foreign;
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = top.relativeFilePath(path);
        const QFileInfo info = it.fileInfo();
        // What an installation of its own left: a copy cut short, the "~" file of an older installer.
        if (!info.isSymLink() && info.isFile() &&
            (relative.endsWith(QLatin1String(".vorlund~")) ||
             (relative.endsWith(u'~') && installed.contains(relative.chopped(1))))) {
            QFile::remove(path);
            continue;
        }
        if (installed.contains(relative) && !info.isSymLink())
            continue;
        // Qt's configuration beside the program, a link that may lead anywhere, a program or library the
        // installation does not bring: code that is not the checked file.
        const bool qtConfiguration = relative == QLatin1String("qt.conf") || relative == QLatin1String("qt6.conf");
        if (qtConfiguration || info.isSymLink() || (info.isFile() && isCode(path)))
            foreign << relative;
    }
    foreign.sort();
    return foreign;
}

// The folder on the stick that the target text names: the drive's mount point or a folder below it, on a
// drive of the list; "" (and the reason) for any other text, so a typed "E:\..\x\" never leaves the stick.
QString VorlundForm::TargetOnStick(const QString& target, QString& mountPoint) const
{
    mountPoint.clear();
    if (!isDrivePath(target))
        return {};
    const QChar letter = target.at(0).toUpper();
    bool listed = false;
    for (qint32 row = 1; row <= vuskSheet1->Count(); ++row)
        listed = listed || vuskSheet1->ListItems(row)->Text().startsWith(letter + QStringLiteral(":\\"));
    mountPoint = DriveTable::mountPoint(letter);
    if (!listed || mountPoint.isEmpty())
        return {};
    static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    if (target.mid(2).split(separators, Qt::SkipEmptyParts).contains(QStringLiteral("..")))
        return {};
    const QString local = QDir::cleanPath(localFolder(target));
    return sameOrBelow(local, QDir::cleanPath(mountPoint)) ? local : QString();
}

void VorlundForm::Install()
{
    if (m_copying || m_ending)
        return;
    const QString target = StdModul::AddSeparator(Text1->text());
    QString mountPoint;
    const QString local = TargetOnStick(target, mountPoint);
    if (local.isEmpty()) {
        Prompter::MsgBox(QStringLiteral("Das Verzeichnis liegt nicht auf einem der MemorySticks der Liste:\n\n") +
                             Text1->text(),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         Title);
        return;
    }
    // A link on the stick must not carry the installation elsewhere either: the folders that exist already
    // are judged before anything is made, and the made folder after.
    const QString realMount = QFileInfo(mountPoint).canonicalFilePath();
    QString existing = local;
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).path())
        existing = QFileInfo(existing).path();
    if (sameOrBelow(QFileInfo(existing).canonicalFilePath(), realMount))
        StdModul::MakePath(local);
    const QString real = QFileInfo(local).canonicalFilePath();
    if (!StdModul::PathExists(local) || real.isEmpty() || !sameOrBelow(real, realMount)) {
        const bool leaves = !sameOrBelow(QFileInfo(existing).canonicalFilePath(), realMount) ||
                            (!real.isEmpty() && !sameOrBelow(real, realMount));
        const QString reason =
            leaves ? QStringLiteral("das Verzeichnis führt vom MemoryStick weg") : whyNotMade(local, mountPoint);
        Prompter::MsgBox(QStringLiteral("Fehler beim Erstellen von ") + StdModul::RemoveSeparator(target) +
                             QStringLiteral("\n\n(") + local + QStringLiteral(": ") + reason + u')',
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         Title);
        return;
    }

    // Nothing is written where it cannot all go: a write-protected stick, one too small, and a folder that
    // holds code of somebody else's (the program would run beside it) are refused before the first byte.
    const QString refusal = InstallProblem(target, local);
    if (!refusal.isEmpty()) {
        Prompter::MsgBox(refusal, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, Title);
        return;
    }

    StdModul::SetReadyCursor(false);
    m_copying = true;
    PictureTab1->hide();
    PictureTab2->show();
    C_Install->setEnabled(false);
    C_Cancel->setEnabled(false);

    QList<qint64> sizes;
    double bytesTotal = 0;
    for (const QString& name : std::as_const(FileList)) {
        sizes << StdModul::SafeFileLength(SourcePath(name));
        bytesTotal += double(sizes.last());
    }
    if (Check1->isChecked())
        bytesTotal += double(StdModul::SafeFileLength(SourcePath(QLatin1String(WatcherName))));
    double bytesDone = 0;

    QStringList failed;
    QSet<QString> copied;
    // The hash of the program this installation wrote (or found byte for byte) on the stick; "" when it
    // did not: then nothing is started, linked or registered.
    QString programHash;
    qint64 programSize = -1;
    for (qsizetype i = 0; i < FileList.size(); ++i) {
        const QString& name = FileList.at(i);
        const QString source = SourcePath(name);
        if (copied.contains(name)) {
            // A name listed twice: its file is on the stick already (and its source may be consumed).
            bytesDone += double(sizes.at(i));
            DrawBar(bytesDone, bytesTotal);
            continue;
        }
        const QString copy = withSlash(local) + name;
        const bool isProgram = name == QLatin1String(ProgramName);
        const QString sourceHash = isProgram ? vusk::ProgramHash(source) : QString();
        QString why;
        const CopyResult result = CopyFileWithProgress(source, copy, target + name, bytesDone, bytesTotal, &why);
        if (result == CopyResult::SameFile)
            continue;
        if (result == CopyResult::Failed || QFileInfo(copy).size() != QFileInfo(source).size()) {
            failed << name + QStringLiteral(": ") +
                          (why.isEmpty() ? QStringLiteral("die Kopie ist nicht vollständig") : why);
            continue;
        }
        if (isProgram && !sourceHash.isEmpty() && vusk::ProgramHash(copy) == sourceHash) {
            programHash = sourceHash;
            programSize = QFileInfo(copy).size();
        }
        copied.insert(name);
        ConsumeSource(source, copy);
    }

    // The program on the stick is a portable installation by this declaration: it keeps its settings beside
    // itself on every computer. Without it the program is not started.
    if (!programHash.isEmpty()) {
        if (const QString why = WritePortableMarker(local); !why.isEmpty()) {
            failed << vuskSyncModule::PortableMarkerName() + QStringLiteral(": ") + why;
            programHash.clear();
        }
    }
    const QString program = withSlash(local) + QLatin1String(ProgramName);
    // A watcher has nothing to start where the program did not reach the stick.
    if (Check1->isChecked() && !programHash.isEmpty())
        InstallWatcher(target, programHash, programSize, bytesDone, bytesTotal, failed);
    else if (!Check1->isChecked())
        ConsumeSource(SourcePath(QLatin1String(WatcherName)), QString());
    UpdateShortcut(local, !programHash.isEmpty());
    StdModul::SetReadyCursor(true);

    // The user reads what went wrong before the program's window covers the message.
    if (!failed.isEmpty()) {
        QString text = QStringLiteral("Folgende Dateien konnten nicht auf den MemoryStick kopiert werden:\n\n") +
                       failed.join(u'\n');
        if (programHash.isEmpty())
            text += Check1->isChecked()
                        ? QStringLiteral("\n\nDas Programm auf dem MemoryStick wird darum nicht gestartet, und der "
                                         "MemoryStick-Erkenner wird nicht eingerichtet.")
                        : QStringLiteral("\n\nDas Programm auf dem MemoryStick wird darum nicht gestartet.");
        Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, Title);
    }
    if (programHash.isEmpty()) {
        EventLog::warning(Source, QStringLiteral("Vorlund: Programm nicht geschrieben, nicht gestartet: ") + program);
    } else if (!QFileInfo(program).isExecutable()) {
        EventLog::warning(Source, QStringLiteral("Vorlund: nicht ausführbar: ") + program);
    } else {
        // Started as the program it is, never through the desktop's opener.
        QString error;
        const qint64 pid = Processes::startIn({program}, local, &error);
        if (pid > 0)
            Started << pid;
        else
            EventLog::warning(Source,
                              QStringLiteral("Vorlund: kann nicht gestartet werden: ") + program +
                                  QStringLiteral(": ") + error);
    }
    m_copying = false;
    End();
}

QString VorlundForm::WritePortableMarker(const QString& local)
{
    QSaveFile out(withSlash(local) + vuskSyncModule::PortableMarkerName());
    if (!out.open(QIODevice::WriteOnly))
        return copyProblem(out.fileName(), errno);
    out.write(QByteArrayLiteral("Portable Installation: das Programm in diesem Ordner speichert alle Einstellungen "
                                "hier und keine auf dem Computer.\r\n"));
    if (!out.commit())
        return copyProblem(out.fileName(), errno);
    return {};
}

QString VorlundForm::InstallProblem(const QString& target, const QString& local) const
{
    const QString shown = StdModul::RemoveSeparator(target);
    const QStorageInfo volume(local);
    if (volume.isValid() && volume.isReadOnly())
        return QStringLiteral("Auf ") + shown +
               QStringLiteral(" kann nicht installiert werden: der MemoryStick ist schreibgeschützt.");
    const QStringList foreign = ForeignEntries(local, FileList);
    if (!foreign.isEmpty())
        return QStringLiteral("In ") + shown +
               QStringLiteral(" liegen Dateien, die nicht zu dieser Installation gehören und Programmcode sein "
                              "können:\n\n") +
               foreign.mid(0, 10).join(u'\n') + (foreign.size() > 10 ? QStringLiteral("\n...") : QString()) +
               QStringLiteral("\n\nDas Programm liefe neben ihnen. Entfernen Sie sie, oder wählen Sie ein anderes "
                              "Verzeichnis.");
    // What the copies need at most: the new files, less the old ones they replace, plus room for the largest
    // old file while its replacement is written beside it.
    qint64 needed = 0;
    qint64 largestOld = 0;
    for (const QString& name : FileList) {
        const qint64 old = StdModul::SafeFileLength(withSlash(local) + name);
        needed += StdModul::SafeFileLength(SourcePath(name)) - old;
        largestOld = qMax(largestOld, old);
    }
    needed += largestOld;
    if (volume.isValid() && volume.bytesAvailable() >= 0 && needed > volume.bytesAvailable())
        return QStringLiteral("Auf ") + shown + QStringLiteral(" ist nicht genug Platz: ") + megabytes(needed) +
               QStringLiteral(" nötig, ") + megabytes(volume.bytesAvailable()) +
               QStringLiteral(" frei. Der MemoryStick ist voll; es wurde nichts installiert.");
    return {};
}

void VorlundForm::InstallWatcher(const QString& targetFolder,
                                 const QString& programHash,
                                 qint64 programSize,
                                 double& bytesDone,
                                 double bytesTotal,
                                 QStringList& failed)
{
    const QString folder = StdModul::WindowsFolder();
    const QString watcher = folder + QLatin1String(WatcherName);
    const QString source = SourcePath(QLatin1String(WatcherName));
    StdModul::MakePath(folder);
    // A watcher that runs already would keep its old setting, and the new one would end at once beside it.
    const QString watcherTitle = QString::fromUtf8(vusk::Caption);
    if (WindowTitles::exists(watcherTitle))
        WindowTitles::close(watcherTitle);
    QString why;
    const CopyResult result = CopyFileWithProgress(source, watcher, watcher, bytesDone, bytesTotal, &why);
    if (result == CopyResult::Failed)
        failed << QLatin1String(WatcherName) + QStringLiteral(": ") + why;
    else if (result != CopyResult::SameFile)
        ConsumeSource(source, watcher);

    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QString::fromUtf8(vusk::RunKey),
                           QString::fromUtf8(vusk::RunValue),
                           vusk::RunValueOf(watcher));
    // The watcher starts only a program this installation wrote.
    if (!programHash.isEmpty()) {
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               QString::fromUtf8(vusk::SettingsKey),
                               QString::fromUtf8(vusk::SettingsValue),
                               MemStickValue(targetFolder));
        vusk::RememberProgram(programHash, programSize);
    }
    if (result == CopyResult::Failed || !QFileInfo(watcher).isExecutable())
        return;
    QString error;
    const qint64 pid = Processes::startIn({watcher}, StdModul::RemoveSeparator(folder), &error);
    if (pid > 0)
        Started << pid;
}

void VorlundForm::UpdateShortcut(const QString& targetLocal, bool programWritten)
{
    const QString desktop = StdShortcut::GetSpecialFolder(0, 0);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) {
        // Never fall back to the current folder: the shortcut would land among the user's files.
        EventLog::warning(Source, QStringLiteral("Vorlund: kein Desktop-Ordner, keine Verknüpfung angelegt"));
        return;
    }
    const QString link = desktop + QLatin1String(ShortcutName);
    if (Check2->isChecked() && !programWritten) {
        EventLog::warning(Source, QStringLiteral("Vorlund: Programm nicht geschrieben, keine Verknüpfung angelegt"));
    } else if (Check2->isChecked()) {
        StdShortcut::CreateShortcut(
            link, withSlash(targetLocal) + QLatin1String(ProgramName), targetLocal, QString(), QString(), 0, 5);
    } else {
        QFile::remove(link);
    }
}

void VorlundForm::Cancel()
{
    if (m_copying || m_ending)
        return;
    StdModul::SetReadyCursor(false);
    // The unpacked files go with the cancel: the user is told which, since they are not on any stick.
    QStringList removed;
    for (const QString& name : FileList + QStringList{QLatin1String(WatcherName)}) {
        if (ConsumeSource(SourcePath(name), QString()))
            removed << name;
    }
    StdModul::SetReadyCursor(true);
    // The folder stands on a line of its own: inside a sentence the box would break its path at a "/".
    if (!removed.isEmpty())
        Prompter::MsgBox(QStringLiteral("Die Installation wurde abgebrochen. Aus dem entpackten Ordner\n\n") +
                             m_places.programFolder + QStringLiteral("\n\ngelöscht:\n\n") + removed.join(u'\n'),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Information,
                         Title);
    End();
}

void VorlundForm::End()
{
    m_ending = true;
    close();
    Q_EMIT ended();
}

void VorlundForm::closeEvent(QCloseEvent* event)
{
    // Closing in the middle of the copy would leave half a stick; the copy finishes and then ends itself.
    if (m_copying) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    if (!m_ending) {
        m_ending = true;
        Q_EMIT ended();
    }
}
