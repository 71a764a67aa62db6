/*
 * Asks the user about one file and keeps the answer. AskAction turns the situation's two default
 * actions into options, adds the text of AskInfoText and passes the box to the installed dialog,
 * then reads the choice from the same box. A tag set there ends the call early with 1, 2 or 3 and
 * leaves the answers in flags as they were; otherwise the choice goes into flags. If it is to hold
 * for later runs too, SetAnswerLetter writes it into configflags.
 */
#include "core/vuskSyncModuleAsk.h"

#include "base/StdModulDates.h"
#include "base/StdRes.h"
#include "base/StdTime.h"
#include "base/Text.h"
#include "core/SyncDialogs.h"
#include "core/vuskSyncModuleFlags.h"
#include "core/vuskSyncModuleStatus.h"
#include "core/vuskSyncModuleUtil.h"
#include "core/vuskSync_Action.h"
#include "core/vuskSync_FileInfo.h"
#include "core/vuskSync_Flags.h"

namespace vuskSyncModule {

namespace {

const QString crlf = QStringLiteral("\r\n");

QString bytesText(qint64 size)
{
    return QStringLiteral(" (") + QString::number(size) + QStringLiteral(" Bytes)");
}

QString crcSuffixOf(qint32 crc)
{
    return CrcSuffix(QString::number(crc));
}

} // namespace

// A state without a date adds no block, so the text is empty when none of the three has one.
QString
AskInfoText(const vuskSync_FileInfo& local, const vuskSync_FileInfo& lastsync, const vuskSync_FileInfo& exchange)
{
    const bool direct = DirectSyncSwitch();
    QString info;

    if (!local.Datum.isEmpty()) {
        if (direct)
            info += StdRes::GetText(Text::FileInFolder2) + QStringLiteral(" (") + local.filename + QStringLiteral("):");
        else
            info += StdRes::GetText(Text::LocalFile) + QLatin1Char(':');
        info += crlf + StdModul::NormalizeDate(local.Datum);
        // A size of 0 is left out here and for the exchange copy, while the block of the last
        // synchronisation shows it.
        if (local.size > 0)
            info += bytesText(local.size);
        info += crcSuffixOf(local.CRC) + crlf + crlf;
    }

    const QString synced = StdModul::NormalizeDate(lastsync.Datum);
    if (!synced.isEmpty()) {
        info += StdRes::GetText(Text::LastUpdate) + QLatin1Char(':') + crlf + synced + bytesText(lastsync.size);
        if (lastsync.CRC > 0)
            info += QStringLiteral(" (CRC:") + QString::number(lastsync.CRC) + QLatin1Char(')');
        info += crcSuffixOf(lastsync.CRC) + crlf + crlf;
    }

    if (!exchange.Datum.isEmpty()) {
        if (direct)
            info += StdRes::GetText(Text::FileInFolder1) + QStringLiteral(" (") + exchange.Path + exchange.filename +
                    QStringLiteral("):");
        else
            info += StdRes::GetText(Text::FileInExchange) + QLatin1Char(':');
        // The exchange copy's date is a UTC stamp: shown as the local ones are.
        info += crlf + StdTime::UtcToLocalText(exchange.Datum);
        if (exchange.size > 0)
            info += bytesText(exchange.size);
        info += crcSuffixOf(exchange.CRC) + crlf + crlf;
    }
    return info;
}

QString SetAnswerLetter(const QString& configflags, qint16 status, qint16 answer, bool readonly, bool writeonly)
{
    // Situations outside 1 to 11 have no letter; returning here also keeps the index status - 1
    // below within the code.
    if (status < 1 || status > 11)
        return configflags;
    const QString marker = QStringLiteral("?=");
    const qsizetype at = configflags.indexOf(marker);

    QString code;
    QString head = configflags;
    QString tail;
    if (at >= 0) {
        const qsizetype from = at + marker.size();
        const qsizetype blank = configflags.indexOf(QLatin1Char(' '), from);
        code = blank < 0 ? configflags.mid(from) : configflags.mid(from, blank - from);
        head = configflags.left(at);
        tail = blank < 0 ? QString() : configflags.mid(blank + 1);
    }
    // Letters already there stay: "AB" keeps its two and takes the third onwards from the default
    // code. The default must reach 11 letters, as situation 11 writes at index 10.
    if (code.size() < 11)
        code += DefaultAnswerCode(readonly, writeonly).mid(code.size());

    code[status - 1] = answer == 1 ? QLatin1Char('A') : answer == 2 ? QLatin1Char('B') : QLatin1Char('C');
    // With "fast ?=AAAAAAAAAAA log", situation 3 and answer 2, head is "fast ", tail is "log" and
    // the result is "fast ?=AABAAAAAAAA log". Without a marker, head is the whole text and the
    // code goes to its end; the last trim removes the blank left by an empty head or tail.
    const QString flags = head.trimmed() + QStringLiteral(" ?=") + code + QLatin1Char(' ') + tail;
    return flags.trimmed();
}

qint16 AskAction(const QString& caption,
                 vuskSync_Action& decision,
                 vuskSync_Flags& flags,
                 const vuskSync_FileInfo& lastsync,
                 const vuskSync_FileInfo& exchange,
                 QString& configflags,
                 const QString& diffPgm)
{
    const qint16 status = decision.status;
    // Nothing has been changed yet, so the answer given earlier for this situation stands in
    // flags.
    if (flags.msgboxagain(status))
        return 0;
    const vuskSync_FileInfo& local = decision.itemlocal;

    vuskSyncMsgBoxFields box;
    box.Caption = caption;
    box.Frame1Caption = decision.StatusText();

    const qint16 first = DefaultAction(status, 1);
    const qint16 second = DefaultAction(status, 2);
    box.Option1.Caption = ActionText(first);
    box.Option2.Caption = ActionText(second);
    box.Option3.Caption = ActionText(FileSyncAction::Nothing);

    // The alternative target only makes sense for a download.
    box.Command_SaveAsVisible = first == FileSyncAction::Download || second == FileSyncAction::Download;
    // This is 2 even when neither action is a download, but then the button is hidden.
    box.Command_SaveAsOption = first == FileSyncAction::Download ? 1 : 2;

    box.Option1.Enabled = IsActionAllowed(flags, first);
    box.Option2.Enabled = IsActionAllowed(flags, second);
    const qint16 answer = flags.msgboxvalue(status);
    // An earlier answer is not preselected if its action is not allowed now. With answer 1 and a
    // forbidden first action, all three options start unset.
    box.Option1.Value = box.Option1.Enabled && answer == 1;
    box.Option2.Value = box.Option2.Enabled && answer == 2;
    box.Option3.Value = answer == 0;
    // Set only for a kept change with answer 1 or 2; otherwise the box's own default stays.
    if (decision.keepChange && answer > 0)
        box.UnattendedOption = answer;

    box.Check1 = flags.msgboxagain(status);
    box.Check2 = false;
    box.Info = AskInfoText(local, lastsync, exchange);
    if (decision.unordered)
        box.Info = QStringLiteral("Welche der beiden Versionen die neuere ist, lässt sich nicht feststellen. Welche "
                                  "Sie auch ersetzen: sie bleibt mit ihrem Datum im Namen neben der Datei erhalten.") +
                   crlf + crlf + box.Info;
    box.filename = local.filename;
    // An empty tag stands for the local name itself, and is turned back into it after the dialog.
    box.Command_SaveAsTag = decision.targetfilename == local.filename ? QString() : decision.targetfilename;
    // A comparison needs the tool, an id from the last synchronisation and a local file that
    // exists.
    box.vuskButton_DiffEnabled = !diffPgm.isEmpty() && !lastsync.id.isEmpty() && local.Exists;
    box.Tag.clear();

    SyncDialogs::Current().ShowMsgBox(box);

    // Read before the tags are checked, so a chosen target is also kept when the caller is told to
    // check again or show the difference.
    decision.targetfilename = box.Command_SaveAsTag.isEmpty() ? local.filename : box.Command_SaveAsTag;

    if (box.Tag == QLatin1String("retry"))
        return 1;
    if (box.Tag == QLatin1String("diff"))
        return 2;
    if (box.Tag == QLatin1String("*"))
        return 3;

    flags.setmsgboxagain(status, box.Check1);
    // If the box comes back with no option set, the situation's earlier answer stays.
    if (box.Option1.Value)
        flags.setmsgboxvalue(status, 1);
    else if (box.Option2.Value)
        flags.setmsgboxvalue(status, 2);
    else if (box.Option3.Value)
        flags.setmsgboxvalue(status, 0);

    // "IMMER" only counts together with the box it belongs to: with "alle weiteren Aktionen genauso"
    // unticked nobody agreed to stop being asked.
    if (box.Check1 && box.Check2)
        configflags = SetAnswerLetter(configflags, status, flags.msgboxvalue(status), flags.readonly, flags.writeonly);
    return 0;
}

} // namespace vuskSyncModule
