#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Headless by default, so tests never need an X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VUSK_SOURCE_DIR"))
        qputenv("VUSK_SOURCE_DIR", VUSK_SOURCE_DIR_DEFAULT);
    // Every per-user location (settings, registry store, trash, runtime sockets) lies in a folder of
    // this test program, never in the real home of whoever runs the tests.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, dir.toLocal8Bit());
    }
    // A file a test names without a folder lands there too, not beside the test program.
    const QString work = home.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    QDir::setCurrent(work);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
