// WHOSE STATES
//
// An item's state says "this file was in step here": a file that has one and is missing was deleted here,
// and the deletion travels to every computer. That holds only on the folder and installation the state was
// made on. A configuration copied to another computer as it is, or a folder variable pointed at a new disk
// that is still being filled, carries states of files that were never here; each would be taken for one
// deleted. So the configuration notes beside its states where they were made (StatesOf); where the
// installation or a folder item's folder differs, the states of that folder count as unknown, as on a new
// computer: nothing is taken for deleted, what is missing here is fetched, and the run says it started afresh.
// A configuration without the note (written by older versions, or copied from one) keeps the states of the
// files that are here; the state of a file missing from a folder that can be seen is unknown, as the file may
// never have been here: it is fetched, not taken for deleted (SyncEngineReach.cpp).
// A web folder is noted without its password: the note keeps no secret, and a location whose password is
// written plain in one run and scrambled in the next (the configuration saves it scrambled) is one folder.
#include "core/SyncEngine.h"

#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "core/SyncRunState.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/RegistryStore.h"

#include <QSet>

#include <optional>

namespace {

const QString kMarkName = QStringLiteral("StatesMark");

// This installation's mark: its ID and a random part made once, so that two computers of the same host
// name, or two users of one computer, never share one. "" when the mark cannot be kept in the settings (a
// portable program on a CD, a settings file nobody may write): a mark made anew at every run would take the
// states of every run for another computer's. problem then says why.
QString installationMark(QString* problem = nullptr)
{
    // The mark this process could not save: the store holds it, the file does not.
    static std::optional<QString> unkept;
    static QString why;
    const QString id = vuskSyncModule::InstallationId();
    QString mark = vuskSyncModule::GetSetting(QString(), kMarkName, QString());
    const RegistryStore& store = RegistryStore::instance();
    const bool made = !id.isEmpty() && mark.isEmpty();
    if (made) {
        mark = StdModul::NewGuid();
        vuskSyncModule::SaveSetting(QString(), kMarkName, mark);
    }
    if (made && !store.saveProblem().isEmpty()) {
        unkept = mark;
        why = store.location() + QStringLiteral(" kann nicht geschrieben werden");
    }
    if (unkept && *unkept == mark) {
        if (problem)
            *problem = why;
        return QString();
    }
    if (id.isEmpty())
        return QString();
    return id + QLatin1Char('/') + mark;
}

// Whether states that name noted were made by this installation: its mark, or one an earlier release kept
// for the user's installation beside the program, which the update took over (app/SyncStick.cpp).
bool madeHere(const QString& noted, const QString& mark)
{
    if (noted == mark)
        return true;
    return !noted.isEmpty() && vuskSyncModule::GetSetting(QString(), QStringLiteral("EarlierStatesMarks"), QString())
                                   .split(QLatin1Char(';'), Qt::SkipEmptyParts)
                                   .contains(noted);
}

} // namespace

QList<std::pair<vuskSync_ItemPtr, QString>> SyncEngine::StateFolders(SyncDocument& doc)
{
    QList<std::pair<vuskSync_ItemPtr, QString>> folders;
    for (vuskSync_ItemPtr item = doc.RootItem->FirstChild(); item; item = item->NextSibling()) {
        if (item->Key == QLatin1String("Path"))
            folders.append({item, StdModul::RemoveSeparator(doc.ExtendFile(item->FullFilename(), false))});
    }
    return folders;
}

namespace {

// A folder as the note keeps it and compares it: a web folder's password masked, whether plain or scrambled.
QString notedForm(const QString& folder)
{
    return StdHttp::MaskCredentials(folder);
}

} // namespace

bool SyncEngine::StatesNotedHere(const SyncDocument& doc)
{
    const QStringList noted = SplitNames(doc.StatesOf);
    return noted.isEmpty() || madeHere(noted.first(), installationMark());
}

