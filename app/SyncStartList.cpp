/*
 * Holds the user's list as raw text records and writes it back whole after each change. Changes to
 * an entry take its record out, alter it and put it back through Insert, which also saves. Load
 * and Import pass each named file through the guest check and collect the refused paths in
 * m_leftOut. Action names link entries to file-manager verbs: the Verbs table yields registry keys
 * and, where SyncStick::MayRegister() allows it, desktop files. Several entries may share an
 * action, so deleting verbs is followed by writing those of the entries that still have one.
 */
#include "app/SyncStartList.h"

#include "app/SyncStick.h"
#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "base/TextFile.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

// The five verbs of an action: where the registry keeps them, the text after the action's name (0: none),
// the switches of the program, and whether a file manager offers them for folders rather than files.
struct Verb
{
    const char* root;
    qint16 suffix;
    const char* switches;
    bool folder;
};

// The place of a row, counted from 1, is part of the desktop file's name, and DeleteVerbs and
// WriteVerbs count alike. With fewer rows, files already written under the higher numbers would no
// longer be removed.
const Verb Verbs[] = {
    {"*\\shell\\", 3353, "-action", false},
    {"*\\shell\\", 3381, "-restorefile -action", false},
    {"*\\shell\\", 3382, "-backup -action", false},
    {"Folder\\shell\\", 3353, "-action", true},
    {"Folder\\shell\\", 0, "-backup -action", true},
};

QString verbName(const QString& action, const Verb& verb)
{
    // Part of the registry key as well as the shown name, so writing and deleting must both get it
    // from here.
    return verb.suffix == 0 ? action : action + QLatin1Char(' ') + StdRes::GetText(verb.suffix);
}

QString applicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/");
}

// One desktop entry per verb; the name is made of the action's bytes so any valid name gives a valid file.
QString desktopFile(const QString& action, int index)
{
    // The action "Ab" has the bytes 41 62, so its first verb is vusk-action-4162-1.desktop.
    // Different names give different hex, so two actions never share a file.
    return applicationsFolder() + QStringLiteral("vusk-action-") + QString::fromLatin1(action.toUtf8().toHex()) +
           QLatin1Char('-') + QString::number(index) + QStringLiteral(".desktop");
}

// Works on text, not on words: a flag word that is contained in another one would damage it.
QString stripFlag(QString flags, const QString& flag)
{
    return flags.replace(flag, QString(), Qt::CaseSensitive).trimmed();
}

} // namespace

QString SyncStartList::FilePath()
{
    return vuskSyncModule::DataFolderWithId() + QStringLiteral("index.dat");
}

void SyncStartList::Load()
{
    // Both lists are emptied first, so loading again neither doubles entries nor keeps old
    // refusals.
    m_entries.clear();
    m_leftOut.clear();
    QString text;
    if (!StdModul::FileExists(FilePath()) || !TextFile::read(FilePath(), text))
        return;
    while (!text.isEmpty()) {
        const QString entry = StdModul::GetLine(text);
        if (!namesGuestsOwn(entry)) {
            m_leftOut << vuskSyncModule::ExtendConfigPath(
                StdModul::GetPropertyValue(entry, QStringLiteral("DataFile")));
            continue;
        }
        m_entries << entry;
    }
}

// A guest's list names configurations in its own place only: a stranger's stick opens nothing of the user's.
bool SyncStartList::namesGuestsOwn(const QString& entry)
{
    const QString file = StdModul::GetPropertyValue(entry, QStringLiteral("DataFile"));
    // A separator line names no file and therefore passes.
    return file.isEmpty() || SyncStick::IsGuestsOwn(vuskSyncModule::ExtendConfigPath(file));
}

bool SyncStartList::Save()
{
    // The folder may not exist yet when the first list is saved.
    StdModul::MakePath(vuskSyncModule::DataFolderWithId());
    QString text;
    for (const QString& entry : std::as_const(m_entries))
        text += entry + QStringLiteral("\r\n");
    // A side file renamed over the list: a failed write never leaves half a list.
    if (!TextFile::write(FilePath(), text)) {
        m_lastError = FilePath();
        return false;
    }
    m_lastError.clear();
    return true;
}

