// The main window at many files beside a plain QTreeView over a QStandardItemModel of the same rows: the start,
// the index list, opening every folder of the file list at once, a column sort both ways, the longest time the
// window could not answer, and the peak memory. Each window runs as a process of its own, both in the same
// run of this program (alternating when there are several rounds), so the ratios hold on a busy machine too.
//
//   bench_window [FILES] [ROUNDS] [DIR]  (100000 files, 1 round; work in DIR, which is prepared when it holds
//                                        no configuration yet and kept, else in a new folder under $BENCH_DIR
//                                        or /tmp that is removed afterwards)
//   bench_window prepare DIR FILES     FILES small files in FILES/100 folders, their configuration and the
//                                      exchange folder's index after a first upload
//   bench_window reference DIR         the plain QTreeView
//   bench_window window DIR            the program's main window, started as the program starts it
//
// The two windows print one line "STEP SECONDS" per step and "peak_kb K". The steps:
//   start         from main() to the window on screen with the configuration's items loaded (the reference
//                 reads the configuration's item lines into its model; ours shows the configuration's page)
//   index-list    the flat list of every file of the index, from the exchange folder's index file to the
//                 painted list (ours: the command "Index anzeigen")
//   expand-all    every folder of the item tree opened at once (ours: a press in the header left of the
//                 captions on the file list, which reads each folder from the disk and shows each file's state,
//                 as a person opening it would; the reference's model holds every row already)
//   sort-up, sort-down   the index list sorted by its first column, ascending (it already is) and descending
//   *-stall       the longest time the event loop did not run during that step
//   *-cpu         the processor time (user and system) the step took, which a busy machine stretches less
#include "app/SyncControl.h"
#include "app/SyncForm.h"
#include "app/SyncModuleExe.h"
#include "base/StdRes.h"
#include "bench/EngineErrorCounter.h"
#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "transport/SyncEngineTransport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QProcess>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sys/resource.h>

namespace {

constexpr int kFilesPerFolder = 100;

QElapsedTimer& sinceStart()
{
    static QElapsedTimer clock;
    return clock;
}

void report(const char* step, double seconds)
{
    std::printf("%s %.4f\n", step, seconds);
    std::fflush(stdout);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void reportPeak()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_kb %ld\n", usage.ru_maxrss);
}

// The longest gap between two passes of the event loop while it is armed (a timer due every 2 ms that can
// only fire when the loop runs).
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_gap.nsecsElapsed());
            m_gap.start();
        });
    }
    void arm()
    {
        m_longest = 0;
        m_gap.start();
        m_timer.start();
    }
    double disarm()
    {
        m_longest = std::max(m_longest, m_gap.nsecsElapsed());
        m_timer.stop();
        return m_longest / 1e9;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_gap;
    qint64 m_longest = 0;
};

// Runs one step and lets the window paint what it shows, then reports its time and its longest stall.
template <typename Step>
void measure(const char* name, StallProbe& probe, Step step)
{
    probe.arm();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const double stall = probe.disarm();
    report(name, seconds);
    report(QByteArray(QByteArray(name) + "-stall").constData(), stall);
    report(QByteArray(QByteArray(name) + "-cpu").constData(), cpu);
}

// ---- The tree, its configuration and its index.

QString configOf(const QString& dir)
{
    return dir + QStringLiteral("/Büro.sync");
}

int prepare(const QString& dir, int files)
{
    const QString docs = dir + QStringLiteral("/docs");
    const QString exchange = dir + QStringLiteral("/exchange/");
    const QDateTime when(QDate(2026, 1, 5), QTime(9, 0));
    for (int i = 0; i < files; ++i) {
        const QString folder = docs + QStringLiteral("/Ordner %1").arg(i / kFilesPerFolder, 4, 10, QLatin1Char('0'));
        if (i % kFilesPerFolder == 0)
            QDir().mkpath(folder);
        QFile out(folder + QStringLiteral("/Datei %1.txt").arg(i % kFilesPerFolder, 3, 10, QLatin1Char('0')));
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::number(i) + " Zeilen\n") < 0 || !out.flush() ||
            !out.setFileTime(when.addSecs(i % 3600), QFileDevice::FileModificationTime))
            return 1;
    }
    QDir().mkpath(exchange);
    std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    SyncDocument& doc = engine->Settings;
    doc.Clear();
    doc.setFilename(configOf(dir));
    doc.Name = QStringLiteral("Büro");
    doc.typ = QStringLiteral("pellvar");
    doc.SyncFolder = exchange;
    doc.FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
    doc.SetDir(QStringLiteral("Docs"), docs);
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Docs"));
    EngineErrorCounter errors;
    engine->setOwner(&errors);
    engine->Pellvar(QStringLiteral("scanadd"), QString());
    if (errors.errors > 0 || !doc.Save())
        return 1;
    return QFile::copy(configOf(dir), configOf(dir) + QStringLiteral(".orig")) ? 0 : 1;
}

