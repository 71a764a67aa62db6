// The build takes no update key whose private half is public: the retired test key of earlier builds is
// refused by its bytes, whatever file or path holds it; a key of one's own is taken.
#include "support/TempDir.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QByteArray RetiredKey = "-----BEGIN PUBLIC KEY-----\n"
                              "MCowBQYDK2VwAyEAgaWXTcnPOstEWIKVpoayNaswR1WRX7Og4L+/Sq+vqM4=\n"
                              "-----END PUBLIC KEY-----\n";

// An unreadable file gives an empty array; the isEmpty check in the loop turns that into a failure
// instead of handing cmake an empty key.
QByteArray fileBytes(const QString& path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace

TEST(PublisherKeyGuard, TheRetiredTestKeyIsRefusedByItsBytes)
{
    struct Case
    {
        const char* what;
        QByteArray pem;
        bool taken;
    };
    // The second row is the same key with "\r\n" for each "\n", so comparing the whole file byte
    // for byte would not be enough to refuse it.
    const Case cases[] = {
        {"the retired key under another name", RetiredKey, false},
        {"the retired key with Windows line ends", QByteArray(RetiredKey).replace("\n", "\r\n"), false},
        {"a key of one's own", fileBytes(QStringLiteral(VUSK_TEST_KEYS "/publisher-test.pub")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.pem.isEmpty());
        TempDir dir;
        const QString pem = dir.write(QStringLiteral("firma/signatur.pub"), c.pem);
        // A project with no languages configures without a compiler. The empty function replaces
        // CMake's own target_compile_definitions, so a call to it from the included module does
        // nothing here.
        dir.write(QStringLiteral("project/CMakeLists.txt"),
                  "cmake_minimum_required(VERSION 3.25)\nproject(guard NONE)\n"
                  "include(\"" VUSK_SOURCE_DIR "/cmake/UpdatePublisher.cmake\")\n"
                  "add_library(program INTERFACE)\n"
                  "function(target_compile_definitions)\nendfunction()\n"
                  "vusk_update_publisher(program \"" +
                      QFile::encodeName(pem) + "\" 1)\n");
        QProcess cmake;
        // cmake reports errors on stderr; merged, they arrive in the output searched below.
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(CMAKE_PROGRAM),
                    {QStringLiteral("-S"),
                     dir.file(QStringLiteral("project")),
                     QStringLiteral("-B"),
                     dir.file(QStringLiteral("build"))});
        ASSERT_TRUE(cmake.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(cmake.readAll());
        EXPECT_EQ(cmake.exitCode() == 0, c.taken) << output.toStdString();
        // Configuring can fail for other reasons too, so a refusal counts only together with its
        // message, and an accepted key must not bring that message up.
        EXPECT_EQ(output.contains(QStringLiteral("retired test key")), !c.taken) << output.toStdString();
    }
}