// Turns each line of the section into a record: an empty line becomes a separator, any other line
// a file with optional marks in front. Separators are added without a check for duplicates; files
// are compared with the list in both the given and the compact form of their path.
bool SyncStartList::Import(const QString& section)
{
    QString lines = section;
    while (!lines.isEmpty()) {
        QString line = StdModul::GetLine(lines);
        QString entry = QStringLiteral("ID=") + StdModul::NewGuid() + QStringLiteral("|Type=") +
                        (line.isEmpty() ? QStringLiteral("text") : QStringLiteral("file")) + QStringLiteral("|Text=");
        if (line.isEmpty()) {
            m_entries << entry;
            continue;
        }
        bool autostart = false;
        bool toolbar = false;
        // The marks are read in this order only. "> * photos.ini" loses ">" and then "*", leaving
        // "photos.ini" with the flags "autostart toolbar"; with "*" in front, a following ">"
        // would stay in the path.
        if (line.startsWith(QLatin1Char('>'))) {
            line = line.mid(1).trimmed();
            autostart = true;
        }
        if (line.startsWith(QLatin1Char('*'))) {
            line = line.mid(1).trimmed();
            toolbar = true;
        }
        if (!SyncStick::IsGuestsOwn(vuskSyncModule::ExtendConfigPath(line))) {
            m_leftOut << vuskSyncModule::ExtendConfigPath(line);
            continue;
        }
        // An entry already listed is not listed twice.
        if (ExistDataFile(line) > 0 || ExistDataFile(vuskSyncModule::CompactConfigPath(line)) > 0)
            continue;
        // Name and path are escaped because "|" separates the parts of a record.
        entry +=
            StdModul::EscapeText(StdModul::FileName(line)) + QStringLiteral("|DataFile=") + StdModul::EscapeText(line);
        if (autostart || toolbar) {
            entry += QStringLiteral("|DataFlag=") + (autostart ? QStringLiteral("autostart") : QString()) +
                     (autostart && toolbar ? QStringLiteral(" ") : QString()) +
                     (toolbar ? QStringLiteral("toolbar") : QString());
        }
        entry += QStringLiteral("|Log=") + StdModul::NowStamp();
        m_entries << entry;
    }
    return Save();
}

