// Listing a Maildir of 10,000 mails as the Outlook connector does (entry ID, date and record per mail), the
// first time and again with nothing changed.
#include "outlook/OutlookClass.h"
#include "platform/mailstore/MailItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One directory serves the whole process: the first call creates it, both benchmarks share the
// store in it, and it is removed when the statics are destroyed at exit.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A store whose inbox holds count mails with a text and one attachment each.
void makeStore(int count)
{
    const QString inbox = scratch().path() + QStringLiteral("/Persönliche Ordner/Posteingang");
    // Set on each call, even when the mails are already there, and before listInbox() connects.
    qputenv("VUSK_MAIL_ROOT", scratch().path().toLocal8Bit());
    // An existing cur folder counts as a finished store whatever its size: a later call with
    // another count would keep the first mails. Both benchmarks ask for 10,000, so the second
    // reuses them.
    if (QFile::exists(inbox + QStringLiteral("/cur")))
        return;
    for (const char* part : {"/cur", "/new", "/tmp"})
        QDir().mkpath(inbox + QLatin1String(part));
    for (int i = 0; i < count; ++i) {
        // The counter makes each name unique: i = 5 gives "1700000005.M5P1.bench:2,S", where the S
        // after "2," is Maildir's flag for a seen mail.
        QFile f(inbox + QStringLiteral("/cur/%1.M%2P1.bench:2,S").arg(1700000000 + i).arg(i));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        f.write(
            QStringLiteral("From: Anna Alt <anna@example.org>\r\nTo: Bert <bert@example.org>\r\n"
                           "Subject: Nachricht %1\r\nMessage-ID: <%1@bench.example>\r\n"
                           "Date: Tue, 05 Mar 2024 12:30:00 +0000\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                           "Hallo, dies ist Nachricht %1.\r\n--b\r\nContent-Type: application/pdf\r\n"
                           "Content-Disposition: attachment; filename=anlage%1.pdf\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n--b--\r\n")
                .arg(i)
                .toUtf8());
    }
}

// Walks the inbox until GetNextItem() returns an empty ID. The summed lengths give the caller a
// result that depends on every read, so none can be optimised away.
qint64 listInbox()
{
    OutlookClass outlook;
    outlook.Connect(QStringLiteral("outlook:///inbox/"));
    outlook.EnumInit();
    qint64 total = 0;
    QString keywords;
    for (QString id = outlook.GetNextItem(); !id.isEmpty(); id = outlook.GetNextItem()) {
        total += outlook.Item()->Get(QStringLiteral("LastModificationTime")).value_or(QString()).size();
        total += outlook.GetData(false, keywords).size();
    }
    return total;
}

void ListMaildirFirstTime(benchmark::State& state)
{
    makeStore(int(state.range(0)));
    for (auto _ : state) {
        // Inside the timed loop, so that each of the three iterations starts without records, not
        // just the first.
        OutlookClass::ForgetRecords();
        benchmark::DoNotOptimize(listInbox());
    }
}

void ListMaildirAgain(benchmark::State& state)
{
    makeStore(int(state.range(0)));
    // An untimed pass first, so that even the first measured listing is a repeat.
    listInbox();
    for (auto _ : state)
        benchmark::DoNotOptimize(listInbox());
}

BENCHMARK(ListMaildirFirstTime)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ListMaildirAgain)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
