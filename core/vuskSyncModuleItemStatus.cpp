/*
 * Turns a configuration item and its index record into the states that DecideItemStatus passes on,
 * and repeats the decision until it is final or cancelled. Numbers in a record object are read
 * straight from its bytes when they are plain digits and through text otherwise; unreadable ones
 * become 0. The last two functions serve an external comparison and do not touch the status.
 */
#include "core/vuskSyncModuleItemStatus.h"

#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "core/SyncDifferenceViewer.h"
#include "core/SyncStatusStatistics.h"
#include "core/vuskSyncModuleSettings.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_Item.h"

#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <limits>

namespace vuskSyncModule {

namespace {

// A stored whole number; anything else gives 0. A CRC written unsigned keeps its 32 bits.
qint32 storedNumber(const QString& field)
{
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok);
    // The range runs from the signed minimum to the unsigned maximum, so a CRC is accepted in
    // either notation.
    if (!ok || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<quint32>::max())
        return 0;
    // 4294967295 comes out as -1, and -1 itself goes through the same bits back to -1.
    return qint32(quint32(value));
}

// The same of a value as written in a record: plain digits are read as they stand.
qint32 storedNumber(QByteArrayView raw)
{
    const bool negative = raw.startsWith('-');
    const QByteArrayView digits = negative ? raw.sliced(1) : raw;
    // Blanks, other characters, an empty value or more than 10 digits take the text route. Ten
    // digits cover the whole 32-bit range and cannot overflow the 64-bit sum below.
    if (digits.isEmpty() || digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return storedNumber(vuskSync_DataItem::RawValue(raw));
    qint64 value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    if (negative)
        value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<quint32>::max())
        return 0;
    return qint32(quint32(value));
}

// A stored size in bytes: any 64-bit whole number, plain digits read as they stand; anything else gives 0.
qint64 storedSize(QByteArrayView raw)
{
    const bool negative = raw.startsWith('-');
    const QByteArrayView digits = negative ? raw.sliced(1) : raw;
    // Any 18-digit number fits in 64 bits; a 19-digit one may not, so it goes to toLongLong, which
    // reports overflow and so gives 0.
    if (digits.isEmpty() || digits.size() > 18 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qint64 value = vuskSync_DataItem::RawValue(raw).trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }
    qint64 value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return negative ? -value : value;
}

qint64 storedSize(const QString& field)
{
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

vuskSync_FileInfo LastSyncInfo(const vuskSync_Item& item, bool directSync)
{
    vuskSync_FileInfo I;
    I.filename = item.ParameterFilename();
    PackedText::Buffer version;
    I.SetVersion(item.ParameterVersion(version));
    I.Exclude = item.Key.contains(QLatin1String("Exclude"));
    // The record's presence, without making its text.
    I.OnlyInSync = item.SyncData && !item.SyncData->isEmpty() && !directSync && item.flags == SyncItemFlag::New;
    // Set for every new item, while OnlyInSync also needs a non-empty record and a run that is not
    // direct.
    I.NoSync = item.flags == SyncItemFlag::New;
    I.id = item.ParameterID();
    return I;
}

vuskSync_FileInfo ExchangeInfo(const QString& syncFolder, const QString& dataFile, const QString& record)
{
    vuskSync_FileInfo X;
    X.Path = syncFolder.endsWith(QLatin1Char('?')) ? syncFolder.chopped(1) : syncFolder;
    X.filename = dataFile;
    X.Exists = !dataFile.isEmpty() && !record.isEmpty();
    X.Datum = StdModul::GetPropertyValue(record, QStringLiteral("DataDate"));
    X.size = storedSize(StdModul::GetPropertyValue(record, QStringLiteral("DataSize")));
    X.CRC = storedNumber(StdModul::GetPropertyValue(record, QStringLiteral("DataCRC")));
    X.Before = StdModul::GetPropertyValue(record, QStringLiteral("DataBefore"));
    X.BeforeOlder = StdModul::GetPropertyValue(record, QStringLiteral("DataBeforeOlder"));
    return X;
}

vuskSync_FileInfo ExchangeInfo(const QString& syncFolder, const QString& dataFile, const vuskSync_DataItem* record)
{
    vuskSync_FileInfo X;
    X.Path = syncFolder.endsWith(QLatin1Char('?')) ? syncFolder.chopped(1) : syncFolder;
    X.filename = dataFile;
    X.Exists = !dataFile.isEmpty() && record && !record->utf8().isEmpty();
    // Without a record only path, name and a false Exists are set; the other fields keep their
    // defaults.
    if (!record)
        return X;
    QByteArrayView date;
    QByteArrayView size;
    QByteArrayView crc;
    QByteArrayView before;
    QByteArrayView older;
    record->GetRawValues({{QLatin1StringView("DataDate"), &date},
                          {QLatin1StringView("DataSize"), &size},
                          {QLatin1StringView("DataCRC"), &crc},
                          {QLatin1StringView("DataBefore"), &before},
                          {QLatin1StringView("DataBeforeOlder"), &older}});
    X.Datum = vuskSync_DataItem::RawValue(date);
    X.size = storedSize(size);
    X.CRC = storedNumber(crc);
    X.Before = vuskSync_DataItem::RawValue(before);
    X.BeforeOlder = vuskSync_DataItem::RawValue(older);
    return X;
}

qint64 RecordedSize(const QString& dataSize)
{
    bool ok = false;
    const qint64 value = dataSize.trimmed().toLongLong(&ok);
    // Zero is a real file size, so failure needs its own value here, unlike in storedSize.
    return ok && value >= 0 ? value : -1;
}

int RecordedRights(const QString& dataRights, const QString& uploads)
{
    const qsizetype slash = dataRights.indexOf(QLatin1Char('/'));
    // Rejects a missing slash as well as an empty mode. With uploads "3", "644/3" passes and
    // "644/2" gives -1; the count is compared as text, so "644/03" would not match.
    if (slash <= 0 || dataRights.mid(slash + 1) != uploads)
        return -1;
    bool ok = false;
    // Base 8 makes "644" 420, and a digit 8 or 9 fails the conversion.
    const int mode = dataRights.left(slash).toInt(&ok, 8);
    // Bits above 0777, such as the set-user-ID bit in "4755", make the whole value invalid.
    return ok && mode >= 0 && mode <= 0777 ? mode : -1;
}

bool DecideItemStatus(const QString& caption,
                      vuskSync_Action& decision,
                      vuskSync_FileInfo& local,
                      const vuskSync_FileInfo& lastsync,
                      const vuskSync_FileInfo& exchange,
                      vuskSync_Flags& flags,
                      QString& configflags,
                      SyncLocalConnector& connector,
                      const QString& diffPgm,
                      SyncDifferenceViewer& viewer,
                      SyncStatusStatistics& statistics)
{
    for (;;) {
        // -2 means cancelled, 0 or more is a final decision with its byte count, and any other
        // negative value shows the difference before the next round.
        const double result =
            decision.SetActionStatus(caption, local, lastsync, exchange, flags, configflags, connector, diffPgm);
        if (result == -2)
            return false;
        if (result >= 0) {
            // A transfer counts the side it sends, whichever side is newer.
            double bytes = result;
            // A negative size is counted as 0 bytes.
            if (decision.action == FileSyncAction::Upload)
                bytes = std::max<double>(local.size, 0);
            else if (decision.action == FileSyncAction::Download)
                bytes = std::max<double>(exchange.size, 0);
            statistics.Add(decision.status, bytes, decision.action);
            return true;
        }
        viewer.ShowDifference(local, lastsync);
    }
}

QString DifferenceCopyName(const QString& localFile)
{
    QString name = StdModul::FileName(localFile);
    const QString unique = StdModul::RandomHex(12);
    // A dot at position 0 starts no extension: "a.txt" becomes "a~", the unique part and ".txt",
    // while ".profile" gets the unique part at its end.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        name.insert(dot, QLatin1Char('~') + unique);
    else
        name += QLatin1Char('~') + unique;
    return NewTempFile(name, QString());
}

bool StartDifferenceProgram(const QString& diffPgm, const QString& localFile, const QString& copy, QString* error)
{
    QProcess process;
    process.setProgram(diffPgm);
    process.setArguments({localFile, copy});
    // The null device keeps the detached program from reading this process's input.
    process.setStandardInputFile(QProcess::nullDevice());
    // Detached, the program outlives the local QProcess object; the result only tells whether it
    // started.
    const bool started = process.startDetached();
    if (error)
        *error = started ? QString() : process.errorString();
    return started;
}

} // namespace vuskSyncModule