qint32 SyncStartList::ExistDataFile(const QString& path) const
{
    for (qint32 i = 0; i < Count(); ++i) {
        if (StdModul::GetPropertyValue(m_entries.at(i), QStringLiteral("DataFile"))
                .compare(path, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

QString SyncStartList::GetAutostart() const
{
    for (const QString& entry : m_entries) {
        if (StdModul::GetPropertyValue(entry, QStringLiteral("DataFlag")).contains(QStringLiteral("autostart")))
            return vuskSyncModule::ExtendConfigPath(StdModul::GetPropertyValue(entry, QStringLiteral("DataFile")));
    }
    return QString();
}

QString SyncStartList::Item(qint32 pos, const QString& key) const
{
    if (pos < 1 || pos > Count())
        return QString();
    return StdModul::GetPropertyValue(m_entries.at(pos - 1), key);
}

bool SyncStartList::Remove(qint32 pos)
{
    if (pos < 1 || pos > Count())
        return true;
    // Read before the removal, since afterwards pos belongs to the next entry.
    const QString action = GetAction(pos);
    m_entries.removeAt(pos - 1);
    // The verbs of the action go with its last entry; those of the remaining entries stay registered.
    if (!action.isEmpty()) {
        DeleteVerbs(action);
        for (qint32 i = 1; i <= Count(); ++i)
            if (!GetAction(i).isEmpty())
                WriteVerbs(GetAction(i));
    }
    return Save();
}

bool SyncStartList::Move(qint32 pos, qint16 offset)
{
    // Insert counts in the list without this entry. In A B C D, moving B by 1 leaves A C D and
    // inserts at 3, giving A C B D. Moving A by -1 asks for position 0, which Insert treats as the
    // end.
    const QString entry = m_entries.takeAt(pos - 1);
    return Insert(entry, pos + offset);
}

bool SyncStartList::Add(const QString& path, qint32 pos)
{
    QString entry = QStringLiteral("ID=") + StdModul::NewGuid();
    if (path.isEmpty()) {
        entry += QStringLiteral("|Type=text|Text=");
    } else {
        entry += QStringLiteral("|Type=file|Text=") + StdModul::EscapeText(StdModul::FileName(path)) +
                 QStringLiteral("|DataFile=") + StdModul::EscapeText(path) + QStringLiteral("|Log=") +
                 StdModul::NowStamp();
    }
    return Insert(entry, pos);
}

bool SyncStartList::SetValue(qint32 pos, const QString& key, const QString& value)
{
    QString entry = m_entries.takeAt(pos - 1);
    StdModul::SetPropertyValue(entry, key, value);
    // For the last entry pos now lies one beyond the shortened list, so Insert appends it and it
    // keeps its place.
    return Insert(entry, pos);
}

bool SyncStartList::ToogleFlag(qint32 pos, const QString& flag)
{
    const QString flags = Item(pos, QStringLiteral("DataFlag"));
    const QString changed =
        flags.contains(flag) ? stripFlag(flags, flag) : QString(flags + QLatin1Char(' ') + flag).trimmed();
    return SetValue(pos, QStringLiteral("DataFlag"), changed);
}

bool SyncStartList::LogAdd(const QString& path)
{
    const qint32 pos = ExistDataFile(vuskSyncModule::CompactConfigPath(path));
    if (pos == 0)
        return true;
    // The record reads "created,second,lastUse*count", and each GetToken cuts one part off until
    // only the count is left.
    QString log = Item(pos, QStringLiteral("Log"));
    const QString created = StdModul::GetToken(log, QStringLiteral(","));
    const QString second = StdModul::GetToken(log, QStringLiteral(","));
    const QString lastUse = StdModul::GetToken(log, QStringLiteral("*"));
    const qint32 since = StdModul::SecondsSince(lastUse);
    // With a count of 4, a use 120 seconds after the last leaves 4, and one after 300 seconds
    // gives 5; -1 is not taken as a recent use. The stamp is renewed either way, so a series of
    // uses each less than 300 seconds apart counts once.
    const qint32 increment = since < 300 && since != -1 ? 0 : 1;
    const qint32 count = qint32(StdModul::LeadingNumber(log)) + increment;
    return SetValue(pos,
                    QStringLiteral("Log"),
                    created + QLatin1Char(',') + second + QLatin1Char(',') + StdModul::NowStamp() + QLatin1Char('*') +
                        QString::number(count));
}

QString SyncStartList::GetAction(qint32 pos) const
{
    return Item(pos, QStringLiteral("DataAction"));
}

bool SyncStartList::ValidActionName(const QString& action)
{
    if (action.trimmed().isEmpty())
        return false;
    for (const QChar c : action) {
        // A backslash would split the registry key path, and a double quote would end the quoted
        // argument in VerbCommand.
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool SyncStartList::SetAction(qint32 pos, const QString& action)
{
    if (action != QLatin1String("-") && !ValidActionName(action)) {
        m_lastError = action;
        return false;
    }
    // The old verbs must go before SetValue, because their names are read from the entries and the
    // old action is lost after the change.
    for (qint32 i = 1; i <= Count(); ++i)
        if (!GetAction(i).isEmpty())
            DeleteVerbs(GetAction(i));
    const bool saved = SetValue(pos, QStringLiteral("DataAction"), action == QLatin1String("-") ? QString() : action);
    // Registers from the list in memory, so the verbs match it even when saving failed; the result
    // tells only about the saving.
    for (qint32 i = 1; i <= Count(); ++i)
        if (!GetAction(i).isEmpty())
            WriteVerbs(GetAction(i));
    return saved;
}

QString SyncStartList::VerbCommand(const QString& switches, const QString& action, const QString& placeholder)
{
    // The switches stay unquoted so that "-backup -action" remains two arguments, and "-action"
    // stands last because the action's name has to follow it.
    return QLatin1Char('"') + vuskSyncModule::ProgramFile() + QStringLiteral("\" ") + switches + QStringLiteral(" \"") +
           action + QStringLiteral("\" \"") + placeholder + QLatin1Char('"');
}

void SyncStartList::DeleteVerbs(const QString& action) const
{
    int index = 0;
    for (const Verb& verb : Verbs) {
        const QString key = QString::fromLatin1(verb.root) + verbName(action, verb);
        // The inner key goes first, so no key is deleted while its child still stands.
        StdRegistry::DeleteKey(StdRegistry::HKEY_CLASSES_ROOT, key + QStringLiteral("\\command"));
        StdRegistry::DeleteKey(StdRegistry::HKEY_CLASSES_ROOT, key);
        // The desktop's files are the user's installation's, never a portable or stranger's program's.
        if (SyncStick::MayRegister())
            QFile::remove(desktopFile(action, ++index));
    }
}

void SyncStartList::WriteVerbs(const QString& action) const
{
    // A portable program, or one others could change, offers its verbs in the store only: the desktop's
    // files name only a program nobody else can change.
    const bool desktop = SyncStick::MayRegister();
    if (desktop)
        QDir().mkpath(applicationsFolder());
    // Counted for every row, also without desktop files, so the numbers match those DeleteVerbs
    // uses.
    int index = 0;
    for (const Verb& verb : Verbs) {
        const QString name = verbName(action, verb);
        const QString switches = QString::fromLatin1(verb.switches);
        StdRegistry::WriteText(StdRegistry::HKEY_CLASSES_ROOT,
                               QString::fromLatin1(verb.root) + name + QStringLiteral("\\command"),
                               QString(),
                               VerbCommand(switches, action, QStringLiteral("%1")));
        // The file manager's form of the verb: "Open with" offers it for files or for folders.
        ++index;
        if (!desktop)
            continue;
        QStringList args{vuskSyncModule::ProgramFile()};
        // Split so that each switch becomes an argument of its own when the Exec line is built.
        args << switches.split(QLatin1Char(' ')) << action;
        // "%f" is added after execLine() has built the line, since it is no argument but the field
        // code that a file manager replaces by one path. NoDisplay keeps the entry out of the
        // menus while its MIME type still links it to files or folders.
        DesktopEntry::write(
            desktopFile(action, index),
            {{QStringLiteral("Type"), QStringLiteral("Application")},
             {QStringLiteral("Name"), name},
             {QStringLiteral("Exec"), DesktopEntry::execLine(args) + QStringLiteral(" %f")},
             {QStringLiteral("MimeType"),
              verb.folder ? QStringLiteral("inode/directory;") : QStringLiteral("application/octet-stream;")},
             {QStringLiteral("NoDisplay"), QStringLiteral("true")},
             {QStringLiteral("Terminal"), QStringLiteral("false")}});
    }
}

bool SyncStartList::Insert(const QString& entry, qint32 pos)
{
    // Any position outside the list means the end, which Move, Add and SetValue rely on.
    if (pos >= 1 && pos <= Count())
        m_entries.insert(pos - 1, entry);
    else
        m_entries.append(entry);
    return Save();
}
