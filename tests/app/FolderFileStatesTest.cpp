// A file list's look at the files of an opened folder gives exactly what the engine's own connector gives, and
// hands over to it whatever it does not answer itself.
#include "app/FolderFileStates.h"

#include "transport/vuskConnector.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The engine's connector, counting what is asked of it.
struct CountingConnector : SyncLocalConnector
{
    vuskConnector real;
    int selects = 0;
    bool SelectItem(const QString& location) override
    {
        ++selects;
        return real.SelectItem(location);
    }
    QString SelectedDatum() const override { return real.SelectedDatum(); }
    qint64 SelectedLength() const override { return real.SelectedLength(); }
    qint32 SelectedCRC() override { return real.SelectedCRC(); }
};

bool write(const QString& path, const QByteArray& data, const QDateTime& when)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.flush() &&
           out.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

TEST(FolderFileStates, AnswersAsTheEnginesConnectorAndHandsOverTheRest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/Ordner ä");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Unter")));
    const QDateTime old(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(write(folder + QStringLiteral("/alt.txt"), "alter Inhalt\n", old));
    ASSERT_TRUE(write(folder + QStringLiteral("/Grüße\\mit Strich.txt"), "x", old.addDays(1)));
    ASSERT_TRUE(write(folder + QStringLiteral("/leer.txt"), QByteArray(), old.addSecs(-3600)));
    ASSERT_TRUE(write(folder + QStringLiteral("/eben.txt"), "eben\n", now));
    ASSERT_TRUE(write(folder + QStringLiteral("/morgen.txt"), "morgen\n", now.addDays(1)));
    ASSERT_TRUE(write(folder + QStringLiteral("/Unter/tief.txt"), "tief\n", old));
    ASSERT_TRUE(write(dir.path() + QStringLiteral("/draussen.txt"), "draussen\n", old));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/alt.txt"), folder + QStringLiteral("/verweis.txt")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/fehlt.txt"), folder + QStringLiteral("/tot.txt")));
    {
        // Past 4 GiB without taking the space: the length is cut to 32 bits as the engine cuts it.
        QFile big(folder + QStringLiteral("/gross.bin"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize((qint64(1) << 32) + 5));
        ASSERT_TRUE(big.setFileTime(old, QFileDevice::FileModificationTime));
    }

    struct Case
    {
        QString location;
        bool byEngine;
    };
    const QString in = folder + QLatin1Char('/');
    const std::vector<Case> cases = {
        {in + QStringLiteral("alt.txt"), false},
        {in + QStringLiteral("Grüße\\mit Strich.txt"), false},
        {in + QStringLiteral("leer.txt"), false},
        {in + QStringLiteral("verweis.txt"), false},
        {in + QStringLiteral("gross.bin"), false},
        {in + QStringLiteral("fehlt.txt"), false},
        {in + QStringLiteral("tot.txt"), false},
        {in + QStringLiteral("Unter"), false},
        // A date a run may still wait out, now or ahead.
        {in + QStringLiteral("eben.txt"), true},
        {in + QStringLiteral("morgen.txt"), true},
        // Not a file of the folder itself.
        {in + QStringLiteral("Unter/tief.txt"), true},
        {dir.path() + QStringLiteral("/draussen.txt"), true},
        {folder, true},
        {QStringLiteral("X:\\Ordner\\alt.txt"), true},
    };
    CountingConnector engine;
    FolderFileStates files(folder, engine);
    vuskConnector alone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const int before = engine.selects;
        const bool found = alone.SelectItem(c.location);
        EXPECT_EQ(files.SelectItem(c.location), found);
        EXPECT_EQ(engine.selects - before, c.byEngine ? 1 : 0);
        EXPECT_EQ(files.SelectedDatum(), alone.SelectedDatum());
        EXPECT_EQ(files.SelectedLength(), alone.SelectedLength());
        // (The big file's 4 GiB are not read twice.)
        if (!c.location.endsWith(QLatin1String("gross.bin"))) {
            EXPECT_EQ(files.SelectedCRC(), alone.SelectedCRC());
        }
    }
    EXPECT_TRUE(files.SelectItem(in + QStringLiteral("alt.txt")));
    EXPECT_EQ(files.SelectedDatum(), QStringLiteral("20210304050607UTC"));
    EXPECT_EQ(files.SelectedLength(), 13);

    // A folder that is not there (or went): every look goes to the engine.
    CountingConnector later;
    FolderFileStates gone(dir.path() + QStringLiteral("/weg"), later);
    EXPECT_FALSE(gone.SelectItem(dir.path() + QStringLiteral("/weg/alt.txt")));
    EXPECT_EQ(later.selects, 1);
}
