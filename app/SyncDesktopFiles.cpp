#include "app/SyncDesktopFiles.h"

#include "base/StdRegistry.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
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

// Whether a verb's command starts this program with the switch (quoted or, as older starts wrote it, not).
bool verbIsOurs(const QString& key, const QString& verbSwitch)
{
    const QString program = vuskSyncModule::ProgramFile();
    const QString tail = QLatin1Char(' ') + verbSwitch + QStringLiteral(" \"%1\"");
    const QString command = registryDefault(key);
    return command == QLatin1Char('"') + program + QLatin1Char('"') + tail || command == program + tail;
}

// The Exec value: the program with its switch, then the file the desktop hands over.
QString execOf(const QStringList& args)
{
    return DesktopEntry::execLine(QStringList{vuskSyncModule::ProgramFile()} + args) + QStringLiteral(" %f");
}

bool writeEntry(const QString& name, bool wanted, const QList<QPair<QString, QString>>& keys)
{
    const QString file = ApplicationsFolder() + name;
    if (!wanted)
        return !QFile::exists(file) || QFile::remove(file);
    QDir().mkpath(ApplicationsFolder());
    return DesktopEntry::write(file, keys);
}

bool writeMimePackage(bool sync, bool cipher)
{
    const QString file = MimePackagesFolder() + QStringLiteral("tandrel-sync.xml");
    if (!sync && !cipher)
        return !QFile::exists(file) || QFile::remove(file);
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
    QDir().mkpath(MimePackagesFolder());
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
    const bool sync = StdRegistry::GetFileTypeState(QStringLiteral("sync"), QStringLiteral("Pellvar")) == 1;
    const bool decrypt = verbIsOurs(QStringLiteral(".bf\\shell\\open\\command"), QStringLiteral("-decrypt"));
    const bool encrypt = verbIsOurs(QStringLiteral("*\\shell\\Verschlüsseln\\command"), QStringLiteral("-encrypt"));

    bool ok = writeMimePackage(sync, decrypt);
    ok = writeEntry(QStringLiteral("tandrel-sync.desktop"),
                    sync,
                    {{QStringLiteral("Type"), QStringLiteral("Application")},
                     {QStringLiteral("Name"), QStringLiteral("Tandrel")},
                     {QStringLiteral("Comment"), QStringLiteral("Pellvar-Konfiguration öffnen")},
                     {QStringLiteral("Exec"), execOf({})},
                     {QStringLiteral("MimeType"), SyncType + QLatin1Char(';')},
                     {QStringLiteral("NoDisplay"), QStringLiteral("true")}}) &&
         ok;
    ok = writeEntry(QStringLiteral("tandrel-decrypt.desktop"),
                    decrypt,
                    {{QStringLiteral("Type"), QStringLiteral("Application")},
                     {QStringLiteral("Name"), QStringLiteral("Entschlüsseln")},
                     {QStringLiteral("Exec"), execOf({QStringLiteral("-decrypt")})},
                     {QStringLiteral("MimeType"), CipherType + QLatin1Char(';')},
                     {QStringLiteral("NoDisplay"), QStringLiteral("true")}}) &&
         ok;
    // Every file can be encrypted: the entry offers itself for any data.
    ok = writeEntry(QStringLiteral("tandrel-encrypt.desktop"),
                    encrypt,
                    {{QStringLiteral("Type"), QStringLiteral("Application")},
                     {QStringLiteral("Name"), QStringLiteral("Verschlüsseln")},
                     {QStringLiteral("Exec"), execOf({QStringLiteral("-encrypt")})},
                     {QStringLiteral("MimeType"), QStringLiteral("application/octet-stream;")},
                     {QStringLiteral("NoDisplay"), QStringLiteral("true")}}) &&
         ok;
    refresh(QStringLiteral("update-mime-database"), dataHome() + QStringLiteral("/mime"));
    refresh(QStringLiteral("update-desktop-database"), ApplicationsFolder());
    return ok;
}

} // namespace SyncDesktopFiles
