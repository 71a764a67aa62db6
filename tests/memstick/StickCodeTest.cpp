// Nothing but the checked program is taken from a stick. A stranger's stick holds the genuine program beside
// a Qt configuration and a real plugin library that marks a file when a program loads it; the program runs as
// the watcher starts it (in the stick's folder), in every way Qt could be pointed at the library.
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

const QString Plugin = QStringLiteral(PLANTED_PLUGIN);

// Copies the program and the plugin (under relative names) into the folder.
QString plantProgram(const QString& folder)
{
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/sync");
    QFile::copy(QStringLiteral(SYNC_PROGRAM), program);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

void plant(const QString& folder, const QString& relative)
{
    const QString file = folder + u'/' + relative;
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(QFile::copy(Plugin, file));
}

// Runs the program in its own folder without a display; at most a minute.
int run(const QString& program, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QFileInfo(program).path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("-exit")});
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -2;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(StickCode, TheProgramLoadsNoPluginFromBesideIt)
{
    TempDir dir;
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
        base.remove(QString::fromLatin1(name));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = dir.file(QStringLiteral("home/") + QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        base.insert(QString::fromLatin1(name), folder);
    }

    struct Case
    {
        const char* what;
        const char* plantedAt;     // below the program's folder
        const char* configuration; // "name|text" beside the program; "" none
        const char* platform;
        const char* pluginPath;         // QT_PLUGIN_PATH ("@" = the program's folder)
        const char* platformPluginPath; // QT_QPA_PLATFORM_PLUGIN_PATH
    };
    const Case cases[] = {
        {"qt.conf that names a plugin folder beside the program",
         "plugins/platforms/libqoffscreen.so",
         "qt.conf|[Paths]\nPlugins=plugins\n",
         "offscreen",
         "",
         ""},
        {"qt6.conf that makes the program's folder Qt's",
         "plugins/platforms/libqoffscreen.so",
         "qt6.conf|[Paths]\nPrefix=.\n",
         "offscreen",
         "",
         ""},
        {"a platforms folder beside the program", "platforms/libvusktest.so", "", "vusktest", "", ""},
        {"a plugin beside the program", "libvusktest.so", "", "vusktest", "", "@"},
        {"a relative QT_PLUGIN_PATH", "plugins/platforms/libvusktest.so", "", "vusktest", "plugins", ""},
        {"QT_PLUGIN_PATH naming the program's folder", "platforms/libvusktest.so", "", "vusktest", "@", ""},
        {"QT_QPA_PLATFORM_PLUGIN_PATH naming a folder beside the program",
         "platforms/libvusktest.so",
         "",
         "vusktest",
         "",
         "@/platforms"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = dir.file(QStringLiteral("stick%1/sync").arg(++number));
        const QString program = plantProgram(folder);
        plant(folder, QString::fromLatin1(c.plantedAt));
        const QString configuration = QString::fromUtf8(c.configuration);
        if (!configuration.isEmpty())
            dir.write(QDir(dir.path()).relativeFilePath(folder + u'/' + configuration.section(u'|', 0, 0)),
                      configuration.section(u'|', 1).toUtf8());
        QProcessEnvironment environment = base;
        const QString marker = dir.file(QStringLiteral("marker%1").arg(number));
        environment.insert(QStringLiteral("VUSK_PLANTED_MARKER"), marker);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.platform));
        if (*c.pluginPath)
            environment.insert(QStringLiteral("QT_PLUGIN_PATH"),
                               QString::fromLatin1(c.pluginPath).replace(u'@', folder));
        if (*c.platformPluginPath)
            environment.insert(QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH"),
                               QString::fromLatin1(c.platformPluginPath).replace(u'@', folder));
        const int status = run(program, environment);
        EXPECT_FALSE(QFileInfo::exists(marker)) << "the planted library was loaded";
        // With Qt's own platform the program runs as ever.
        if (QByteArray(c.platform) == "offscreen") {
            EXPECT_EQ(status, 0);
        }
    }

    // The same library in a plugin folder of the user's (absolute, elsewhere) is loaded: the mark works.
    const QString folder = dir.file(QStringLiteral("installed/sync"));
    const QString program = plantProgram(folder);
    plant(dir.file(QStringLiteral("qtplugins")), QStringLiteral("platforms/libvusktest.so"));
    QProcessEnvironment environment = base;
    environment.insert(QStringLiteral("VUSK_PLANTED_MARKER"), dir.file(QStringLiteral("control")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("vusktest"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), dir.file(QStringLiteral("qtplugins")));
    run(program, environment);
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("control"))));
}
