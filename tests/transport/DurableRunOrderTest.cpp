// A run killed right after it renamed the new index into place, with its renames and disk syncs recorded in
// order: every data file the index names reached the disk (its content and its name in the folder) before
// that rename, whatever the form of the data files, and the other computer gets every file from it.
#include "RunComputer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Form
{
    const char* name;
    const char* flags;
};

class DurableRunOrder : public ::testing::TestWithParam<Form>
{
protected:
    void packed(RunComputer& c)
    {
        c.settings().flags = QString::fromLatin1(GetParam().flags);
        c.settings().EncryptExtension = QStringLiteral(".bf");
        c.settings().SavedKey = QStringLiteral("Schlüssel");
    }
};

struct Step
{
    QString kind; // "rename", "fsync" or "syncfs"
    QString path; // the synced file, or the rename's source
    QString target;
};

QList<Step> readSteps(const QString& log)
{
    QFile in(log);
    in.open(QIODevice::ReadOnly);
    QList<Step> steps;
    for (const QByteArray& line : in.readAll().split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            continue;
        const QStringList parts = QString::fromUtf8(line.mid(blank + 1)).split(QLatin1Char('\t'));
        steps.append({QString::fromUtf8(line.left(blank)), parts.value(0), parts.value(1)});
    }
    return steps;
}

TEST_P(DurableRunOrder, EveryDataFileIsOnTheDiskBeforeTheIndexThatNamesIt)
{
    TempDir root;
    QDir().mkpath(root.file(QStringLiteral("exchange")));
    const QString exchange = QFileInfo(root.file(QStringLiteral("exchange"))).canonicalFilePath() + QLatin1Char('/');
    RunComputer a(root, QStringLiteral("a"), exchange);
    packed(a);
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 24; ++i) {
        const QString name = QStringLiteral("f%1/doc%2.txt").arg(i % 3).arg(i);
        files.insert(name, QByteArray(100 + 700 * i, char('a' + i)));
        a.write(name, files.value(name), QDateTime(QDate(2025, 3, 1), QTime(8, i)));
    }
    ASSERT_TRUE(a.settings().Save());

    const QString log = root.file(QStringLiteral("order.log"));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SYNC_ORDER_RECORDER));
    environment.insert(QStringLiteral("VUSK_ORDER_LOG"), log);
    environment.insert(QStringLiteral("VUSK_KILL_AFTER_RENAME"), QStringLiteral("/exchange/index.dat"));
    // The killed run's private temporary folder goes with the test's folder.
    QDir().mkpath(root.file(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("TMPDIR"), root.file(QStringLiteral("tmp")));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral(SYNC_COMPUTER), {a.settings().filename(), QStringLiteral("scanadd")});
    ASSERT_TRUE(run.waitForFinished(120000));
    ASSERT_EQ(run.exitStatus(), QProcess::CrashExit) << "not killed at the index:\n" << run.readAll().toStdString();

    const QList<Step> steps = readSteps(log);
    const auto index = std::find_if(steps.begin(), steps.end(), [&](const Step& s) {
        return s.kind == QLatin1String("rename") && s.target == exchange + QLatin1String("index.dat");
    });
    ASSERT_NE(index, steps.end());
    const qsizetype end = index - steps.begin();
    // A sync of the file system after a step covers it; so does one of the file before its rename (its
    // content) together with one of its folder after it (its name).
    const auto syncedBetween = [&](qsizetype from, qsizetype to, const QString& path) {
        for (qsizetype i = from; i < to; ++i) {
            if (steps.at(i).kind == QLatin1String("syncfs") ||
                (steps.at(i).kind == QLatin1String("fsync") && steps.at(i).path == path))
                return true;
        }
        return false;
    };
    int dataFiles = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const Step& step = steps.at(i);
        if (step.kind != QLatin1String("rename") || !step.target.startsWith(exchange) ||
            step.target.contains(QLatin1String("index.dat")) || step.target.contains(QLatin1String("lock")))
            continue;
        ++dataFiles;
        const bool content = syncedBetween(i + 1, end, QString()) || syncedBetween(0, i, step.path);
        const bool name = syncedBetween(i + 1, end, QFileInfo(step.target).absolutePath());
        EXPECT_TRUE(content && name) << step.target.toStdString() << (content ? ": name" : ": content")
                                     << " not on the disk before the index";
    }
    EXPECT_EQ(dataFiles, files.size());

    // The index the killed run left names every file whole.
    RunComputer b(root, QStringLiteral("b"), exchange);
    packed(b);
    b.run();
    EXPECT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.errors.join(QLatin1Char('\n')).toStdString();
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_EQ(b.read(it.key()), it.value()) << it.key().toStdString();
}

// A run that finds nothing to carry waits for no disk: it saves nothing, and neither the release of its lock
// nor its copy of the index as loaded (a help for diagnosis) asks the file system to reach the disk. The run
// after a save (whose loaded index differs from the copy) and the one after that are both such runs.
TEST(QuietRun, AskedNoDiskSyncWhenNothingChanged)
{
    TempDir root;
    const QString exchange = root.file(QStringLiteral("exchange")) + QLatin1Char('/');
    QDir().mkpath(exchange);
    RunComputer a(root, QStringLiteral("a"), exchange);
    for (int i = 0; i < 6; ++i)
        a.write(QStringLiteral("f%1/doc%2.txt").arg(i % 2).arg(i), QByteArray(300 + i, char('a' + i)));
    ASSERT_TRUE(a.settings().Save());
    QDir().mkpath(root.file(QStringLiteral("tmp")));
    const auto runLogged = [&](const QString& log) {
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(SYNC_ORDER_RECORDER));
        environment.insert(QStringLiteral("VUSK_ORDER_LOG"), log);
        environment.insert(QStringLiteral("TMPDIR"), root.file(QStringLiteral("tmp")));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral(SYNC_COMPUTER), {a.settings().filename(), QStringLiteral("scanadd")});
        EXPECT_TRUE(run.waitForFinished(120000));
        const QByteArray output = run.readAll();
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        return output;
    };
    const QByteArray upload = runLogged(root.file(QStringLiteral("upload.log")));
    ASSERT_TRUE(upload.contains("ACTION")) << "the first run carried nothing:\n" << upload.toStdString();
    // The recorder sees the syncs of a run that saved: an empty record below is the run's, not the recorder's.
    const QList<Step> saved = readSteps(root.file(QStringLiteral("upload.log")));
    ASSERT_TRUE(std::any_of(saved.cbegin(), saved.cend(), [](const Step& step) { return step.kind != "rename"; }));
    for (const char* const name : {"after-save", "again"}) {
        const QString log = root.file(QString::fromLatin1(name) + QStringLiteral(".log"));
        const QByteArray output = runLogged(log);
        EXPECT_FALSE(output.contains("ACTION")) << name << " carried:\n" << output.toStdString();
        for (const Step& step : readSteps(log))
            EXPECT_EQ(step.kind, QLatin1String("rename"))
                << name << ": " << step.kind.toStdString() << ' ' << step.path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms,
                         DurableRunOrder,
                         ::testing::Values(Form{"plain", ""},
                                           Form{"zipped", "zip"},
                                           Form{"encrypted", "encrypt"},
                                           Form{"zippedAndEncrypted", "zip encrypt"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
