#include "platform/LinkTrust.h"

#include "platform/OpenFileName.h"
#include "platform/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when cleaning would not change path: most paths a run asks about are clean already, and cleaning
// copies.
bool looksClean(QStringView path)
{
    if (path.isEmpty())
        return false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != QLatin1Char('/'))
            continue;
        const QStringView part = path.sliced(start, i - start);
        if ((part.isEmpty() && i != 0 && path.size() > 1) || part == u"." || part == u"..")
            return false;
        start = i + 1;
    }
    return true;
}

QString clean(const QString& path)
{
    return looksClean(path) ? path : QDir::cleanPath(path);
}

QString parentOf(const QString& path)
{
    const QString cleaned = clean(path);
    const qsizetype at = cleaned.lastIndexOf(QLatin1Char('/'));
    return at <= 0 ? QStringLiteral("/") : cleaned.left(at);
}

// True when the cleaned path lies strictly below the cleaned top.
bool strictlyBelow(const QString& from, const QString& to)
{
    if (from == QLatin1String("/"))
        return to.size() > 1 && to.startsWith(QLatin1Char('/'));
    return to.size() > from.size() + 1 && to.startsWith(from) && to.at(from.size()) == QLatin1Char('/');
}

// The parts of path below top; false when path lies outside it.
bool partsBelow(const QString& top, const QString& path, QStringList& parts)
{
    const QString from = clean(top);
    const QString to = clean(path);
    if (to == from) {
        parts.clear();
        return true;
    }
    if (!strictlyBelow(from, to))
        return false;
    const qsizetype skip = from == QLatin1String("/") ? 1 : from.size() + 1;
    parts = to.mid(skip).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return true;
}

bool usersOrRoots(const struct stat& st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

// A link nobody but the user could have placed: the user's (or root's), in a folder where nobody else may
// replace what is the user's, down a way of such folders.
bool placedByUser(bool steadyWay, const struct stat& link)
{
    return steadyWay && usersOrRoots(link);
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString childOf(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? QString(folder + name) : QString(folder + QLatin1Char('/') + name);
}

// UserAccount::keepsUsersEntries of an open folder, its ACL read from the descriptor (a folder opened only to
// pass through it has none to read from: its ACL is read by the name the way reached it).
bool keepsUsersEntries(int fd, const struct stat& st, const QString& path, bool passOnly)
{
    if (passOnly)
        return UserAccount::keepsUsersEntries(path, st);
    return UserAccount::onlyUserMayWrite(fd, st) ||
           (usersOrRoots(st) && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0);
}

QByteArray linkTarget(int folder, const QByteArray& name)
{
    QByteArray target(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), size_t(target.size()));
        if (length < 0)
            return {};
        if (length < target.size())
            return target.left(length);
        target.resize(target.size() * 2);
    }
}

} // namespace

LinkTrust::Held LinkTrust::walk(const QString& top)
{
    struct Step
    {
        int fd;
        bool steady; // nobody but the user may replace what is the user's here and in every folder above
        QString path;
    };
    Held held;
    std::vector<Step> steps;
    const auto closeAll = [&steps] {
        for (const Step& step : steps)
            ::close(step.fd);
        steps.clear();
    };
    const auto enter = [&steps](int fd, const QString& path, bool passOnly) {
        struct stat st;
        const bool above = steps.empty() || steps.back().steady;
        steps.push_back({fd, above && ::fstat(fd, &st) == 0 && keepsUsersEntries(fd, st, path, passOnly), path});
    };
    const auto fromRoot = [&]() {
        closeAll();
        const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            held.error = QStringLiteral("/: ") + systemText(errno);
            return false;
        }
        enter(fd, QStringLiteral("/"), false);
        return true;
    };
    QStringList rest = clean(top).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    bool reached = fromRoot();
    int links = 0;
    while (reached && !rest.isEmpty()) {
        const QString part = rest.takeFirst();
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (steps.size() > 1) {
                ::close(steps.back().fd);
                steps.pop_back();
            }
            continue;
        }
        const int in = steps.back().fd;
        const bool steady = steps.back().steady;
        const QString at = childOf(steps.back().path, part);
        const QByteArray name = QFile::encodeName(part);
        struct stat st;
        reached = false;
        if (::fstatat(in, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            held.error = at + QStringLiteral(": ") + systemText(errno);
        } else if (S_ISLNK(st.st_mode)) {
            // A link where others may rename or replace entries could be anybody's choice of where to lead.
            if (!placedByUser(steady, st)) {
                held.refused = at;
            } else if (++links > 40) {
                held.error = at + QStringLiteral(": ") + systemText(ELOOP);
            } else if (const QByteArray target = linkTarget(in, name); target.isEmpty()) {
                held.error = at + QStringLiteral(": ") + systemText(errno);
            } else {
                rest = QFile::decodeName(target).split(QLatin1Char('/'), Qt::SkipEmptyParts) + rest;
                reached = !target.startsWith('/') || fromRoot();
            }
        } else {
            if (betweenLookAndOpen)
                betweenLookAndOpen(at);
            bool passOnly = false;
            int next = ::openat(in, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == EACCES) {
                next = ::openat(in, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                passOnly = true;
            }
            const int failed = errno;
            if (next >= 0) {
                enter(next, at, passOnly);
                reached = true;
            } else if ((failed == ELOOP || failed == ENOTDIR) &&
                       ::fstatat(in, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                // A link put in place of the folder after the look.
                held.refused = at;
            } else {
                held.error = at + QStringLiteral(": ") + systemText(failed);
            }
        }
    }
    struct stat st;
    if (reached && ::fstat(steps.back().fd, &st) == 0) {
        // A folder passed through only (no right to read it) is no folder the run can use.
        if ((::fcntl(steps.back().fd, F_GETFL) & O_PATH) != 0) {
            held.error = clean(top) + QStringLiteral(": ") + systemText(EACCES);
        } else {
            held.handle = ::fcntl(steps.back().fd, F_DUPFD_CLOEXEC, 0);
            held.device = st.st_dev;
            held.inode = st.st_ino;
            for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
                if (!steps[i].steady) {
                    held.othersMayChange = steps[i].path;
                    break;
                }
            }
        }
    }
    closeAll();
    return held;
}