bool SyncEngine::ForgetStatesMadeElsewhere(SyncRunState& run)
{
    SyncDocument& doc = *run.doc;
    if (run.direct || m_update || !run.TargetDir.isEmpty())
        return true;
    QString problem;
    const QString mark = installationMark(&problem);
    // Without a mark that lasts, the next run could not tell these states from another computer's and would
    // start afresh: nothing is decided on states that cannot be kept apart.
    if (!problem.isEmpty()) {
        LastError = QStringLiteral("Die Dateizustände dieser Konfiguration können diesem Computer nicht zugeordnet "
                                   "werden, die Einstellungen sind nicht speicherbar (") +
                    problem +
                    QStringLiteral("). Jeder Abgleich begänne neu; es wird nicht abgeglichen. Starten Sie das "
                                   "Programm von einem Ordner, in den Sie schreiben dürfen.");
        return false;
    }
    const QList<std::pair<vuskSync_ItemPtr, QString>> folders = StateFolders(doc);
    const QStringList noted = SplitNames(doc.StatesOf);
    const bool otherInstallation = !noted.isEmpty() && !madeHere(noted.first(), mark);
    // A note of earlier versions may hold a password: it is compared, and kept, masked.
    QStringList notedFolders;
    for (const QString& folder : noted.mid(1))
        notedFolders << notedForm(folder);
    // Folders of items that were pointed elsewhere since the last run (their states are forgotten now).
    QStringList named;
    if (!noted.isEmpty()) {
        QSet<const vuskSync_Item*> foreign;
        for (const auto& [item, folder] : folders) {
            // A folder the run cannot reach keeps its states for the day it is back, unless they are another
            // installation's.
            if (!otherInstallation && m_unreachable.covers(folder))
                continue;
            if (otherInstallation || !notedFolders.contains(notedForm(folder))) {
                foreign.insert(item.get());
                named << notedForm(folder);
            }
        }
        qint32 forgotten = 0;
        for (vuskSync_ItemPtr item = doc.RootItem; !foreign.isEmpty() && SyncDocument::GetNext(item);) {
            if (item->Key != QLatin1String("File") && item->Key != QLatin1String("Project"))
                continue;
            vuskSync_ItemPtr top = item;
            while (top->Parent() && top->Parent() != doc.RootItem)
                top = top->Parent();
            if (!foreign.contains(top.get()) || !item->HasParameterVersion())
                continue;
            item->SetParameterID(QString());
            item->SetParameterVersion(QString());
            ++forgotten;
        }
        if (forgotten > 0) {
            const QString where =
                otherInstallation ? QStringLiteral("auf einem anderen Computer (kopierte Konfiguration?)")
                                  : QStringLiteral("für einen anderen Ordner als ") + named.join(QStringLiteral(", "));
            const QString warning =
                QStringLiteral("Die Dateizustände dieser Konfiguration wurden ") + where +
                QStringLiteral(" gespeichert: der Abgleich beginnt neu wie auf einem neuen Computer, keine Datei "
                               "wird gelöscht, was hier fehlt, wird geholt");
            ListWarning(warning);
            m_runWarnings << warning;
            run.statesForgotten = true;
        }
    }
    // States without the note: an older version made them here, or the configuration was copied from one.
    run.statesUnnoted = noted.isEmpty();
    if (!run.executing || run.flags.readonly)
        return true;
    QStringList now{mark};
    for (const auto& [item, folder] : folders) {
        if (!m_unreachable.covers(folder))
            now << notedForm(folder);
        else if (otherInstallation)
            continue;
        // A folder out of reach keeps the notes its states wait for (its folder may be one given for this
        // run only). When another item was pointed elsewhere, its old folder could be among them: then
        // only the folder's own note stays, and a folder of another item that is dropped starts afresh.
        else if (named.isEmpty())
            now << notedFolders;
        else if (notedFolders.contains(notedForm(folder)))
            now << notedForm(folder);
    }
    now.removeDuplicates();
    doc.StatesOf = JoinNames(now);
    return true;
}