// ---- The plain QTreeView.

// The file names of the index's file records, as a plain reader takes them from the file.
QStringList indexNames(const QString& dir)
{
    QFile in(dir + QStringLiteral("/exchange/index.dat"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray& line : in.readAll().split('\n')) {
        if (!line.contains("|Type=file|"))
            continue;
        const qsizetype at = line.indexOf("|Text=");
        const qsizetype end = line.indexOf('|', at + 1);
        names << QString::fromUtf8(line.mid(at + 6, end < 0 ? -1 : end - at - 6)).trimmed();
    }
    return names;
}

// The configuration's item lines as a tree: one blank of indent per level, the name after "=" up to ",".
void readItems(const QString& dir, QStandardItemModel& tree)
{
    QFile in(configOf(dir));
    if (!in.open(QIODevice::ReadOnly))
        return;
    std::vector<QStandardItem*> parents{tree.invisibleRootItem()};
    bool items = false;
    for (const QByteArray& raw : in.readAll().split('\n')) {
        const QByteArray line = raw.endsWith('\r') ? raw.chopped(1) : raw;
        if (!items) {
            items = line.startsWith("Path=") || line.startsWith("File=");
            if (!items)
                continue;
        }
        const qsizetype depth = line.size() - line.trimmed().size();
        const qsizetype eq = line.indexOf('=');
        const qsizetype comma = line.indexOf(',', eq);
        auto* item = new QStandardItem(QString::fromUtf8(line.mid(eq + 1, comma < 0 ? -1 : comma - eq - 1)));
        parents.resize(size_t(std::min<qsizetype>(depth, qsizetype(parents.size()) - 1) + 1));
        parents.back()->appendRow({item,
                                   new QStandardItem(QStringLiteral("1")),
                                   new QStandardItem(QStringLiteral("unverändert")),
                                   new QStandardItem()});
        parents.push_back(item);
    }
}

int reference(const QString& dir)
{
    StallProbe probe;
    QMainWindow window;
    auto* view = new QTreeView;
    QStandardItemModel tree;
    tree.setHorizontalHeaderLabels(
        {QStringLiteral("Datei"), QStringLiteral("Uploads"), QStringLiteral("Status"), QStringLiteral("Aktion")});
    readItems(dir, tree);
    view->setModel(&tree);
    window.setCentralWidget(view);
    window.resize(900, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QCoreApplication::processEvents();
    report("start", sinceStart().nsecsElapsed() / 1e9);

    QStandardItemModel flat;
    measure("index-list", probe, [&] {
        const QStringList names = indexNames(dir);
        flat.setHorizontalHeaderLabels({QStringLiteral("Datei")});
        QStandardItem* root = flat.invisibleRootItem();
        for (const QString& name : names)
            root->appendRow(new QStandardItem(name));
        view->setModel(&flat);
    });
    measure("sort-up", probe, [&] { view->sortByColumn(0, Qt::AscendingOrder); });
    measure("sort-down", probe, [&] { view->sortByColumn(0, Qt::DescendingOrder); });

    view->setModel(&tree);
    QCoreApplication::processEvents();
    measure("expand-all", probe, [&] { view->expandAll(); });
    reportPeak();
    return 0;
}

// ---- The program's main window.

int window(const QString& dir)
{
    QFile::remove(configOf(dir));
    QFile::copy(configOf(dir) + QStringLiteral(".orig"), configOf(dir));
    // The rest runs once the program's own start has shown its window and entered the event loop.
    QTimer::singleShot(0, [dir] {
        auto* form = qobject_cast<SyncForm*>(MainWindowHandle);
        if (!form || !QTest::qWaitForWindowExposed(form)) {
            std::fprintf(stderr, "no main window\n");
            QCoreApplication::exit(1);
            return;
        }
        form->resize(900, 700);
        QCoreApplication::processEvents();
        report("start", sinceStart().nsecsElapsed() / 1e9);

        SyncControl& control = *form->SyncControl1;
        vuskSheet& sheet = *control.vuskSheet1;
        StallProbe probe;
        measure("index-list", probe, [&] { control.DoCommand(SyncCommand::IndexList); });
        if (sheet.Count() == 0)
            std::fprintf(stderr, "the index list is empty\n");
        measure("sort-up", probe, [&] { sheet.QuickSort(1, 1); });
        measure("sort-down", probe, [&] { sheet.QuickSort(1, -1); });

        // The file list; the first press opens the one top row (the documents), the second closes every row,
        // the third opens every row, so that every folder is read.
        control.DoCommand(SyncCommand::Refresh);
        const auto pressLeftOfCaptions = [&] {
            QTest::mousePress(sheet.P_Header(), Qt::LeftButton, Qt::KeyboardModifiers(), QPoint(1, 2));
            QTest::mouseRelease(sheet.P_Header(), Qt::LeftButton, Qt::KeyboardModifiers(), QPoint(1, 2));
        };
        pressLeftOfCaptions();
        pressLeftOfCaptions();
        measure("expand-all", probe, pressLeftOfCaptions);
        std::fprintf(stderr, "file list rows %d\n", sheet.Count());
        reportPeak();
        QCoreApplication::exit(0);
    });
    return SyncModuleExe::Main({configOf(dir), QStringLiteral("-ini"), dir + QStringLiteral("/sync.ini")});
}

// ---- The driver.

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool runPart(const QString& part, const QString& dir, std::map<QString, std::vector<double>>& values)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = dir + QStringLiteral("/home-") + part;
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("TMPDIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {part, dir});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(part));
        return false;
    }
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2)
            values[QString::fromLatin1(fields[0])].push_back(fields[1].toDouble());
    }
    return true;
}

