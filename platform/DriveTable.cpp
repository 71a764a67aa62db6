/*
 * Turns the kernel's mount table, or a file that replaces it, into lettered drives, and answers
 * questions about letters, paths and volumes from that list. Lookups call drives() anew each time,
 * so they see a stick as soon as it is mounted. The raw mounts come from mountTable(),
 * typeOfMount() drops those that are no drive, and readMountTable() gives letters to the rest. The
 * one state kept between calls is the letter map in assignedLetters(), which each reading of the
 * mount table replaces.
 */
#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

namespace DriveTable {

namespace {

// The added slash keeps "/media/ab" out of "/media/a". For the folder "/" it would look for "//",
// so callers that can meet the root test for it themselves.
bool below(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// A file that cannot be opened gives no drives at all; the mount table is not used in its place.
// Lines with fewer than three tab-separated fields, or without a letter at the start, are skipped.
QList<Drive> readOverride(const QString& file)
{
    QList<Drive> result;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        line.remove(QLatin1Char('\r'));
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3 || fields[0].isEmpty() || !fields[0][0].isLetter())
            continue;
        Drive d;
        d.letter = fields[0][0].toUpper();
        // Text that is no number becomes 0, which is Unknown.
        d.type = fields[1].toInt();
        d.mountPoint = fields[2];
        // Label and file system may be missing from the line; value() then gives an empty string
        // where an index would be out of range.
        d.label = fields.value(3);
        d.fileSystem = fields.value(4);
        result.append(d);
    }
    std::sort(result.begin(), result.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return result;
}

// Letters given to mount points in this process, so that a mount keeps its letter while it stays.
QHash<QString, QChar>& assignedLetters()
{
    static QHash<QString, QChar> letters;
    return letters;
}

// Works in three steps: pick the visible mounts that are drives, let known mounts keep their
// letters, then give free letters to new ones.
QList<Drive> readMountTable()
{
    const QList<Mount> mounts = mountTable();

    // The last mount on a mount point hides the earlier ones.
    QHash<QString, qsizetype> lastOf;
    // A later insert overwrites an earlier one, so each mount point ends up with the index of its
    // last mount.
    for (qsizetype i = 0; i < mounts.size(); ++i)
        lastOf.insert(mounts[i].mountPoint, i);

    QList<Drive> found;
    for (qsizetype i = 0; i < mounts.size(); ++i) {
        const Mount& m = mounts[i];
        if (lastOf.value(m.mountPoint) != i)
            continue;
        const int type = m.mountPoint == QLatin1String("/") ? int(Fixed) : typeOfMount(m, IsRemovableDevice(m.device));
        // A bind mount can also sit on a single file; only folders can serve as a drive's root.
        if (type == NoRootDir || !QFileInfo(m.mountPoint).isDir())
            continue;
        Drive d;
        d.mountPoint = m.mountPoint;
        d.type = type;
        d.fileSystem = m.fileSystem;
        found.append(d);
    }

    QHash<QString, QChar>& letters = assignedLetters();
    QHash<QString, QChar> kept;
    QList<QChar> used;
    // Kept letters must all be reserved before new ones are given out, or a new mount listed
    // earlier could take the letter of one that stays. With D gone and E still mounted, a new
    // stick gets D and E does not move.
    for (const Drive& d : std::as_const(found)) {
        const QChar letter = d.mountPoint == QLatin1String("/") ? QLatin1Char('C') : letters.value(d.mountPoint);
        if (!letter.isNull() && !used.contains(letter)) {
            kept.insert(d.mountPoint, letter);
            used.append(letter);
        }
    }
    for (const Drive& d : std::as_const(found)) {
        if (kept.contains(d.mountPoint))
            continue;
        // C is left out because it belongs to the root. That leaves 23 letters, D to Z, and a
        // mount that finds none free gets no entry in the map.
        for (char c = 'D'; c <= 'Z'; ++c) {
            if (!used.contains(QLatin1Char(c))) {
                kept.insert(d.mountPoint, QLatin1Char(c));
                used.append(QLatin1Char(c));
                break;
            }
        }
    }
    // Mounts that have gone drop out of the map here, which frees their letters; one that comes
    // back later may get another letter.
    letters = kept;

    QList<Drive> result;
    for (Drive d : std::as_const(found)) {
        if (!kept.contains(d.mountPoint))
            continue; // more mounts than letters
        d.letter = kept.value(d.mountPoint);
        result.append(d);
    }
    std::sort(result.begin(), result.end(), [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return result;
}

// Accepts "e", "E:" and "E:\" and gives the upper-case letter. Anything longer, such as "E:\dir",
// and any Linux path gives a null QChar, which callers take to mean that no drive is named.
QChar letterOf(const QString& root)
{
    if (root.isEmpty() || !root[0].isLetter() || root[0].unicode() > 127)
        return {};
    if (root.size() == 1 ||
        (root[1] == QLatin1Char(':') && (root.size() == 2 || (root.size() == 3 && root[2] == QLatin1Char('\\')))))
        return root[0].toUpper();
    return {};
}

} // namespace

QString unescapeMountField(const QByteArray& field)
{
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            // For "\040" this is 0*64 + 4*8 + 0 = 32, a blank. Zero and values above 255, such as
            // "\400" = 256, are no byte of a name, so their text stays as written.
            const int code = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (code > 0 && code < 256) {
                out.append(char(code));
                // The loop's own step passes the fourth character of the escape.
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

QList<Mount> parseMountInfo(const QByteArray& text)
{
    QList<Mount> result;
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - fstype source super-options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // Six fixed fields come before the optional ones, so the dash is at index 6 or later; the
        // test also catches -1, when there is none. In "36 35 98:0 / /mnt rw - ext4 /dev/sda1 rw"
        // the dash is at 6, the file system at 7 and the source at 8. The empty piece after the
        // last line break fails here too.
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size())
            continue;
        Mount m;
        m.device = QString::fromLatin1(fields[2]);
        m.root = unescapeMountField(fields[3]);
        m.mountPoint = unescapeMountField(fields[4]);
        m.fileSystem = QString::fromLatin1(fields[dash + 1]);
        m.source = unescapeMountField(fields[dash + 2]);
        result.append(m);
    }
    return result;
}

QList<Mount> mountTable()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return parseMountInfo(f.readAll());
}

// The result points into the caller's table, so it is valid only while that list lives unchanged.
const Mount* mountHolding(const QList<Mount>& table, const QString& path)
{
    const Mount* holder = nullptr;
    for (const Mount& m : table) {
        const bool holds =
            m.mountPoint == QLatin1String("/") ? path.startsWith(QLatin1Char('/')) : below(path, m.mountPoint);
        // Two mount points of equal length that both hold the path are the same one, so >= lets
        // the later mount win.
        if (holds && (!holder || m.mountPoint.size() >= holder->mountPoint.size()))
            holder = &m;
    }
    return holder;
}

bool IsRemovableDevice(const QString& device)
{
    if (device.isEmpty())
        return false;
    const QString base = QStringLiteral("/sys/dev/block/") + device;
    // A loop device shows a file (a disk image) as a disk: whatever it holds, it is no stick.
    if (QFileInfo(base).canonicalFilePath().section(QLatin1Char('/'), -1).startsWith(QLatin1String("loop")))
        return false;
    // A partition's flag is its disk's.
    const QStringList candidates = {base + QStringLiteral("/removable"), base + QStringLiteral("/../removable")};
    for (const QString& candidate : candidates) {
        QFile f(candidate);
        if (f.open(QIODevice::ReadOnly))
            return f.readAll().trimmed() == "1";
    }
    return false;
}

// The order of the tests matters: system folders are ruled out by path first, whatever is mounted
// there. Network and optical file systems come next, since a source such as "server:/share" would
// fail the "/dev/" test below.
int typeOfMount(const Mount& mount, bool removableDevice)
{
    const QString& mp = mount.mountPoint;
    if (mp == QLatin1String("/"))
        return Fixed;
    for (const char* system : {"/proc", "/sys", "/dev", "/boot", "/snap", "/etc", "/usr", "/var/lib"}) {
        if (below(mp, QLatin1String(system)))
            return NoRootDir;
    }
    // Desktops mount sticks below /run/media, so that branch stays open while the rest of /run is
    // left out.
    if (below(mp, QStringLiteral("/run")) && !below(mp, QStringLiteral("/run/media")))
        return NoRootDir;

    const QString fs = mount.fileSystem;
    static const QStringList remote = {QStringLiteral("nfs"),
                                       QStringLiteral("nfs4"),
                                       QStringLiteral("cifs"),
                                       QStringLiteral("smb3"),
                                       QStringLiteral("smbfs"),
                                       QStringLiteral("fuse.sshfs"),
                                       QStringLiteral("sshfs"),
                                       QStringLiteral("davfs"),
                                       QStringLiteral("fuse.davfs"),
                                       QStringLiteral("fuse.rclone"),
                                       QStringLiteral("afs"),
                                       QStringLiteral("ceph"),
                                       QStringLiteral("glusterfs"),
                                       QStringLiteral("9p")};
    if (remote.contains(fs))
        return Remote;
    // The file system alone decides here, so a mounted disc image counts as an optical drive too.
    if (fs == QLatin1String("iso9660") || fs == QLatin1String("udf"))
        return CdRom;
    if (!mount.source.startsWith(QLatin1String("/dev/")))
        return NoRootDir; // tmpfs, overlay, cgroup and the other pseudo file systems
    // Removable is what the kernel says of the device, wherever it is mounted: below /media lie disk
    // images and fixed disks too.
    return removableDevice ? Removable : Fixed;
}

QList<Drive> drives()
{
    const QString overrideFile = qEnvironmentVariable("VUSK_DRIVE_TABLE");
    if (!overrideFile.isEmpty())
        return readOverride(overrideFile);
    return readMountTable();
}

int driveType(const QString& root)
{
    const QChar letter = letterOf(root);
    if (letter.isNull())
        return NoRootDir;
    for (const Drive& d : drives()) {
        if (d.letter == letter)
            return d.type;
    }
    return NoRootDir;
}

Drive driveHolding(const QString& given)
{
    // "/media/stick/../x" lies on no stick.
    const QString path = QDir::cleanPath(given);
    Drive holder;
    // Starting below any length lets the first match in; after that only a longer mount point
    // replaces it. For "/media/stick/a" the root matches with length 1 and "/media/stick" wins
    // with 12.
    qsizetype longest = -1;
    for (const Drive& d : drives()) {
        const QString written = QDir::cleanPath(d.mountPoint);
        for (const QString& point : {written, QFileInfo(written).canonicalFilePath()}) {
            const bool holds = point == QLatin1String("/") ? path.startsWith(QLatin1Char('/')) : below(path, point);
            // canonicalFilePath() is empty for a mount point that does not exist, and below()
            // would find every absolute path under an empty folder, hence the test for empty.
            if (!point.isEmpty() && holds && point.size() > longest) {
                longest = point.size();
                holder = d;
            }
        }
    }
    return holder;
}

bool isOnRemovableDrive(const QString& path)
{
    if (path.isEmpty())
        return false;
    // The longest existing part of the path with its links resolved: a link into a stick is on the stick.
    QString part = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString where = QFileInfo(part).canonicalFilePath();
    // A file still to be created has no canonical path, so the search climbs: "/media/stick/new/a"
    // is judged by "/media/stick" when "new" does not exist. It stops at "/" at the latest.
    while (where.isEmpty() && part.size() > 1) {
        part = QFileInfo(part).absolutePath();
        where = QFileInfo(part).canonicalFilePath();
    }
    return driveHolding(where).type == Removable;
}

QString mountPoint(QChar letter)
{
    letter = letter.toUpper();
    for (const Drive& d : drives()) {
        if (d.letter == letter)
            return d.mountPoint;
    }
    return {};
}

// Both results are cleared first, so every failure leaves them empty. A root that is not in letter
// form is passed on as a path, while a letter without a drive fails before any volume is asked.
bool volumeInformation(const QString& root, QString& label, QString& fileSystem)
{
    label.clear();
    fileSystem.clear();
    QString path = root;
    const QChar letter = letterOf(root);
    if (!letter.isNull()) {
        path.clear();
        for (const Drive& d : drives()) {
            if (d.letter != letter)
                continue;
            if (qEnvironmentVariableIsSet("VUSK_DRIVE_TABLE")) {
                label = d.label;
                fileSystem = d.fileSystem;
                return true;
            }
            path = d.mountPoint;
        }
        if (path.isEmpty())
            return false;
    }
    const QStorageInfo info(path);
    if (!info.isValid() || !info.isReady())
        return false;
    label = info.name();
    fileSystem = QString::fromUtf8(info.fileSystemType());
    return true;
}

} // namespace DriveTable
