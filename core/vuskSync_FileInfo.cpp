/*
 * Reads one known state of a file from its stored text or from the disk, and decides whether the
 * exchange data descends from a given version. A stored state is cut at "|" and its numbers are
 * parsed leniently, so damaged fields become 0 instead of errors. Descent is looked up first in
 * the dated entries of Before, then among the short hashes of BeforeOlder, which can only be
 * compared by hashing the version in question the same way.
 */
#include "core/vuskSync_FileInfo.h"

#include "base/StdFile.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdTime.h"
#include "core/vuskSyncModuleCompare.h"

#include <QCryptographicHash>
#include <QStringList>

#include <limits>

namespace {

// A stored whole number; "" or a text that is none gives 0. Numbers written unsigned (a CRC above
// 2147483647) keep their 32 bits.
qint32 storedNumber(QStringView field)
{
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<quint32>::max())
        return 0;
    // 4294967295 passes the range check and becomes -1 here: the same 32 bits, read as signed.
    return qint32(quint32(value));
}

// A stored size in bytes, any 64-bit whole number; "" or a text that is none gives 0.
qint64 storedSize(QStringView field)
{
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

const QLatin1StringView RestoredMark("restored");

} // namespace

void vuskSync_FileInfo::SetVersion(QStringView text)
{
    // Taken from the whole text, so "|||" counts as an existing file with an empty date and size
    // 0.
    Exists = !text.isEmpty();
    // The fields between "|" one after the other, as StdModul::GetToken takes them, without copying the rest.
    QStringView rest = text;
    // Once the last bar is passed, rest is null and further calls give empty fields; a short text
    // such as "D|5" thus leaves CRC 0 and DatumLocal empty.
    const auto token = [&rest] {
        const qsizetype bar = rest.indexOf(u'|');
        const QStringView head = bar < 0 ? rest : rest.first(bar);
        rest = bar < 0 ? QStringView() : rest.sliced(bar + 1);
        return head;
    };
    const QStringView datum = token();
    Datum = datum.toString();
    size = storedSize(token());
    CRC = storedNumber(token());
    DatumLocal = token().toString();
    Restored = token() == RestoredMark;
}

QString vuskSync_FileInfo::RestoredVersion(const QString& text)
{
    QStringList fields = text.split(QLatin1Char('|'));
    // Pads or cuts to exactly four fields, so the mark always lands in the fifth: "D|5" becomes
    // "D|5|||restored", and a text already marked does not get a second mark.
    fields.resize(4);
    fields << RestoredMark.toString();
    return fields.join(QLatin1Char('|'));
}

void vuskSync_FileInfo::SetFile(qint16 checkmethod)
{
    const QString file = Path + filename;
    DatumLocal.clear();
    if (StdModul::FileExists(file)) {
        Datum = StdModul::DateToStamp(StdModul::GetFileDate(file));
        size = StdModul::SafeFileLength(file);
        CRC = (checkmethod & 4) ? StdFile::FileCrc32(file) : 0;
    } else {
        Datum.clear();
        size = 0;
        CRC = 0;
    }
}

QString vuskSync_FileInfo::GetDatum(bool uselocaldate) const
{
    return (uselocaldate && !DatumLocal.isEmpty()) ? DatumLocal : Datum;
}

QString vuskSync_FileInfo::ToString() const
{
    QString text = QLatin1Char('[') + Path + QLatin1Char(']') + filename + QStringLiteral(", Date=") + Datum;
    if (!DatumLocal.isEmpty())
        text += QLatin1Char('|') + DatumLocal;
    text += QStringLiteral(", Size=") + QString::number(size) + QStringLiteral(", Exists=") +
            (Exists ? QStringLiteral("True") : QStringLiteral("False"));
    return text;
}

bool vuskSync_FileInfo::MadeOn(const vuskSync_FileInfo& version) const
{
    if (!version.Exists || version.Datum.isEmpty())
        return false;
    for (QStringView entry : QStringView(Before).split(u';', Qt::SkipEmptyParts)) {
        // The last slash parts date and size, so a date holding slashes itself stays whole; an
        // entry without a date is skipped.
        const qsizetype slash = entry.lastIndexOf(u'/');
        if (slash <= 0)
            continue;
        vuskSync_FileInfo earlier;
        earlier.Exists = true;
        earlier.Datum = entry.first(slash).toString();
        bool ok = false;
        earlier.size = entry.sliced(slash + 1).toLongLong(&ok);
        // Without ok, an unreadable size would count as 0 and could match an empty file.
        if (ok && earlier.size == version.size && vuskSyncModule::CompareFileInfo(earlier, version, 1) == 0)
            return true;
    }
    if (BeforeOlder.isEmpty())
        return false;
    const QString token = LineageToken(version.Datum, version.size);
    if (token.isEmpty())
        return false;
    // Steps by whole tokens: a match at any other position would join the end of one token to the
    // start of the next. An incomplete tail is ignored.
    for (qsizetype at = 0; at + kLineageToken <= BeforeOlder.size(); at += kLineageToken) {
        if (QStringView(BeforeOlder).sliced(at, kLineageToken) == token)
            return true;
    }
    return false;
}

QString vuskSync_FileInfo::LineageToken(const QString& date, qint64 size)
{
    const QString utc = StdTime::LocalTextToUtc(date);
    if (utc.size() < 14)
        return {};
    const QByteArray text = utc.left(14).toLatin1() + '/' + QByteArray::number(size);
    // 36 bits: a version taken for another one once in billions of tries.
    const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha1).first(5);
    // Five bytes encode to seven characters and a "="; the first six are filled by hash bits
    // alone, so no padding gets into a token.
    return QString::fromLatin1(hash.toBase64(QByteArray::Base64UrlEncoding).first(kLineageToken));
}
