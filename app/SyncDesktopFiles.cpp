#include "app/SyncDesktopFiles.h"

#include "app/SyncStick.h"
#include "base/StdRegistry.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace SyncDesktopFiles {

namespace {

const QString SyncType = QStringLiteral("application/x-tandrel-sync");
const QString CipherType = QStringLiteral("application/x-tandrel-bf");

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString registryDefault(const QString& key)
{
    return StdRegistry::ReadValue(StdRegistry::HKEY_CLASSES_ROOT, key, QStringLiteral("@"), QString());
}

// Who holds a registration in the store: this program, nobody, or another program (another copy, another
// installation).
enum class Holder { This, Nobody, Other };

// A verb's command that starts this program with the switch (quoted or, as older starts wrote it, not).
Holder verbHolder(const QString& key, const QString& verbSwitch)
{
    const QString program = vuskSyncModule::ProgramFile();
    const QString tail = QLatin1Char(' ') + verbSwitch + QStringLiteral(" \"%1\"");
    const QString command = registryDefault(key);
    // A command whose program is no installation of the user's holds nothing: a stick or disk of the same
    // name may carry anything at that path.
    if (command.isEmpty() || !SyncStick::IsUsersInstallation(StdRegistry::ProgramOfCommand(command)))
        return Holder::Nobody;
    return command == QLatin1Char('"') + program + QLatin1Char('"') + tail || command == program + tail ? Holder::This
                                                                                                        : Holder::Other;
}

Holder fileTypeHolder()
{
    switch (StdRegistry::GetFileTypeState(QStringLiteral("sync"), QStringLiteral("Pellvar"))) {
    case 1:
        return Holder::This;
    case 2:
        // The file type is ours, its command another program's.
        if (!registryDefault(QStringLiteral(".sync")).isEmpty())
            return Holder::Other;
        return Holder::Nobody;
    default:
        return Holder::Nobody;
    }
}

// The Exec value: the program with its switch, then the file the desktop hands over.
QString execOf(const QStringList& args)
{
    return DesktopEntry::execLine(QStringList{vuskSyncModule::ProgramFile()} + args) + QStringLiteral(" %f");
}

// Whether an entry on disk may go when the store no longer names this program: it starts this program,
// or a program that is gone. Another program's entry stays.
bool entryIsOursOrOrphaned(const QString& file)
{
    const QStringList args =
        DesktopEntry::execArguments(DesktopEntry::unescape(DesktopEntry::read(file).value(QStringLiteral("Exec"))));
    const QString program = args.value(0);
    return program.isEmpty() || program == vuskSyncModule::ProgramFile() || !QFileInfo(program).isExecutable() ||
           !SyncStick::IsUsersInstallation(program);
}

// The entry as it should be: written when missing or different, removed when nobody holds the
// registration and the entry is no other program's, else left alone. Sets changed when the file changed.
bool followEntry(const QString& name, Holder holder, const QList<QPair<QString, QString>>& keys, bool& changed)
{
    const QString file = ApplicationsFolder() + name;
    const bool exists = QFileInfo::exists(file);
    if (holder == Holder::Other)
        return true;
    if (holder == Holder::Nobody) {
        if (!exists || !entryIsOursOrOrphaned(file))
            return true;
        changed = true;
        return QFile::remove(file);
    }
    if (exists) {
        const QMap<QString, QString> present = DesktopEntry::read(file);
        bool same = present.size() == keys.size();
        for (const auto& [key, value] : keys)
            same = same && present.value(key) == DesktopEntry::escape(value);
        if (same)
            return true;
    }
    QDir().mkpath(ApplicationsFolder());
    changed = true;
    return DesktopEntry::write(file, keys);
}

// The MIME types of the entries on disk, whichever program they start; the package goes with the last
// of them.
bool followMimePackage(bool sync, bool cipher, bool& changed)
{
    const QString file = MimePackagesFolder() + QStringLiteral("tandrel-sync.xml");
    if (!sync && !cipher) {
        if (!QFile::exists(file))
            return true;
        changed = true;
        return QFile::remove(file);
    }
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    if (sync)
        xml += QStringLiteral("  <mime-type type=\"") + SyncType +
               QStringLiteral("\">\n    <comment>Pellvar</comment>\n    <sub-class-of type=\"text/plain\"/>\n"
                              "    <glob pattern=\"*.sync\"/>\n  </mime-type>\n");
    if (cipher)
        xml += QStringLiteral("  <mime-type type=\"") + CipherType +
               QStringLiteral("\">\n    <comment>Verschlüsselte Datei</comment>\n"
                              "    <glob pattern=\"*.bf\"/>\n  </mime-type>\n");
    xml += QStringLiteral("</mime-info>\n");
    QFile present(file);
    if (present.open(QIODevice::ReadOnly) && present.readAll() == xml.toUtf8())
        return true;
    QDir().mkpath(MimePackagesFolder());
    changed = true;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(xml.toUtf8());
    return out.commit();
}

// Runs a database tool when it is installed; its failure changes nothing the program relies on.
void refresh(const QString& tool, const QString& folder)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty() || !QDir(folder).exists())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {folder});
    process.waitForFinished(30000);
}

} // namespace