const LinkTrust::Held& LinkTrust::hold(const QString& top)
{
    const QString key = clean(top);
    auto known = m_held.find(key);
    if (known == m_held.end())
        known = m_held.insert(key, walk(key));
    return known.value();
}

const LinkTrust::Held* LinkTrust::held(const QString& top) const
{
    const auto known = m_held.constFind(clean(top));
    return known == m_held.constEnd() ? nullptr : &known.value();
}

void LinkTrust::release()
{
    for (const Held& held : std::as_const(m_held)) {
        if (held.handle >= 0)
            ::close(held.handle);
    }
    m_held.clear();
    m_folders.clear();
    m_lastValid = false;
}

std::function<void(const QString& folder)> LinkTrust::betweenLookAndOpen;

LinkTrust::Verdict LinkTrust::judge(const QString& top, const QString& folder)
{
    const QString key = clean(top) + QLatin1Char('\n') + clean(folder);
    if (const auto known = m_folders.constFind(key); known != m_folders.constEnd())
        return known.value();
    Verdict verdict;
    struct stat st;
    const auto judgeFolder = [&verdict](const QString& path, const struct stat& info) {
        verdict.onlyUser = verdict.onlyUser && UserAccount::onlyUserMayWrite(path, info);
        verdict.steady = verdict.steady && UserAccount::keepsUsersEntries(path, info);
    };
    if (clean(folder) == clean(top)) {
        verdict = {true, true, QString()};
        const Held* kept = held(top);
        struct stat named;
        if (kept && kept->handle >= 0) {
            // The folder the run holds: its name must lead there still, or what the name shows now is not looked at.
            if (::fstat(kept->handle, &st) == 0 && ::stat(QFile::encodeName(folder).constData(), &named) == 0 &&
                named.st_dev == st.st_dev && named.st_ino == st.st_ino)
                judgeFolder(folder, st);
            else
                verdict = {false, false, clean(folder)};
        } else if (::stat(QFile::encodeName(folder).constData(), &st) == 0) {
            judgeFolder(folder, st);
        } else {
            verdict = {false, false, QString()};
        }
    } else if (clean(folder).size() <= clean(top).size()) {
        // Not below top: nothing vouches for it.
        verdict = {false, false, QString()};
    } else {
        const Verdict above = judge(top, parentOf(folder));
        verdict = above;
        const QByteArray name = QFile::encodeName(folder);
        if (above.refused.isEmpty() && ::lstat(name.constData(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                if (!placedByUser(above.steady, st)) {
                    verdict = {false, false, clean(folder)};
                } else {
                    // The way behind the user's own link is the user's choice: judged from where it leads.
                    verdict = {true, true, QString()};
                    if (::stat(name.constData(), &st) == 0)
                        judgeFolder(folder, st);
                    else
                        verdict = {false, false, QString()};
                }
            } else {
                judgeFolder(folder, st);
            }
        }
    }
    m_folders.insert(key, verdict);
    return verdict;
}

QString LinkTrust::refusedLink(const QString& top, const QString& path, FileSystem::Status* entry, bool* missing)
{
    const QString from = clean(top);
    const QString to = clean(path);
    if (!strictlyBelow(from, to))
        return {};
    // A run asks for every file of a folder in a row: the folder's verdict is kept at hand.
    const qsizetype cut = to.lastIndexOf(QLatin1Char('/'));
    const QStringView parent = cut <= 0 ? QStringView(u"/") : QStringView(to).left(cut);
    if (!m_lastValid || parent != m_lastFolder || from != m_lastTop) {
        m_lastTop = from;
        m_lastFolder = parent.toString();
        m_lastVerdict = judge(from, m_lastFolder);
        m_lastValid = true;
    }
    const Verdict& folder = m_lastVerdict;
    if (!folder.refused.isEmpty())
        return folder.refused;
    struct stat st;
    if (::lstat(QFile::encodeName(to).constData(), &st) != 0) {
        if (missing)
            *missing = errno == ENOENT;
        return {};
    }
    if (!S_ISLNK(st.st_mode)) {
        if (entry)
            *entry = FileSystem::statusOf(st);
        return {};
    }
    return placedByUser(folder.steady, st) ? QString() : to;
}

bool LinkTrust::onlyUserBelow(const QString& top, const QString& folder)
{
    QStringList parts;
    if (!partsBelow(top, folder, parts))
        return false;
    const Verdict verdict = judge(top, folder);
    return verdict.refused.isEmpty() && verdict.onlyUser;
}

LinkTrust::Way::~Way()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString LinkTrust::Way::entry(const QString& name) const
{
    // Never a name below "/" in place of the folder.
    const QString folder = OpenFileName::of(m_fd);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

bool LinkTrust::Way::refusesLink(const QString& name) const
{
    struct stat st;
    return m_fd >= 0 && ::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(st.st_mode) && !placedByUser(steady, st);
}

void LinkTrust::open(Way& way, const QString& top, const QString& folder, int newFolderMode, int topHandle)
{
    QStringList parts;
    if (!partsBelow(top, folder, parts)) {
        way.error = folder + QStringLiteral(": liegt nicht im Ordner ") + top;
        return;
    }
    bool onlyUser = true;
    bool steady = true;
    const auto judge = [&](int fd) {
        struct stat st;
        const bool known = ::fstat(fd, &st) == 0;
        onlyUser = onlyUser && known && UserAccount::onlyUserMayWrite(fd, st);
        steady = steady && known && keepsUsersEntries(fd, st, QString(), false);
    };
    int fd = -1;
    if (topHandle >= 0) {
        fd = ::fcntl(topHandle, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            way.error = top + QStringLiteral(": ") + systemText(errno);
            return;
        }
    } else {
        Held reached = walk(top);
        way.refused = reached.refused;
        if (reached.handle < 0) {
            way.error = reached.error;
            return;
        }
        fd = reached.handle;
    }
    judge(fd);
    QString at = clean(top);
    for (const QString& part : std::as_const(parts)) {
        at += (at.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
        const QByteArray name = QFile::encodeName(part);
        struct stat st;
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT && newFolderMode >= 0) {
            if (::mkdirat(fd, name.constData(), mode_t(newFolderMode)) != 0 && errno != EEXIST) {
                way.error = at + QStringLiteral(": ") + systemText(errno);
                ::close(fd);
                return;
            }
        }
        int next = -1;
        const bool link = ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        if (link) {
            // Only a link that nobody but the user could have put here is followed (and the way behind it is the
            // user's own choice).
            if (!placedByUser(steady, st)) {
                way.refused = at;
                ::close(fd);
                return;
            }
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } else {
            if (betweenLookAndOpen)
                betweenLookAndOpen(at);
            // A link put in place of the folder meanwhile is not followed: the open fails.
            next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // The system answers ENOTDIR for a link there (O_DIRECTORY), or ELOOP.
            if (next < 0 && (errno == ELOOP || errno == ENOTDIR) &&
                ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                way.refused = at;
                ::close(fd);
                return;
            }
        }
        const int failed = errno;
        ::close(fd);
        if (next < 0) {
            way.error = at + QStringLiteral(": ") + systemText(failed);
            return;
        }
        fd = next;
        if (link)
            onlyUser = steady = true;
        judge(fd);
    }
    // A way others may change is used through the open folder: that needs the system's names of open files.
    if (const QString problem = steady ? QString() : OpenFileName::problem(fd); !problem.isEmpty()) {
        way.error = folder +
                    QStringLiteral(": andere Benutzer dürfen den Ordner ändern, und er lässt sich nur über "
                                   "seinen geöffneten Namen sicher beschreiben: ") +
                    problem;
        ::close(fd);
        return;
    }
    way.m_fd = fd;
    way.onlyUser = onlyUser;
    way.steady = steady;
}
