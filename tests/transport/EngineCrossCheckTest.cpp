#include "TestEngine.h"
#include "base/TextFile.h"
#include "core/SyncEngine.h"
#include "support/RecordingOwner.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"
#include "transport/vuskConnection.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// Checking an exchange folder against its indexes, and clearing it, on a real folder through the real
// connection.
namespace {

using Engine = TestEngine;

QString fileRecord(const QString& id, const QString& dataFile)
{
    return QStringLiteral("ID={%1}|Type=file|Text=C:\\docs\\%1.txt|DataFile=%2").arg(id, dataFile);
}

class ExchangeFolder : public ::testing::Test
{
protected:
    TempDir dir;
    Engine engine;
    RecordingOwner owner;
    // The listed lines as "icon|text".
    QStringList actions() const
    {
        QStringList shown;
        for (const QStringList& args : owner.argsOf(QStringLiteral("ListAction")))
            shown << args.join(u'|');
        return shown;
    }
    QString exchange;

    void SetUp() override
    {
        engine.setOwner(&owner);
        exchange = dir.path() + QStringLiteral("/exchange/");
        QDir().mkpath(exchange);
        engine.Settings.SyncFolder = exchange;
    }
    void put(const QString& name, const QString& text = QStringLiteral("data"))
    {
        ASSERT_TRUE(TextFile::write(exchange + name, text));
    }
    void putIndex(const QString& name, const QStringList& records)
    {
        put(name, records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }
    bool has(const QString& name) const { return QFile::exists(exchange + name); }
    QStringList files() const { return QDir(exchange).entryList(QDir::Files, QDir::Name); }
};

using CrossCheck = ExchangeFolder;

TEST_F(CrossCheck, ReportsMissingDataFilesAndFilesNoIndexNames)
{
    putIndex(QStringLiteral("index.dat"),
             {fileRecord(QStringLiteral("A"), QStringLiteral("a.dat")),
              fileRecord(QStringLiteral("B"), QStringLiteral("b.dat")),
              fileRecord(QStringLiteral("C"), QStringLiteral("c.dat")),
              QStringLiteral("ID={P}|Type=parameter|Text=Flags|Data=x"),
              QStringLiteral("ID={T}|Type=text|Text=note|DataText=note")});
    put(QStringLiteral("a.dat"));
    put(QStringLiteral("B.DAT")); // differs only in case: accounted for
    put(QStringLiteral("index.dat.lock"));
    put(QStringLiteral("Stray.TXT"));

    const QStringList orphans = engine.CrossCheck();

    EXPECT_EQ(orphans, QStringList{QStringLiteral("stray.txt")});
    EXPECT_EQ(actions(),
              (QStringList{
                  QStringLiteral("|Überprüfe ") + exchange,
                  QStringLiteral("ok|3 Einträge im Sync-Verzeichnis-Index"),
                  QStringLiteral("ok|5 Dateien im Sync-Verzeichnis"),
                  QStringLiteral("|"),
                  QStringLiteral("|Einträge in Index, die aber nicht mehr als Datei existieren:"),
                  QStringLiteral("error|c.dat"),
                  QStringLiteral("|"),
                  QStringLiteral("|Dateien in Verzeichnis, die nicht im Index existieren:"),
                  QStringLiteral("error|stray.txt"),
              }));
    EXPECT_TRUE(owner.errors.isEmpty());
}

TEST_F(CrossCheck, CollectsTheDataFilesOfEveryVersion)
{
    putIndex(QStringLiteral("index.dat.versions"),
             {QStringLiteral("ID={V1}|Type=version|Text=Version 00001|DataFile=index.dat.00001"),
              QStringLiteral("ID={V2}|Type=version|Text=Version 00002|DataFile=index.dat.00002")});
    putIndex(QStringLiteral("index.dat.00001"),
             {fileRecord(QStringLiteral("X"), QStringLiteral("x.dat")),
              fileRecord(QStringLiteral("S"), QStringLiteral("shared.dat"))});
    putIndex(QStringLiteral("index.dat"),
             {fileRecord(QStringLiteral("S"), QStringLiteral("shared.dat")),
              fileRecord(QStringLiteral("Y"), QStringLiteral("y.dat"))});
    for (const char* name : {"x.dat", "shared.dat", "y.dat", "z.dat", "index.dat.00001.changes"})
        put(QString::fromLatin1(name));

    EXPECT_EQ(engine.CrossCheck(), QStringList{QStringLiteral("z.dat")});
    EXPECT_TRUE(actions().contains(QStringLiteral("ok|3 Einträge im Sync-Verzeichnis-Index")));
    EXPECT_TRUE(actions().contains(QStringLiteral("ok|8 Dateien im Sync-Verzeichnis")));
    const qsizetype missingHeader =
        actions().indexOf(QStringLiteral("|Einträge in Index, die aber nicht mehr als Datei existieren:"));
    EXPECT_EQ(actions().at(missingHeader + 1), QStringLiteral("|-keine-"));
}

// Files of an index that cannot be read must never be offered for deletion.
TEST_F(CrossCheck, AnUnreadableIndexEndsTheCheckWithoutOrphans)
{
    const struct
    {
        const char* name;
        const char* oldIndex;
    } cases[] = {
        {"old index is an error page", "index.dat.00001"},
        {"old index outside the folder", "../index.dat.00001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.clear();
        putIndex(QStringLiteral("index.dat.versions"),
                 {QStringLiteral("ID={V1}|Type=version|Text=Version 00001|DataFile=%1").arg(QLatin1String(c.oldIndex)),
                  QStringLiteral("ID={V2}|Type=version|Text=Version 00002|DataFile=index.dat.00002")});
        put(QStringLiteral("index.dat.00001"), QStringLiteral("<html>503 Service Unavailable</html>"));
        put(QStringLiteral("live.dat"));
        putIndex(QStringLiteral("index.dat"), {fileRecord(QStringLiteral("L"), QStringLiteral("live.dat"))});

        EXPECT_TRUE(engine.CrossCheck().isEmpty());
        EXPECT_FALSE(owner.errors.isEmpty());
        EXPECT_EQ(actions().size(), 1);
    }
}

} // namespace
