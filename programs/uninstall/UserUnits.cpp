#include "programs/uninstall/UserUnits.h"

#include "platform/ServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <pwd.h>

namespace UserUnits {

namespace {

QList<Unit> users()
{
    QList<Unit> result;
    const QByteArray other = qgetenv("VUSK_PASSWD");
    FILE* file = other.isEmpty() ? nullptr : std::fopen(other.constData(), "r");
    if (other.isEmpty())
        ::setpwent();
    else if (!file)
        return result;
    while (const passwd* entry = file ? ::fgetpwent(file) : ::getpwent()) {
        if (entry->pw_dir && entry->pw_dir[0] == '/')
            result.append({QString::fromLocal8Bit(entry->pw_name),
                           entry->pw_uid,
                           entry->pw_gid,
                           QFile::decodeName(entry->pw_dir),
                           QString()});
    }
    if (file)
        std::fclose(file);
    else
        ::endpwent();
    return result;
}

// The words of an Exec line's value as systemd reads them: quotes, backslashes in quotes, "%%" and "$$".
QStringList execWords(const QString& value)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (quoted && c == u'\\' && i + 1 < value.size()) {
            word += value.at(++i);
        } else if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c.isSpace() && !quoted) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else if ((c == u'%' || c == u'$') && i + 1 < value.size() && value.at(i + 1) == c) {
            word += c;
            ++i;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    return words;
}

bool runsFrom(const QByteArray& text, const QString& folder)
{
    const QString inside = QDir::cleanPath(folder) + u'/';
    for (const QByteArray& line : text.split('\n')) {
        const QString value = QString::fromUtf8(line).trimmed();
        if (!value.startsWith(QLatin1String("ExecStart=")) && !value.startsWith(QLatin1String("ExecStop=")))
            continue;
        for (const QString& word : execWords(value.section(u'=', 1)))
            if (word.startsWith(inside))
                return true;
    }
    return false;
}

// systemctl --user run as the unit's user, against that user's manager. False with what it said.
bool systemctl(const Unit& unit, const QStringList& args, QString& said)
{
    QString program = qEnvironmentVariable("VUSK_SYSTEMCTL");
    if (program.isEmpty())
        program = QStringLiteral("systemctl");
    const QString runtime = QStringLiteral("/run/user/%1").arg(unit.uid);
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    env.insert(QStringLiteral("HOME"), unit.home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QStringLiteral("/"));
    p.start(QStringLiteral("setpriv"),
            QStringList{QStringLiteral("--reuid=%1").arg(unit.uid),
                        QStringLiteral("--regid=%1").arg(unit.gid),
                        QStringLiteral("--clear-groups"),
                        program,
                        QStringLiteral("--user")} +
                args);
    // The stop runs the user's shutdown list, which has its time limit.
    if (!p.waitForFinished(330000)) {
        p.kill();
        p.waitForFinished();
        said = p.errorString();
        return false;
    }
    said = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

QList<Unit> ofInstallation(const QString& unit, const QString& folder)
{
    const QString name = ServiceManager::unitName(unit);
    QList<Unit> result;
    if (name.contains(u'/'))
        return result;
    for (Unit user : users()) {
        user.file = user.home + QStringLiteral("/.config/systemd/user/") + name;
        const QFileInfo info(user.file);
        // Only a file of the user's own folder: no link leads the deletion elsewhere.
        const QString home = QFileInfo(user.home).canonicalFilePath();
        if (info.isSymLink() || !info.isFile() || home.isEmpty() || !info.canonicalFilePath().startsWith(home + u'/'))
            continue;
        QFile file(user.file);
        if (!file.open(QIODevice::ReadOnly) || !file.peek(64).startsWith(ServiceManager::OwnUnitMark))
            continue;
        if (runsFrom(file.read(1 << 20), folder))
            result.append(user);
    }
    return result;
}

QString remove(const Unit& unit)
{
    const QString name = QFileInfo(unit.file).fileName();
    const QString folder = QFileInfo(unit.file).path();
    const bool managerRuns = QFileInfo::exists(QStringLiteral("/run/user/%1/systemd").arg(unit.uid));
    QString said;
    // Its stop is what runs the program; a manager that is not running has nothing to stop.
    if (!systemctl(unit, {QStringLiteral("stop"), name}, said) && managerRuns)
        return QStringLiteral("nicht angehalten: ") + said;
    // Disabled: the links of the targets that want it.
    for (const QFileInfo& wants : QDir(folder).entryInfoList({QStringLiteral("*.wants"), QStringLiteral("*.requires")},
                                                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QFileInfo link(wants.filePath() + u'/' + name);
        if (link.isSymLink() && !QFile::remove(link.filePath()))
            return QStringLiteral("nicht gelöscht: ") + link.filePath();
    }
    if (!QFile::remove(unit.file))
        return QStringLiteral("nicht gelöscht: ") + unit.file;
    systemctl(unit, {QStringLiteral("daemon-reload")}, said);
    return {};
}

} // namespace UserUnits
