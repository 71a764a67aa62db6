// Two computers sharing an exchange folder behind a server script (tests/peers/script_server.py): the
// script keeps the index from the records of the uploads, the data files travel zipped and encrypted.
#include "HttpPeers.h"
#include "RunComputer.h"
#include "UnconfirmedUploads.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));

struct TwoComputersOnAScript : ::testing::Test
{
    TempDir root;
    ScriptTestServer script;
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;

    void SetUp() override
    {
        ASSERT_TRUE(script.start(root.path())) << script.error.toStdString();
        const QString exchange = script.url(QStringLiteral("/s.php?"));
        a = std::make_unique<RunComputer>(root, QStringLiteral("a"), exchange);
        b = std::make_unique<RunComputer>(root, QStringLiteral("b"), exchange);
    }

    void configure(const QString& flags)
    {
        for (RunComputer* c : {a.get(), b.get()}) {
            SyncDocument& doc = c->settings();
            doc.flags = flags;
            doc.EncryptExtension = QStringLiteral(".bf");
            doc.SavedKey = QStringLiteral("Schlüssel für alle");
        }
    }

    QStringList served() const { return filesBelow(script.root()); }
    std::string eventsOf(RunComputer& c) const { return c.recorder.events.join(u'\n').toStdString(); }
};

} // namespace

TEST_F(TwoComputersOnAScript, FilesTravelZippedAndEncryptedBothWays)
{
    configure(QStringLiteral("zip encrypt"));
    a->write(QStringLiteral("report.txt"), "first words", kMonday);
    a->write(QStringLiteral("Ordner #1/Grüße 100% & \"x\" = y.txt"), "grüße", kMonday);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    const QStringList stored = served();
    EXPECT_TRUE(stored.contains(QStringLiteral("report.zip.bf"))) << stored.join(u' ').toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("index.dat"))) << "the script keeps the index itself";

    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("report.txt")), QByteArray("first words"));
    EXPECT_EQ(b->read(QStringLiteral("Ordner #1/Grüße 100% & \"x\" = y.txt")), QByteArray("grüße"));

    b->write(QStringLiteral("report.txt"), "second thoughts", kTuesday);
    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_EQ(a->read(QStringLiteral("report.txt")), QByteArray("second thoughts"));

    a->run();
    EXPECT_TRUE(a->recorder.results.contains(QStringLiteral("alle Dateien sind auf dem aktuellen Stand")))
        << eventsOf(*a);
}

namespace {

// The ids of the records the script keeps, with their data files.
QMap<QString, QString> scriptRecords(const ScriptTestServer& script)
{
    QFile f(script.recordsFolder() + QStringLiteral("/records.json"));
    QMap<QString, QString> result;
    if (!f.open(QIODevice::ReadOnly))
        return result;
    const QJsonObject records = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = records.begin(); it != records.end(); ++it)
        result.insert(it.key(), it.value().toObject().value(QStringLiteral("filename")).toString());
    return result;
}

} // namespace

TEST_F(TwoComputersOnAScript, ANewVersionReplacesTheOldRecordOnlyOnceItIsStored)
{
    configure(QStringLiteral("version"));
    a->write(QStringLiteral("report.txt"), "first", kMonday);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    const QMap<QString, QString> first = scriptRecords(script);
    ASSERT_EQ(first.size(), 1) << eventsOf(*a);

    // The new version cannot be stored: the old record stays in the script's index.
    a->write(QStringLiteral("report.txt"), "second", kTuesday);
    const QString refuse = script.recordsFolder() + QStringLiteral("/fail-uploads");
    QFile(refuse).open(QIODevice::WriteOnly);
    a->run();
    EXPECT_TRUE(a->recorder.events.contains(QStringLiteral("ListEndAction(ERROR upload refused)"))) << eventsOf(*a);
    EXPECT_EQ(scriptRecords(script), first) << eventsOf(*a);

    QFile::remove(refuse);
    a->run();
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    const QMap<QString, QString> second = scriptRecords(script);
    ASSERT_EQ(second.size(), 1) << eventsOf(*a);
    EXPECT_NE(second.firstKey(), first.firstKey()) << "the new version has its own record";

    b->run();
    EXPECT_TRUE(b->recorder.errors.isEmpty()) << eventsOf(*b);
    EXPECT_EQ(b->read(QStringLiteral("report.txt")), QByteArray("second"));
}

