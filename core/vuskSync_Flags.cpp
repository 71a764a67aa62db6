/*
 * Translates the flag words of a run into fields, and the fields back into words. The answer code
 * is completed to one letter per situation and split into two arrays, an answer and a don't-ask
 * mark, which the accessors at the end read and change by status. Those changes stay in the
 * arrays: flags() writes the code as it was found.
 */
#include "core/vuskSync_Flags.h"

#include "base/StdTime.h"
#include "core/vuskSyncModuleFlags.h"
#include "core/vuskSyncModuleUtil.h"

namespace {

bool validStatus(qint16 status)
{
    // Statuses count from 1 and the arrays from 0, hence the "status - 1" in the accessors.
    return status >= 1 && status <= vuskSync_Flags::StatusCount;
}

// The letters after the first "?=" up to the next blank.
QString answerCodeOf(const QString& text)
{
    const qsizetype start = text.indexOf(QLatin1String("?="));
    if (start < 0)
        return {};
    const qsizetype from = start + 2;
    const qsizetype end = text.indexOf(QLatin1Char(' '), from);
    return end < 0 ? text.mid(from) : text.mid(from, end - from);
}

} // namespace

void vuskSync_Flags::setFlags(const QString& text)
{
    using vuskSyncModule::HasWord;
    const auto has = [&text](const char* word) { return HasWord(text, QLatin1String(word)); };

    runStamp = StdTime::UtcNow();
    readonly = has("readonly");
    writeonly = has("writeonly");
    zip = has("zip");
    encrypt = has("encrypt");
    versioning = has("version");
    // Either word sets the field, and MainFlags() gives back only "deltasync".
    deltasync = has("deltasync") || has("memorystick");
    saveversion = has("saveversinfo");
    saveattributes = has("saveattributes");
    resetarchivbitupload = has("resetarchivbitupload");
    resetarchivbitdownload = has("resetarchivbitdownload");
    nodelverz = has("nodeletedirectory");
    admin = has("noadmin");
    registerdll = has("registerdll");

    // The recycle bin wins when both words are present.
    deleteflag = has("deleterecyclebin") ? 1 : has("deletetofolder") ? 2 : 0;
    // Date and size are compared unless a word takes them away, the CRC only when asked for: no
    // words give 3, "nodate crc" gives 6.
    checkmethod = (has("nodate") ? 0 : 1) + (has("nolen") ? 0 : 2) + (has("crc") ? 4 : 0);

    execute = !has("preview");
    indexloaded = true;

    CheckValue = answerCodeOf(text);

    // A short code takes the rest of its letters from the default code of the access mode.
    QString code = CheckValue;
    // Needs readonly and writeonly as set above. A code of three letters keeps them and takes the
    // fourth onwards from the default; letters past the eleventh are ignored.
    const QString fallback = vuskSyncModule::DefaultAnswerCode(readonly, writeonly);
    if (code.size() < StatusCount)
        code += fallback.mid(code.size());

    for (int i = 0; i < StatusCount; ++i) {
        const QChar upper = code.at(i).toUpper();
        // A capital means don't ask: "B" answers 2 silently, "b" has the same answer but leaves
        // the mark off. A character without case, such as a digit, equals its upper form and so
        // sets the mark too.
        m_dontAsk[i] = upper == code.at(i);
        // "A" 1, "B" 2, "C" 0, "D" again 1 ... A character below "A" has no choice of its own and means
        // no action, so the answer always stays within 0 to 2.
        const int position = int(upper.unicode()) - 64;
        m_answer[i] = qint16(position > 0 ? position % 3 : 0);
    }
}

QString vuskSync_Flags::MainFlags() const
{
    QString words;
    if (zip)
        words += QLatin1String(" zip");
    if (encrypt)
        words += QLatin1String(" encrypt");
    if (versioning)
        words += QLatin1String(" version");
    if (saveversion)
        words += QLatin1String(" saveversinfo");
    if (saveattributes)
        words += QLatin1String(" saveattributes");
    if (deltasync)
        words += QLatin1String(" deltasync");
    return words.trimmed();
}

QString vuskSync_Flags::flags() const
{
    QString words = MainFlags();
    if (readonly)
        words += QLatin1String(" readonly");
    if (writeonly)
        words += QLatin1String(" writeonly");
    if (resetarchivbitupload)
        words += QLatin1String(" resetarchivbitupload");
    if (resetarchivbitdownload)
        words += QLatin1String(" resetarchivbitdownload");
    if (deleteflag == 1)
        words += QLatin1String(" deleterecyclebin");
    else if (deleteflag == 2)
        words += QLatin1String(" deletetofolder");
    // The words name what is left out, so the usual 3 writes none of them and 6 writes "nodate
    // crc".
    if (!(checkmethod & 1))
        words += QLatin1String(" nodate");
    if (!(checkmethod & 2))
        words += QLatin1String(" nolen");
    if (checkmethod & 4)
        words += QLatin1String(" crc");
    if (nodelverz)
        words += QLatin1String(" nodeletedirectory");
    if (admin)
        words += QLatin1String(" noadmin");
    if (registerdll)
        words += QLatin1String(" registerdll");
    // A short code goes out uncompleted, so the next setFlags() fills the rest from the access
    // mode of its own text.
    if (!CheckValue.isEmpty())
        words += QLatin1String(" ?=") + CheckValue;
    return words.trimmed();
}

bool vuskSync_Flags::msgboxagain(qint16 status) const
{
    // The check comes first, so a status of 0 or 12 never indexes the array.
    return validStatus(status) && m_dontAsk[status - 1];
}

qint16 vuskSync_Flags::msgboxvalue(qint16 status) const
{
    return validStatus(status) ? m_answer[status - 1] : qint16(0);
}

void vuskSync_Flags::setmsgboxagain(qint16 status, bool mark)
{
    if (validStatus(status))
        m_dontAsk[status - 1] = mark;
}

void vuskSync_Flags::setmsgboxvalue(qint16 status, qint16 answer)
{
    // Stored as given: the range 0 to 2 is ensured only for answers that setFlags() derives from
    // letters.
    if (validStatus(status))
        m_answer[status - 1] = answer;
}
