// Reading items of the store with one long value, as an import takes them (key, limits, parse) and a read of
// the value: a vCard 2.1 quoted-printable note soft-broken into lines of 76 characters, and a calendar item
// with one long DESCRIPTION. Both must stay linear in the length of the value.
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<MailFolder> folder(int number)
{
    static QTemporaryDir dir;
    qputenv("VUSK_MAIL_ROOT", dir.path().toLocal8Bit());
    static const auto store = MailStore::Open();
    return store->GetDefaultFolder(number);
}

qint64 readBody(int number, const QByteArray& text)
{
    const auto item = folder(number)->AddItem();
    if (!item->Import(text))
        return -1;
    return item->Get(QStringLiteral("Body")).value_or(QString()).size();
}

void ReadCardSoftBreaks(benchmark::State& state)
{
    // 73 characters and a soft break per line.
    const qint64 lines = state.range(0) * 1024 / 76;
    const QByteArray text =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Alt;Anna\r\nNOTE;ENCODING=QUOTED-PRINTABLE:" +
        QByteArray("Zeile mit Text =C3=A4=C3=B6 und noch mehr Text bis zum weichen Umbruch=\r\n").repeated(lines) +
        "Ende\r\nEND:VCARD\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(readBody(10, text));
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetComplexityN(text.size());
}

void ReadCalendarDescription(benchmark::State& state)
{
    const QByteArray text =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:lang\r\nSUMMARY:Lang\r\nDESCRIPTION:" +
        QByteArray(state.range(0) * 1024 * 1024, 'x') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(readBody(9, text));
    state.SetBytesProcessed(state.iterations() * text.size());
    state.SetComplexityN(text.size());
}

BENCHMARK(ReadCardSoftBreaks)
    ->Arg(64)
    ->Arg(256)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(ReadCalendarDescription)
    ->Arg(2)
    ->Arg(8)
    ->Arg(60)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