void printTable(int files,
                int rounds,
                std::map<QString, std::vector<double>>& ref,
                std::map<QString, std::vector<double>>& ours)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("\n%d files in %d folders, %d round(s), load average %s\n\n",
                files,
                files / kFilesPerFolder,
                rounds,
                loadavg.readAll().split(' ').mid(0, 3).join(' ').constData());
    std::printf("| step | QTreeView | our window | ratio | goal |\n|---|---|---|---|---|\n");
    for (const char* step : {"start",
                             "index-list",
                             "index-list-stall",
                             "index-list-cpu",
                             "expand-all",
                             "expand-all-stall",
                             "expand-all-cpu",
                             "sort-up",
                             "sort-down"}) {
        const double r = median(ref[QString::fromLatin1(step)]);
        const double o = median(ours[QString::fromLatin1(step)]);
        std::printf("| %s | %.3f s | %.3f s | %.1fx | <= 2x |\n", step, r, o, r > 0 ? o / r : 0.0);
    }
    const double r = median(ref[QStringLiteral("peak_kb")]);
    const double o = median(ours[QStringLiteral("peak_kb")]);
    std::printf("| peak memory | %.0f MB | %.0f MB | %.1fx | <= 2x |\n", r / 1024, o / 1024, r > 0 ? o / r : 0.0);
    std::fflush(stdout);
}

int drive(int files, int rounds, QString dir)
{
    const bool keep = !dir.isEmpty();
    if (!keep) {
        const QByteArray base = qgetenv("BENCH_DIR").isEmpty() ? QByteArray("/tmp") : qgetenv("BENCH_DIR");
        dir = QDir(QString::fromLocal8Bit(base))
                  .filePath(QStringLiteral("bench_window.%1").arg(QCoreApplication::applicationPid()));
    }
    QDir().mkpath(dir);
    bool ok = true;
    if (!QFile::exists(configOf(dir) + QStringLiteral(".orig"))) {
        std::fprintf(stderr, "preparing %d files in %s\n", files, qPrintable(dir));
        QProcess prepareStep;
        prepareStep.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/.config"));
        env.insert(QStringLiteral("TMPDIR"), dir);
        prepareStep.setProcessEnvironment(env);
        prepareStep.start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("prepare"), dir, QString::number(files)});
        ok = prepareStep.waitForFinished(-1) && prepareStep.exitCode() == 0;
    }
    std::map<QString, std::vector<double>> ref, ours;
    for (int round = 0; ok && round < rounds; ++round) {
        std::fprintf(stderr, "round %d\n", round + 1);
        ok = runPart(QStringLiteral("reference"), dir, ref) && runPart(QStringLiteral("window"), dir, ours);
    }
    if (ok)
        printTable(files, rounds, ref, ours);
    if (!keep)
        QDir(dir).removeRecursively();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    sinceStart().start();
    const QByteArray command = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (command == "prepare" && argc == 4) {
        QCoreApplication app(argc, argv);
        return prepare(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    if (command == "reference" && argc == 3) {
        QApplication app(argc, argv);
        return reference(QString::fromLocal8Bit(argv[2]));
    }
    if (command == "window" && argc == 3) {
        SyncModuleExe::PrepareDisplay();
        QApplication app(argc, argv);
        app.setApplicationName(QStringLiteral("sync"));
        SyncModuleExe::InstallPrompter();
        return window(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : 100000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 1;
    return drive(files, rounds, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
}
