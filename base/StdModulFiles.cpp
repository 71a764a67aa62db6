/*
 * Takes paths apart and joins them as text, and creates, lists, moves and deletes the files behind
 * them. Paths come in several spellings: Linux paths with "/", drive and share paths with "\", and
 * URLs, so the text functions accept both separators. The disk functions build on FileSystem, Qt
 * and direct system calls, and report failure by an empty, false, 0 or -1 result or not at all.
 * FirstFile, FirstEntry and NextEntry share one listing for the whole process, so one walk must
 * end before the next begins; ListFolder keeps its own data and can be nested.
 */
#include "base/StdModulFiles.h"

#include "base/StdModulDates.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "platform/DriveTable.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace StdModul {

namespace {

const QLatin1String kUrlMark("://");

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

qsizetype lastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
}

// A "/" anywhere wins over "\", and a path with neither gets "/": "C:\a" is continued with "\",
// "a" and "C:" with "/".
QChar joinSeparator(const QString& path)
{
    if (path.contains(QLatin1Char('/')) || HoldsUrlMark(path))
        return QLatin1Char('/');
    return path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

// Looks at the second character only, so "1:" passes too; DriveMountPath checks for a letter
// itself.
bool hasDrive(const QString& path)
{
    return path.size() >= 2 && path[1] == QLatin1Char(':');
}

bool isDriveRoot(const QString& path)
{
    return path.size() == 3 && path[1] == QLatin1Char(':') && path[2] == QLatin1Char('\\');
}

// Position of the first "\..\" (either separator on either side); -1 when none.
qsizetype findUpLevel(const QString& r)
{
    for (qsizetype i = 0; i + 3 < r.size(); ++i) {
        if (isSeparator(r[i]) && r[i + 1] == QLatin1Char('.') && r[i + 2] == QLatin1Char('.') && isSeparator(r[i + 3]))
            return i;
    }
    return -1;
}

// Wildcard match ignoring case: "*" any text, "?" one character; a pattern ending ".*" also takes names
// without an extension, as the Windows listing does.
bool matchesPattern(const QString& name, const QString& pattern)
{
    if (pattern.isEmpty() || pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    const QString n = name.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // Matches greedily and remembers the last "*". On a mismatch that star takes one more
    // character and matching resumes behind it: for "abab" and "*ab" the first "ab" leaves text
    // over, so the star grows until it covers "ab" and the rest fits.
    auto glob = [](const QString& s, const QString& g) {
        qsizetype si = 0, gi = 0, star = -1, mark = 0;
        while (si < s.size()) {
            if (gi < g.size() && (g[gi] == QLatin1Char('?') || g[gi] == s[si])) {
                ++si;
                ++gi;
            } else if (gi < g.size() && g[gi] == QLatin1Char('*')) {
                star = gi++;
                mark = si;
            } else if (star >= 0) {
                gi = star + 1;
                si = ++mark;
            } else {
                return false;
            }
        }
        while (gi < g.size() && g[gi] == QLatin1Char('*'))
            ++gi;
        return gi == g.size();
    };
    if (glob(n, p))
        return true;
    // "readme" fails "read*.*" for want of a dot, then matches the shortened pattern "read*".
    return p.endsWith(QLatin1String(".*")) && !n.contains(QLatin1Char('.')) && glob(n, p.chopped(2));
}

bool caseInsensitiveLess(const QString& a, const QString& b)
{
    // ASCII names (most of them) compare as their lower-case forms, as the case-insensitive compare does.
    if (QtPrivate::isAscii(QStringView(a)) && QtPrivate::isAscii(QStringView(b))) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
        const qsizetype n = qMin(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t x = lower(a[i].unicode());
            const char16_t y = lower(b[i].unicode());
            if (x != y)
                return x < y;
        }
        if (a.size() != b.size())
            return a.size() < b.size();
        // Names that differ only in case still need a fixed order, so the exact comparison
        // decides: "Readme" sorts before "readme".
        return a < b;
    }
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// A snapshot of names and the position of the next one to hand out. Because the names are read in
// advance, files may be deleted during the walk without upsetting it.
struct Listing
{
    QStringList names;
    qsizetype next = 0;
};

Listing& processListing()
{
    static Listing listing;
    return listing;
}

QString startListing(const QString& folder, bool withFolders)
{
    Listing& listing = processListing();
    // Emptied before the folder is read, so after a failure NextEntry returns "" instead of names
    // from the previous walk.
    listing.names.clear();
    listing.next = 0;
    QList<FileSystem::Entry> entries;
    if (folder.isEmpty() || !FileSystem::listFolder(folder, entries))
        return {};
    for (const FileSystem::Entry& e : std::as_const(entries)) {
        if (withFolders || !e.folder)
            listing.names.append(e.name);
    }
    std::sort(listing.names.begin(), listing.names.end(), caseInsensitiveLess);
    // Prepended after sorting so that "." and ".." come first whatever the other names are; the
    // root folder gets neither.
    if (withFolders && QDir::cleanPath(folder) != QLatin1String("/")) {
        listing.names.prepend(QStringLiteral(".."));
        listing.names.prepend(QStringLiteral("."));
    }
    return NextEntry();
}

// Returns false for a missing path as well as for a folder or a failed removal; callers that care,
// such as DeleteFile, look again.
bool deleteOne(const QString& path)
{
    // A link (also a dangling one) goes itself, a folder never.
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    // The bits are the file's own: a link's target keeps its own (and a link swapped in meanwhile is not followed).
    if (!S_ISLNK(st.st_mode))
        FileSystem::setAttributesAt(AT_FDCWD, path, 0);
    return QFile::remove(path);
}

// An empty folder stays empty, since adding "/" would turn a relative name into one at the root.
QString withSeparator(const QString& folder)
{
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Not fully reversible: a backslash inside a Linux file name becomes a separator when LocalPath
// converts the stored form back.
QString StoredPath(const QString& localPath)
{
    QString stored = localPath;
    return stored.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString LocalPath(const QString& storedPath)
{
    QString local = storedPath;
    return local.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Joins a relative stored path to folder, or returns "" when its text could lead elsewhere: a
// leading separator, a drive, a URL or a ".." segment. It judges the text alone and does not look
// at the disk.
QString LocalPathBelow(const QString& folder, const QString& storedPath)
{
    if (storedPath.isEmpty() || isSeparator(storedPath[0]) || hasDrive(storedPath) || HoldsUrlMark(storedPath))
        return {};
    const QString local = LocalPath(storedPath);
    // System calls end a name at a NUL character, so the path used would be shorter than the one
    // checked here.
    if (local.contains(QChar(0)))
        return {};
    // Runs on the converted text so that "..\x" and "../x" are both caught. Whole segments are
    // compared: "..a" is accepted, while "a/../b" is refused even though it would stay inside.
    for (const QStringView segment : QStringView(local).tokenize(u'/')) {
        if (segment == QLatin1String(".."))
            return {};
    }
    if (folder.isEmpty())
        return local;
    return withSeparator(folder) + local;
}

bool IsSingleName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            c == QChar(0))
            return false;
    }
    return true;
}

bool HoldsUrlMark(const QString& text)
{
    // Asked for every path of a run: the colon is searched first, which paths seldom hold.
    for (qsizetype colon = text.indexOf(u':'); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        if (QStringView(text).sliced(colon + 1).startsWith(QLatin1String("//")))
            return true;
    }
    return false;
}

QString AddSeparator(const QString& path)
{
    // An empty path stays empty; a separator added to it would name the root.
    const QString p = StdModul::TrimBlanks(path);
    if (p.isEmpty())
        return p;
    if (HoldsUrlMark(p))
        return p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
    if (isSeparator(p.back()))
        return p;
    return p + joinSeparator(p);
}

QString RemoveSeparator(const QString& path)
{
    // A bare "C:" gains a backslash, the form isDriveRoot recognises. Otherwise at most one
    // separator is removed, so "a//" becomes "a/".
    if (path.size() == 2 && path[1] == QLatin1Char(':'))
        return path + QLatin1Char('\\');
    if (path == QLatin1String("/") || isDriveRoot(path))
        return path;
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path.chopped(1);
    return path;
}

// A single leading "\" does not count as absolute, because it still needs a drive; CombinePath
// takes that from the base.
bool IsAbsolutePath(const QString& path)
{
    return hasDrive(path) || path.startsWith(QLatin1String("\\\\")) || path.contains(kUrlMark) ||
           path.startsWith(QLatin1Char('/'));
}

QString CombinePath(const QString& base, const QString& path)
{
    // An absolute path replaces the base and is returned without resolving any ".." in it.
    if (IsAbsolutePath(path))
        return StdModul::TrimBlanks(path);
    // URLs are joined as they stand, so the base must already end with its separator.
    if (base.contains(kUrlMark))
        return base + path;

    const QString b = StdModul::TrimBlanks(base);
    const QString p = StdModul::TrimBlanks(path);
    QString r;
    // A path starting with "\" is relative to the drive: "C:\a" and "\b" give "C:\b".
    if (!p.startsWith(QLatin1Char('\\')))
        r = AddSeparator(b) + p;
    else if (hasDrive(b))
        r = b.left(2) + p;
    else
        r = p;

    while (r.startsWith(QLatin1String(".\\")) || r.startsWith(QLatin1String("./")))
        r.remove(0, 2);
    // Reduces "a/./b" to "a/b" by removing the dot and the separator after it. The search restarts
    // each time because the removal can bring another "/./" together.
    for (;;) {
        qsizetype at = -1;
        for (qsizetype i = 0; i + 2 < r.size(); ++i) {
            if (isSeparator(r[i]) && r[i + 1] == QLatin1Char('.') && isSeparator(r[i + 2])) {
                at = i;
                break;
            }
        }
        if (at < 0)
            break;
        r.remove(at + 1, 2);
    }
    if (r.startsWith(QLatin1String("..")))
        return r;

    // Resolves up-levels from the left: "/a/b/../c" splits into "/a/b" and "c" and becomes "/a/c".
    // Every round shortens r, so the loop ends. "a/../../b" becomes "../b" and stops there, as no
    // folder is left to drop. A final ".." without a separator behind it stays.
    while (!r.startsWith(QLatin1String(".."))) {
        const qsizetype at = findUpLevel(r);
        if (at < 0)
            break;
        const QString before = r.left(at);
        const QString after = r.mid(at + 4);
        if (at == 0) {
            // "/../x": above the root of a Linux path stays at the root
            r = r.left(1) + after;
            continue;
        }
        // For "C:\..\x" the part before is "C:", for "\\srv\share\..\x" it is "\\srv\share".
        // ParentPath would cut into either of them.
        const bool atRoot = (hasDrive(before) && before.size() == 2) ||
                            (before.startsWith(QLatin1String("\\\\")) && PathRoot(before) == before);
        if (atRoot) {
            // ".." above a drive or share root stays at that root instead of dropping it
            r = before + r[at] + after;
            continue;
        }
        r = ParentPath(before) + after;
    }
    return r;
}

// A drive root ends with a backslash, a share root does not: "\\srv\share\dir" gives
// "\\srv\share". A relative path has no root and gives "".
QString PathRoot(const QString& path)
{
    if (hasDrive(path))
        return path.left(2) + QLatin1Char('\\');
    if (path.startsWith(QLatin1String("\\\\"))) {
        const qsizetype server = path.indexOf(QLatin1Char('\\'), 2);
        if (server < 0)
            return path;
        const qsizetype share = path.indexOf(QLatin1Char('\\'), server + 1);
        return share < 0 ? path : path.left(share);
    }
    if (path.startsWith(QLatin1Char('/')))
        return QStringLiteral("/");
    return {};
}

// Keeps the final separator, so a name can be appended directly. A path that already ends with one
// is its own parent; strip it with RemoveSeparator before climbing.
QString ParentPath(const QString& path)
{
    const qsizetype at = lastSeparator(path);
    if (at < 0)
        return {};
    return StdModul::TrimBlanks(path.left(at + 1));
}

QString FileName(const QString& path)
{
    return StdModul::TrimBlanks(path.mid(lastSeparator(path) + 1));
}

QString FileExtension(const QString& path)
{
    const QString name = FileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString BaseName(const QString& path)
{
    const QString name = FileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name;
    // A name whose only dot is the first character loses the dot: ".profile" gives "profile",
    // which is also what FileExtension returns.
    if (dot == 0)
        return name.mid(1);
    return name.left(dot);
}

// Puts the number before the extension: "a/x.txt" becomes "a/x_1.txt", then "a/x_2.txt". The name
// is not reserved, and a folder of that name does not count as taken.
QString UniqueFileName(const QString& name)
{
    if (!FileExists(name))
        return name;
    // The extension is taken from the file name only, so a dot in a folder name never moves the candidate
    // into another folder.
    const qsizetype sep = lastSeparator(name);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > sep;
    const QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (qint64 n = 1;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + extension;
        if (!FileExists(candidate))
            return candidate;
    }
}

// Appends the number at the very end, as a folder has no extension. The path should come without a
// final separator: an existing "a/" would yield "a/_1", a folder inside it.
QString UniquePathName(const QString& path)
{
    if (!PathExists(path))
        return path;
    for (qint64 n = 1;; ++n) {
        const QString candidate = path + QLatin1Char('_') + QString::number(n);
        if (!PathExists(candidate))
            return candidate;
    }
}

// Translates a drive path to the place where the drive is mounted: with D at "/mnt/d", "D:\x\y"
// gives "/mnt/d/x/y". Paths without a drive letter pass unchanged, and an unmapped drive gives "".
QString DriveMountPath(const QString& path)
{
    if (!hasDrive(path) || !path[0].isLetter())
        return path;
    const QString mountPoint = DriveTable::mountPoint(path[0]);
    if (mountPoint.isEmpty())
        return {};
    const QStringList parts = LocalPath(path.mid(2)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return mountPoint;
    return withSeparator(mountPoint) + parts.join(QLatin1Char('/'));
}

// True for folders only. A drive root is no Linux path, so the drive table answers for it.
bool PathExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (isDriveRoot(path))
        return DriveTable::driveType(path) != DriveTable::NoRootDir;
    return QFileInfo(path).isDir();
}

bool RootExists(const QString& path)
{
    const QString root = PathRoot(path);
    // The root of the file system is always there: a run asks for every file, and need not look each time.
    if (root == QLatin1String("/"))
        return true;
    return !root.isEmpty() && PathExists(root);
}

bool FileExists(const QString& path)
{
    const FileSystem::Status st = FileSystem::status(path);
    return st.exists && !st.folder;
}

// 0 stands for an empty file as well as for a missing one or a folder.
qint64 SafeFileLength(const QString& path)
{
    const FileSystem::Status st = FileSystem::status(path);
    return st.exists && !st.folder ? st.size : 0;
}

int GetAttributes(const QString& path)
{
    // Refuses the "." and ".." entries that a FirstEntry walk delivers once they are joined to
    // their folder.
    for (const char* tail : {"\\.", "/.", "\\..", "/.."}) {
        if (path.endsWith(QLatin1String(tail)))
            return -1;
    }
    return FileSystem::attributes(path);
}

void SetAttributes(const QString& path, int attributes)
{
    FileSystem::setAttributes(path, attributes);
}

bool HasWildcards(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

bool DeleteFile(const QString& path)
{
    if (path.isEmpty())
        return true;
    if (deleteOne(path))
        return true;
    struct stat st
    {
    };
    // Success means that nothing is left under this name, so a missing file counts. An lstat
    // failure for another reason proves nothing and gives false.
    return ::lstat(QFile::encodeName(path).constData(), &st) != 0 && errno == ENOENT;
}

void DeleteMatchingFiles(const QString& path)
{
    if (path.isEmpty())
        return;
    if (deleteOne(path))
        return;
    const QString name = FileName(path);
    // A name that exists literally but could not be deleted must not be widened into a pattern
    // that hits other files.
    if (!HasWildcards(name) || QFileInfo::exists(path))
        return;
    const QString folder = ParentPath(path);
    QStringList files;
    ListFolder(folder.isEmpty() ? QStringLiteral(".") : folder, &files, nullptr, name);
    // Uses the original folder text, empty for the current directory, which ParentPath leaves
    // ending in a separator.
    for (const QString& file : std::as_const(files))
        deleteOne(folder + file);
}

void MoveFile(const QString& target, const QString& source)
{
    // Identical names must stop here, because deleting the target would delete the source. Names
    // differing only in case are treated the same way, so MoveFile cannot change just the case of
    // a name.
    if (QString::compare(target, source, Qt::CaseInsensitive) == 0 || !FileExists(source))
        return;
    // Only this exact name: a Linux name may hold "*" and must not widen into a pattern here.
    deleteOne(target);
    MakePath(ParentPath(target));
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // A renamed file keeps its bits and date.
    if (std::rename(from.constData(), to.constData()) == 0)
        return;
    // Read before the source is deleted below. This path is reached when rename fails, for
    // instance between two file systems.
    const int attributes = GetAttributes(source);
    const QString date = GetFileDate(source);
    // QFile::copy does not overwrite, so a target that could not be deleted ends the move here
    // with the source kept.
    if (!QFile::copy(source, target))
        return;
    deleteOne(source);
    // The copy is given them through a descriptor of its own: a link put in its place meanwhile is not followed.
    const int copy = ::open(to.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st
    {
    };
    if (copy >= 0 && ::fstat(copy, &st) == 0 && !S_ISLNK(st.st_mode)) {
        // A descriptor opened with O_PATH cannot be used with fchmod, so the changes go through a
        // path that names the open file.
        const QString opened = FileSystem::openFilePath(copy);
        if (attributes >= 0)
            FileSystem::setAttributes(opened, attributes);
        SetFileDate(opened, date);
    }
    if (copy >= 0)
        ::close(copy);
}

void MakePath(const QString& path)
{
    if (path.isEmpty())
        return;
    // A transfer makes the folder of every file it writes, which is nearly always there already: one mkdir
    // tells so (a file in the way makes the write after it fail, as before).
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0 || errno == EEXIST)
        return;
    // Reached when the single mkdir failed, typically because parent folders are missing; mkpath
    // creates those as well.
    QDir().mkpath(path);
}

unsigned RightsLackedBy(const QString& model)
{
    struct stat st;
    if (model.isEmpty() || ::stat(QFile::encodeName(model).constData(), &st) != 0)
        return 0;
    // Yields the group and other bits that the model does not grant: mode 0750 gives 027. The
    // owner's bits are left out, and an unreadable model gives 0, meaning no restriction.
    return ~st.st_mode & 077;
}

void MakePathLike(const QString& path, const QString& model)
{
    // Nearly always the folder is there already: one look, and nothing to make.
    struct stat st;
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    const mode_t missing = RightsLackedBy(model);
    if (path.isEmpty() || missing == 0) {
        MakePath(path);
        return;
    }
    // The folders not there yet, outermost first.
    QStringList created;
    // Climbs from the wanted folder to the first existing one. Prepending leaves the outermost
    // first, the order in which mkdir needs them.
    for (QString folder = QDir::cleanPath(path); folder.size() > 1 && !QFileInfo::exists(folder);
         folder = QFileInfo(folder).absolutePath())
        created.prepend(folder);
    for (const QString& folder : std::as_const(created)) {
        const QByteArray name = QFile::encodeName(folder);
        // With 027 missing the folder is created as 0750, less whatever the umask removes. EEXIST
        // is accepted because another process may have made the folder since the check.
        if (::mkdir(name.constData(), 0777 & ~missing) != 0 && errno != EEXIST)
            return;
    }
}

void RemoveEmptyFolders(const QString& folder)
{
    QString path = RemoveSeparator(folder);
    for (;;) {
        if (path.isEmpty() || path == QLatin1String("/") || isDriveRoot(path))
            return;
        if (!path.startsWith(QLatin1Char('/')) && path.size() < 4)
            return;
        // The result is not checked: rmdir refuses a folder that still has contents, and its
        // parents then refuse as well because they hold it.
        QDir().rmdir(path);
        const QString parent = ParentPath(path);
        if (parent.isEmpty())
            return;
        const QString next = RemoveSeparator(parent);
        if (next == path)
            return;
        path = next;
    }
}

void RemoveEmptyFolders(const QString& folder, const QString& top)
{
    const QString limit = QDir::cleanPath(LocalPath(top));
    if (limit.isEmpty() || limit == QLatin1String("."))
        return;
    // The separator keeps "/a/bc" from passing as a folder below "/a/b".
    const QString below = limit.endsWith(QLatin1Char('/')) ? limit : limit + QLatin1Char('/');
    QString path = QDir::cleanPath(LocalPath(folder));
    // Removes upwards but leaves top itself: "/t/a/b" with top "/t" removes "/t/a/b" and "/t/a".
    // The first folder that cannot be removed, a missing one included, ends the climb.
    while (path.startsWith(below) && path.size() > below.size()) {
        if (!QDir().rmdir(path))
            return;
        path = QFileInfo(path).path();
    }
}

// The current directory belongs to the whole process, so this changes what relative paths mean
// everywhere in it.
bool ChangeDirectory(const QString& path)
{
    return !path.isEmpty() && QDir::setCurrent(path);
}

QString FirstFile(const QString& folder)
{
    return startListing(folder, false);
}

QString FirstEntry(const QString& folder)
{
    return startListing(folder, true);
}

// Returns "" at the end of the walk and on every further call until a new one is started.
QString NextEntry()
{
    Listing& listing = processListing();
    if (listing.next >= listing.names.size())
        return {};
    return listing.names.at(listing.next++);
}

void ListFolder(
    const QString& folder, QStringList* files, QStringList* folders, const QString& pattern, bool readableOnly)
{
    // Cleared first, so a folder that cannot be read looks like an empty one to the caller.
    if (files)
        files->clear();
    if (folders)
        folders->clear();
    QList<FileSystem::Entry> entries;
    if (folder.isEmpty() || !FileSystem::listFolder(folder, entries))
        return;
    std::sort(entries.begin(), entries.end(), [](const FileSystem::Entry& a, const FileSystem::Entry& b) {
        return caseInsensitiveLess(a.name, b.name);
    });
    for (const FileSystem::Entry& e : std::as_const(entries)) {
        // The pattern filters folders as well as files, whereas readableOnly applies to files
        // alone.
        if (!matchesPattern(e.name, pattern))
            continue;
        if (e.folder) {
            if (folders)
                folders->append(e.name);
        } else if (files && (e.readable || !readableOnly)) {
            files->append(e.name);
        }
    }
}

QString TempFileName()
{
    QString folder = qEnvironmentVariable("TMP");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("TEMP");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    folder = withSeparator(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = folder + QStringLiteral("cae") + RandomHex(4).toUpper() + QStringLiteral(".tmp");
        QFile file(name);
        // NewOnly creates the file or fails if the name is taken, so the returned name is already
        // reserved by an empty file, which the caller has to delete.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return QFileInfo(name).absoluteFilePath();
        // Without the folder no other name would work either, so the remaining attempts are
        // skipped.
        if (!QFileInfo(folder).isDir())
            return {};
    }
    return {};
}

QString TempFolder()
{
    // Worked out at the first call and kept for the process; later changes to TMP or TEMP affect
    // TempFileName but not this function.
    static const QString folder = [] {
        for (const char* name : {"TMP", "TEMP"}) {
            const QString value = qEnvironmentVariable(name);
            if (!value.isEmpty())
                return AddSeparator(value);
        }
        return AddSeparator(QDir::tempPath());
    }();
    return folder;
}

QString WindowsFolder()
{
    return AddSeparator(SpecialFolders::windowsFolder());
}

QString SystemFolder()
{
    return AddSeparator(SpecialFolders::systemFolder());
}

QString SpecialFolder(int number)
{
    return SpecialFolders::path(number);
}

// Repeats the write until all bytes are accepted, as one call may take fewer. Returns "" on
// success, otherwise the error text. Accepted bytes may still sit in the file's buffer, so
// flushing is up to the caller.
QString WriteAll(QFileDevice& file, const char* data, qint64 size)
{
    for (qint64 done = 0; done < size;) {
        const qint64 written = file.write(data + done, size - done);
        if (written < 0)
            return file.errorString();
        // A write that takes nothing would repeat for ever, so it is reported as a failure.
        if (written == 0)
            return qt_error_string(errno);
        done += written;
    }
    return QString();
}

} // namespace StdModul
