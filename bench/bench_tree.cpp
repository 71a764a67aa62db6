// The whole engine on a large generated tree, one run per process as the scheduler starts it, driven by
// bench/tree_vs_tools (which also runs the tools it is compared with). Commands:
//
//   bench_tree tree DIR FILES           writes FILES files of 100-20,000 random bytes in FILES/100 folders
//   bench_tree change DIR PERCENT ROUND rewrites every (100/PERCENT)-th file with other bytes of the same size
//   bench_tree config CONFIG DOCS EXCHANGE [zip]   writes a configuration ("zip": zipped and encrypted)
//   bench_tree run CONFIG               one run of the configuration, then its save (as the scheduler's
//                                       "sync CONFIG -sync -exit" runs it, without the window)
//   bench_tree measure -- PROGRAM ARGS  runs a program as a process of its own
//
// "measure" prints one line "seconds S peak_kb K": the wall time of the whole process, from its start to its
// end, and its peak resident memory. The engine ("measure -- bench_tree run CONFIG") and the tools it is
// compared with are measured this way alike.
#include "bench/EngineErrorCounter.h"
#include "core/vuskSyncModuleSettings.h"
#include "transport/SyncEngineTransport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kFilesPerFolder = 100;

QString relativeName(int index)
{
    return QStringLiteral("folder%1/file%2.dat")
        .arg(index / kFilesPerFolder, 4, 10, QLatin1Char('0'))
        .arg(index % kFilesPerFolder, 3, 10, QLatin1Char('0'));
}

QByteArray randomBytes(QRandomGenerator& random, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

// The date is set once the data has left the write buffer: a write after it would give the file the time
// of the write instead.
bool writeFile(const QString& path, const QByteArray& bytes, const QDateTime& when)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() || !out.flush())
        return false;
    return out.setFileTime(when, QFileDevice::FileModificationTime);
}

int makeTree(const QString& dir, int files)
{
    QRandomGenerator random(20261213);
    const QDateTime when(QDate(2026, 1, 5), QTime(9, 0));
    for (int i = 0; i < files; ++i) {
        const QString path = dir + QLatin1Char('/') + relativeName(i);
        if (i % kFilesPerFolder == 0)
            QDir().mkpath(QFileInfo(path).absolutePath());
        if (!writeFile(path, randomBytes(random, 100 + random.bounded(19901)), when.addSecs(i % 3600)))
            return 1;
    }
    return 0;
}

int changeTree(const QString& dir, int percent, int round)
{
    QRandomGenerator random{quint32(round)};
    const QDateTime when = QDateTime(QDate(2026, 2, 1), QTime(9, 0)).addSecs(round * 60);
    const int step = 100 / std::max(1, percent);
    for (int i = round % step;; i += step) {
        const QString path = dir + QLatin1Char('/') + relativeName(i);
        if (!QFileInfo::exists(path))
            return 0;
        if (!writeFile(path, randomBytes(random, QFileInfo(path).size()), when))
            return 1;
    }
}

int writeConfig(const QString& config, const QString& docs, const QString& exchange, bool packed)
{
    std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    SyncDocument& doc = engine->Settings;
    doc.Clear();
    doc.setFilename(config);
    doc.Name = QFileInfo(config).baseName();
    doc.typ = QStringLiteral("pellvar");
    doc.SyncFolder = exchange + QLatin1Char('/');
    doc.FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
    doc.SetDir(QStringLiteral("Docs"), docs);
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Docs"));
    if (packed) {
        doc.flags = QStringLiteral("zip encrypt");
        doc.EncryptExtension = QStringLiteral(".bf");
        doc.SavedKey = QStringLiteral("bench key 2026");
    }
    QDir().mkpath(docs);
    QDir().mkpath(exchange);
    return doc.Save() ? 0 : 1;
}

int runConfig(const QString& config)
{
    // The program always has its settings file (beside it, or "-ini"); here one per computer's home.
    IniFilePath = QDir::homePath() + QStringLiteral("/sync.ini");
    std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    engine->Settings.Load(config);
    EngineErrorCounter errors;
    engine->setOwner(&errors);
    engine->Pellvar(QStringLiteral("scanadd"), QString());
    const bool saved = engine->Settings.Save();
    return errors.errors == 0 && saved ? 0 : 1;
}

int measure(char** argv)
{
    QElapsedTimer clock;
    clock.start();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("seconds %.3f peak_kb %ld\n", clock.nsecsElapsed() / 1e9, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 3 && QByteArray(argv[1]) == "measure" && QByteArray(argv[2]) == "--")
        return measure(argv + 3);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    if (command == QLatin1String("tree") && args.size() == 4)
        return makeTree(args.at(2), args.at(3).toInt());
    if (command == QLatin1String("change") && args.size() == 5)
        return changeTree(args.at(2), args.at(3).toInt(), args.at(4).toInt());
    if (command == QLatin1String("config") && args.size() >= 5)
        return writeConfig(args.at(2), args.at(3), args.at(4), args.value(5) == QLatin1String("zip"));
    if (command == QLatin1String("run") && args.size() == 3)
        return runConfig(args.at(2));
    std::fprintf(stderr, "usage: see the head of bench/bench_tree.cpp\n");
    return 64;
}
