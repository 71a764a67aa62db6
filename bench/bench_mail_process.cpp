// Three computers whose configuration holds their store's inbox with its folder Projekte, each run by the real
// program in a process of its own, on a local exchange folder. Every store holds flagged mails in Projekte, and
// B's deleted items hold 3,000 older mails. A's mail program delivers count mails (250 up to 5,000), which B
// receives; then it deletes them all (it moves them into A's deleted items), and B receives the deletions.
// The processor time of B's run per mail must not grow with their number, for a receive as for a deletion:
// the counters of the 5,000 mails stay within 1.5 times those of the 250.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

const QString kProgram = QStringLiteral(SYNC_PROGRAM);

// The processor time of the children waited for so far, in seconds.
double childSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A mail program's delivery of count mails into the Maildir, named by prefix.
void deliver(const QString& maildir, const QString& prefix, int count, const char* flags)
{
    for (const char* part : {"/cur", "/new", "/tmp"})
        QDir().mkpath(maildir + QLatin1String(part));
    for (int i = 0; i < count; ++i) {
        QFile f(
            maildir +
            QStringLiteral("/cur/%1.M%2P9.%3:2,%4").arg(1700000000 + i).arg(i).arg(prefix).arg(QLatin1String(flags)));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        f.write(QStringLiteral("From: Anna Alt <anna@example.org>\r\nTo: Bert <bert@example.org>\r\n"
                               "Subject: Nachricht %1 %2\r\nMessage-ID: <%1.%2@bench.example>\r\n"
                               "Date: Tue, 05 Mar 2024 12:30:00 +0000\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n\r\nHallo, dies ist Nachricht %1.\r\n")
                    .arg(prefix)
                    .arg(i)
                    .toUtf8());
    }
}

// A computer: its store, its configuration of the inbox and Projekte, and a home of its own.
struct Computer
{
    Computer(const QTemporaryDir& root, const QString& name, const QString& exchange)
        : folder(root.filePath(name))
        , mail(folder + QStringLiteral("/mail"))
        , config(folder + QStringLiteral("/Büro.sync"))
    {
        QDir().mkpath(folder + QStringLiteral("/home"));
        deliver(inbox(), QStringLiteral("leer"), 0, "");
        deliver(inbox() + QStringLiteral("/Projekte"), name, 40, "FS");
        QFile out(config);
        out.open(QIODevice::WriteOnly);
        out.write(QStringLiteral("Name=Büro\r\nType=pellvar\r\nSyncFolder=%1\r\nFilePattern=[ID][EXT]\r\n"
                                 "Flags=scanadd ?=ABaaaABABbC\r\n\r\nPath=outlook:///inbox/, scan\r\n")
                      .arg(exchange)
                      .toUtf8());
    }
    QString inbox() const { return mail + QStringLiteral("/Persönliche Ordner/Posteingang"); }
    QString deleted() const { return mail + QStringLiteral("/Persönliche Ordner/Gelöschte Objekte"); }
    // One run of the real program; false when it did not end well.
    bool run() const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString dir = folder + QStringLiteral("/home/") + QString::fromLatin1(name).toLower();
            QDir().mkpath(dir);
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QString::fromLatin1(name), dir);
        }
        env.insert(QStringLiteral("VUSK_MAIL_ROOT"), mail);
        process.setProcessEnvironment(env);
        process.start(kProgram,
                      {config,
                       QStringLiteral("-ini"),
                       folder + QStringLiteral("/sync.ini"),
                       QStringLiteral("-sync"),
                       QStringLiteral("-exit")});
        return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString folder;
    QString mail;
    QString config;
};

void ReceiveAndDelete(benchmark::State& state)
{
    const int count = int(state.range(0));
    double received = 0;
    double deleted = 0;
    for (auto _ : state) {
        QTemporaryDir root;
        const QString exchange = root.filePath(QStringLiteral("austausch")) + QLatin1Char('/');
        QDir().mkpath(exchange);
        Computer a(root, QStringLiteral("a"), exchange);
        Computer b(root, QStringLiteral("b"), exchange);
        Computer c(root, QStringLiteral("c"), exchange);
        deliver(b.deleted(), QStringLiteral("alt"), 3000, "S");
        for (const Computer* computer : {&a, &b, &c, &a, &b})
            if (!computer->run())
                state.SkipWithError("a run to bring the computers in step failed");
        deliver(a.inbox(), QStringLiteral("neu"), count, "");
        if (!a.run())
            state.SkipWithError("A's run failed");
        double start = childSeconds();
        if (!b.run())
            state.SkipWithError("B's receive failed");
        received += childSeconds() - start;
        if (QDir(b.inbox() + QStringLiteral("/cur")).entryList(QDir::Files).size() != count)
            state.SkipWithError("B lacks mails A holds");
        deliver(a.deleted(), QStringLiteral("leer"), 0, "");
        const QDir cur(a.inbox() + QStringLiteral("/cur"));
        for (const QString& name : cur.entryList(QDir::Files))
            QFile::rename(cur.filePath(name), a.deleted() + QStringLiteral("/cur/") + name);
        if (!a.run())
            state.SkipWithError("A's run failed");
        start = childSeconds();
        if (!b.run())
            state.SkipWithError("B's run of the deletions failed");
        const double taken = childSeconds() - start;
        deleted += taken;
        if (!QDir(b.inbox() + QStringLiteral("/cur")).entryList(QDir::Files).isEmpty())
            state.SkipWithError("B keeps mails A deleted");
        state.SetIterationTime(taken);
    }
    state.counters["receive_ms_per_mail"] = received * 1000 / double(state.iterations()) / count;
    state.counters["delete_ms_per_mail"] = deleted * 1000 / double(state.iterations()) / count;
}

BENCHMARK(ReceiveAndDelete)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
