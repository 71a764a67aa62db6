#pragma once

#include "NetTestSupport.h"
#include "platform/mailstore/MailStore.h"
#include "support/TempDir.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>

// A store root in a temporary folder for one test, with the wrappers switched on, and the fixture script
// that writes and reads items with other programs' libraries (Python's mailbox and email, python3-vobject).
class StoreFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VUSK_MAIL_ROOT", root().toLocal8Bit());
        MailStore::SetWrappersAvailable(true);
    }
    void TearDown() override
    {
        qunsetenv("VUSK_MAIL_ROOT");
        MailStore::SetWrappersAvailable(true);
    }

    QString root() const { return dir.path() + QLatin1String("/mail"); }
    QString store(const QString& relative = QString()) const
    {
        return root() + QStringLiteral("/Persönliche Ordner") +
               (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }

    // Runs the fixture script; its standard output, or a failure with its error output.
    QByteArray fixture(const QStringList& arguments) const
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(FIXTURES_PY)} + arguments);
        python.waitForFinished(60000);
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return python.readAllStandardOutput();
    }
    // The same with a JSON description written to a file first.
    QByteArray fixture(const QString& command, const QString& target, const QByteArray& json) const
    {
        const QString spec = dir.write(QStringLiteral("spec.json"), json);
        return fixture({command, target, spec});
    }
    QJsonDocument fixtureJson(const QStringList& arguments) const
    {
        return QJsonDocument::fromJson(fixture(arguments));
    }

    TempDir dir;
};
