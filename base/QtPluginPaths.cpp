/*
 * Filters the variables that tell Qt and the dynamic loader where to find code. Both KeepToQt and
 * EnvironmentOutside pass values through kept, which splits a value, drops relative entries and
 * those inside one given folder, and joins the rest. KeepToQt changes the running process, with
 * the program's own folder as the excluded one, and then sets Qt's list of plugin folders.
 * EnvironmentOutside works on a copy of the environment and leaves the process as it is.
 */
#include "base/QtPluginPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace QtPluginPaths {

namespace {

// The folder itself or anything below it, also through links.
bool inside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // canonicalFilePath is empty for a path that does not exist; such a path is compared by its
    // cleaned text instead.
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString candidate = real.isEmpty() ? QDir::cleanPath(path) : real;
    const QString top = QFileInfo(folder).canonicalFilePath().isEmpty() ? QDir::cleanPath(folder)
                                                                        : QFileInfo(folder).canonicalFilePath();
    // The added slash keeps neighbours apart: with "/media/stick" as top, "/media/stick/lib" is
    // inside and "/media/stick2/lib" is not.
    return candidate == top || candidate.startsWith(top + QLatin1Char('/'));
}

// LD_PRELOAD also parts at blanks.
QStringList entries(const QString& name, const QString& value)
{
    return name == QLatin1String("LD_PRELOAD")
               ? value.split(QRegularExpression(QStringLiteral("[: ]")), Qt::SkipEmptyParts)
               : value.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// With "/media/stick" as untrusted, "/media/stick/lib:/opt/lib:lib" gives "/opt/lib". Entries stay
// as written, not resolved, and an empty result tells the caller to remove the variable.
QString kept(const QString& name, const QString& value, const QString& untrusted)
{
    QStringList result;
    for (const QString& entry : entries(name, value)) {
        if (QDir::isAbsolutePath(entry) && !inside(entry, untrusted))
            result << entry;
    }
    return result.join(QLatin1Char(':'));
}

QString ownFolder()
{
    // Asks the kernel, since QCoreApplication knows the program's folder only once the application
    // object exists.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace

const QStringList& CodePathVariables()
{
    static const QStringList names{QStringLiteral("QT_PLUGIN_PATH"),
                                   QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
                                   QStringLiteral("QML_IMPORT_PATH"),
                                   QStringLiteral("QML2_IMPORT_PATH"),
                                   QStringLiteral("LD_LIBRARY_PATH"),
                                   QStringLiteral("LD_PRELOAD")};
    return names;
}

void KeepToQt()
{
    const QString own = ownFolder();
    for (const char* name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
        if (!qEnvironmentVariableIsSet(name))
            continue;
        const QString value = kept(QString::fromLatin1(name), qEnvironmentVariable(name), own);
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    if (own.isEmpty())
        return;
    // Qt adds the program's folder to the plugin folders when the application object is made, and keeps
    // what setLibraryPaths took away from the folders it knew before. So the program's folder is made one
    // of those first (through QT_PLUGIN_PATH, read once now) and then taken away.
    const QByteArray pluginPath = qgetenv("QT_PLUGIN_PATH");
    // qgetenv gives the same empty bytes for an unset and an empty variable, so this flag decides
    // whether the variable is restored or removed again below.
    const bool hadPluginPath = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(own));
    QStringList paths = QCoreApplication::libraryPaths();
    if (hadPluginPath)
        qputenv("QT_PLUGIN_PATH", pluginPath);
    else
        qunsetenv("QT_PLUGIN_PATH");
    paths.removeAll(QFileInfo(own).canonicalFilePath());
    paths.removeAll(own);
    QCoreApplication::setLibraryPaths(paths);
}

QStringList EnvironmentOutside(const QString& untrusted)
{
    // systemEnvironment returns a snapshot, so removing and inserting here does not touch the
    // variables of this process.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : CodePathVariables()) {
        if (!environment.contains(name))
            continue;
        const QString value = kept(name, environment.value(name), untrusted);
        if (value.isEmpty())
            environment.remove(name);
        else
            environment.insert(name, value);
    }
    return environment.toStringList();
}

} // namespace QtPluginPaths
