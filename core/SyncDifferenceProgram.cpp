/*
 * Compares a local file with its exchange copy in an external program, in a fixed chain: select
 * the index record, check the program and the record's type, download the copy, start the program.
 * Each step that fails ends the chain, and the failures the user can act on are shown in a message
 * box.
 */
#include "core/SyncDifferenceProgram.h"

#include "base/Prompter.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/PathNames.h"
#include "core/SyncDatabase.h"
#include "core/vuskSyncModuleItemStatus.h"
#include "core/vuskSync_FileInfo.h"

SyncDifferenceProgram::SyncDifferenceProgram(QString diffPgm, SyncDatabase& index, Download download)
    : m_diffPgm(std::move(diffPgm))
    , m_index(index)
    , m_download(std::move(download))
{}

void SyncDifferenceProgram::ShowDifference(const vuskSync_FileInfo& local, const vuskSync_FileInfo& lastsync)
{
    const QString copy = vuskSyncModule::DifferenceCopyName(local.filename);
    // Selects the record that the GetItemValue calls below read from, so it has to come before
    // them.
    m_index.FindItemID(lastsync.id);

    if (!StdModul::FileExists(m_diffPgm)) {
        Prompter::MsgBox(StdRes::GetText(Text::ProgramMissing) + QStringLiteral(":\n") + m_diffPgm,
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Critical,
                         StdRes::GetText(Text::ShowDifference));
        return;
    }
    // For a record of another type there is no download and no message.
    if (m_index.GetItemValue(QStringLiteral("Type")) != QLatin1String("file"))
        return;

    QString error;
    // Testing m_download first matters because calling an empty std::function throws; without one
    // the fetch counts as failed.
    const bool fetched =
        m_download && m_download(copy,
                                 m_index.GetItemValue(QStringLiteral("DataFile")),
                                 PathNames::FileName(m_index.GetItemValue(QStringLiteral("Text"))),
                                 StdModul::NormalizeDate(m_index.GetItemValue(QStringLiteral("DataDate"))),
                                 error);
    // Without the copy the program would compare the file with nothing (or with a stale file).
    if (!fetched) {
        Prompter::MsgBox(error, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, StdRes::GetText(Text::Download));
        return;
    }
    if (!vuskSyncModule::StartDifferenceProgram(m_diffPgm, local.filename, copy, &error))
        Prompter::MsgBox(m_diffPgm + QStringLiteral(":\n") + error,
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         StdRes::GetText(Text::ShowDifference));
}