namespace {

void setSwitch(const ScriptTestServer& script, const QString& name, const QByteArray& text = QByteArray())
{
    QFile file(script.recordsFolder() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A way a script answers 200 to an upload it did not store: the switch of the test script, and a word of
// what the run must name.
struct Lie
{
    const char* name;
    const char* switchFile;
    QByteArray switchText;
    const char* named;
};

const Lie kLies[] = {
    {"PostPastTheLimit", "post-limit", "4096", "exceeds the limit"},
    {"EmptyAnswer", "silent-uploads", "", "leere Antwort"},
};

struct AScriptThatLies : TwoComputersOnAScript, ::testing::WithParamInterface<Lie>
{
};

} // namespace

// A script answering 200 without storing (PHP past its post_max_size, or no word at all): the upload
// failed and says so, the run is no success, and no later run on either computer takes the file's
// absence for a deletion. Once the script stores again the file arrives.
TEST_P(AScriptThatLies, AnUploadItDidNotConfirmFailsAndCostsNoFile)
{
    const Lie& how = GetParam();
    const QString switchFile = QLatin1String(how.switchFile);
    unconfirmedUploadsCostNoFile(
        *a,
        *b,
        [&](bool on) {
            if (on)
                setSwitch(script, switchFile, how.switchText);
            else
                QFile::remove(script.recordsFolder() + QLatin1Char('/') + switchFile);
        },
        QString::fromUtf8(how.named));
}

INSTANTIATE_TEST_SUITE_P(Lies,
                         AScriptThatLies,
                         ::testing::ValuesIn(kLies),
                         [](const ::testing::TestParamInfo<Lie>& info) { return std::string(info.param.name); });

// A version list or change list the script answered with an empty body was not saved: the run says so.
TEST_F(TwoComputersOnAScript, ASaveTheScriptDidNotConfirmIsNoSuccess)
{
    configure(QStringLiteral("version"));
    a->write(QStringLiteral("report.txt"), "first", kMonday);
    setSwitch(script, QStringLiteral("silent-saves"));
    a->run();
    EXPECT_TRUE(reportedFailure(*a)) << eventsOf(*a);
    EXPECT_FALSE(a->recorder.events.filter(QStringLiteral("leere Antwort")).isEmpty()) << eventsOf(*a);
}

// The script's answer with the index breaks off after two of six records (its language's memory or time
// limit struck after the answer began), with or without the language's error text behind them. The index is
// not known whole: B deletes none of the four files it lacks and says why; once the script answers whole
// again both computers are in step, and deletions travel both ways as before.
TEST_F(TwoComputersOnAScript, AnIndexAnswerThatBreaksOffDeletesNothing)
{
    for (int i = 1; i <= 6; ++i)
        a->write(QStringLiteral("f%1.txt").arg(i), QByteArray("Inhalt ") + QByteArray::number(i), kMonday);
    a->run(kDeleteBothWays);
    b->run(kDeleteBothWays);
    ASSERT_EQ(b->read(QStringLiteral("f6.txt")), QByteArray("Inhalt 6")) << eventsOf(*b);
    const auto deletes = [](const RunComputer& c) {
        return c.recorder.events.filter(QStringLiteral("ListStartAction(delete"));
    };
    for (const char* cut : {"2", "2 fatal"}) {
        SCOPED_TRACE(cut);
        setSwitch(script, QStringLiteral("index-cut"), cut);
        b->run(kDeleteBothWays);
        EXPECT_TRUE(deletes(*b).isEmpty()) << eventsOf(*b);
        EXPECT_EQ(b->recorder.warnings.filter(QStringLiteral("nicht als vollständig bestätigt")).size(), 1)
            << eventsOf(*b);
        QFile::remove(script.recordsFolder() + QStringLiteral("/index-cut"));
        for (RunComputer* each : {a.get(), b.get(), a.get(), b.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(deletes(*each).isEmpty()) << eventsOf(*each);
        }
        for (RunComputer* each : {a.get(), b.get()}) {
            EXPECT_FALSE(reportedFailure(*each)) << eventsOf(*each);
            for (int i = 1; i <= 6; ++i)
                EXPECT_EQ(each->read(QStringLiteral("f%1.txt").arg(i)), QByteArray("Inhalt ") + QByteArray::number(i));
        }
    }
    ASSERT_TRUE(QFile::remove(a->path(QStringLiteral("f1.txt"))));
    ASSERT_TRUE(QFile::remove(b->path(QStringLiteral("f2.txt"))));
    for (RunComputer* each : {a.get(), b.get(), a.get()})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {a.get(), b.get()}) {
        EXPECT_FALSE(each->exists(QStringLiteral("f1.txt"))) << eventsOf(*each);
        EXPECT_FALSE(each->exists(QStringLiteral("f2.txt"))) << eventsOf(*each);
        EXPECT_EQ(each->read(QStringLiteral("f3.txt")), QByteArray("Inhalt 3"));
    }
}

// A script written before the end line existed answers every index without it. A deletes a file on purpose:
// its record goes. B and C hold the file in step; the index that lacks it is not known whole, so neither
// deletes it nor sends it up again, both name it and fail, and A does not get it back. New files and
// changes still travel.
TEST_F(TwoComputersOnAScript, AScriptWithoutTheEndLineNeitherDeletesNorBringsBackAFile)
{
    RunComputer c(root, QStringLiteral("c"), script.url(QStringLiteral("/s.php?")));
    setSwitch(script, QStringLiteral("no-end-line"));
    for (const char* name : {"brief.txt", "notiz.txt", "rechnung.txt"})
        a->write(QLatin1String(name), QByteArray("von A: ") + name, kMonday);
    for (RunComputer* each : {a.get(), b.get(), &c})
        each->run(kDeleteBothWays);
    for (RunComputer* each : {b.get(), &c})
        ASSERT_EQ(each->read(QStringLiteral("notiz.txt")), QByteArray("von A: notiz.txt")) << eventsOf(*each);
    ASSERT_EQ(scriptRecords(script).size(), 3);

    ASSERT_TRUE(QFile::remove(a->path(QStringLiteral("notiz.txt"))));
    a->run(kDeleteBothWays);
    const auto names = [&] { return QStringList(scriptRecords(script).values()); };
    ASSERT_FALSE(names().contains(QStringLiteral("notiz.txt"))) << eventsOf(*a);
    b->write(QStringLiteral("rechnung.txt"), "von B geändert", kTuesday);
    b->write(QStringLiteral("neu.txt"), "von B neu", kTuesday);
    const QString named = QStringLiteral("notiz.txt: fehlt im Index ohne Schlusszeile");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (RunComputer* each : {b.get(), &c, a.get()}) {
            each->run(kDeleteBothWays);
            EXPECT_TRUE(each->recorder.events.filter(QStringLiteral("ListStartAction(delete")).isEmpty())
                << eventsOf(*each);
            EXPECT_FALSE(names().contains(QStringLiteral("notiz.txt"))) << eventsOf(*each);
        }
        for (RunComputer* each : {b.get(), &c}) {
            EXPECT_EQ(each->read(QStringLiteral("notiz.txt")), QByteArray("von A: notiz.txt"));
            EXPECT_TRUE(reportedFailure(*each)) << eventsOf(*each);
            EXPECT_EQ(each->recorder.warnings.filter(named).size(), 1) << eventsOf(*each);
        }
        EXPECT_FALSE(a->exists(QStringLiteral("notiz.txt"))) << eventsOf(*a);
        EXPECT_FALSE(reportedFailure(*a)) << eventsOf(*a);
    }
    for (RunComputer* each : {a.get(), b.get(), &c}) {
        EXPECT_EQ(each->read(QStringLiteral("rechnung.txt")), QByteArray("von B geändert"));
        EXPECT_EQ(each->read(QStringLiteral("neu.txt")), QByteArray("von B neu"));
    }
}