QString ApplicationsFolder()
{
    return dataHome() + QStringLiteral("/applications/");
}

QString MimePackagesFolder()
{
    return dataHome() + QStringLiteral("/mime/packages/");
}

bool Mirror()
{
    // A portable program, or one others could change, leaves the desktop's files to the user's installation.
    if (!SyncStick::MayRegister())
        return true;
    bool changed = false;
    bool ok = followEntry(QStringLiteral("tandrel-sync.desktop"),
                          fileTypeHolder(),
                          {{QStringLiteral("Type"), QStringLiteral("Application")},
                           {QStringLiteral("Name"), QStringLiteral("Tandrel")},
                           {QStringLiteral("Comment"), QStringLiteral("Pellvar-Konfiguration öffnen")},
                           {QStringLiteral("Exec"), execOf({})},
                           {QStringLiteral("MimeType"), SyncType + QLatin1Char(';')},
                           {QStringLiteral("NoDisplay"), QStringLiteral("true")}},
                          changed);
    ok = followEntry(QStringLiteral("tandrel-decrypt.desktop"),
                     verbHolder(QStringLiteral(".bf\\shell\\open\\command"), QStringLiteral("-decrypt")),
                     {{QStringLiteral("Type"), QStringLiteral("Application")},
                      {QStringLiteral("Name"), QStringLiteral("Entschlüsseln")},
                      {QStringLiteral("Exec"), execOf({QStringLiteral("-decrypt")})},
                      {QStringLiteral("MimeType"), CipherType + QLatin1Char(';')},
                      {QStringLiteral("NoDisplay"), QStringLiteral("true")}},
                     changed) &&
         ok;
    // Every file can be encrypted: the entry offers itself for any data.
    ok = followEntry(QStringLiteral("tandrel-encrypt.desktop"),
                     verbHolder(QStringLiteral("*\\shell\\Verschlüsseln\\command"), QStringLiteral("-encrypt")),
                     {{QStringLiteral("Type"), QStringLiteral("Application")},
                      {QStringLiteral("Name"), QStringLiteral("Verschlüsseln")},
                      {QStringLiteral("Exec"), execOf({QStringLiteral("-encrypt")})},
                      {QStringLiteral("MimeType"), QStringLiteral("application/octet-stream;")},
                      {QStringLiteral("NoDisplay"), QStringLiteral("true")}},
                     changed) &&
         ok;
    ok = followMimePackage(QFileInfo::exists(ApplicationsFolder() + QStringLiteral("tandrel-sync.desktop")),
                           QFileInfo::exists(ApplicationsFolder() + QStringLiteral("tandrel-decrypt.desktop")),
                           changed) &&
         ok;
    // Nothing changed, nothing to bring up to date: a start costs no database run.
    if (changed) {
        refresh(QStringLiteral("update-mime-database"), dataHome() + QStringLiteral("/mime"));
        refresh(QStringLiteral("update-desktop-database"), ApplicationsFolder());
    }
    return ok;
}

} // namespace SyncDesktopFiles
