#include "core/vuskSyncModuleSettings.h"

#include "base/ApplicationPath.h"
#include "base/ProfileFile.h"
#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "core/UserPlaces.h"
#include "platform/UserAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

QString IniFilePath;

namespace vuskSyncModule {

namespace {

constexpr qint32 CurrentUser = 1;

QString settingsKey(const QString& subKey)
{
    const QString key = QStringLiteral("Software\\vusk\\Sync");
    return subKey.isEmpty() ? key : key + QLatin1Char('\\') + subKey;
}

bool startsWithNoCase(const QString& text, const QString& start)
{
    return !start.isEmpty() && text.startsWith(start, Qt::CaseInsensitive);
}

// A private folder of this process inside another; an empty one goes at the end, what is left in it stays.
struct OwnFolder
{
    std::unique_ptr<QTemporaryDir> dir;
    bool removeWhole = true;

    OwnFolder() = default;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    ~OwnFolder() { reset(); }
    void reset()
    {
        if (dir && dir->isValid() && !removeWhole)
            QDir().rmdir(dir->path());
        dir.reset();
    }
};

// Process-wide temporary state.
struct TempState
{
    bool settingRead = false;
    QString setting;       // [Global] "TempPath", read once
    QString settingFolder; // the private folder inside the setting's ("" until first needed, or refused)
    bool settingTried = false;
    OwnFolder inSetting;   // the private folder inside the setting's folder
    OwnFolder inSystem;    // the private folder inside the system's temporary folder
    QString configuration; // the configuration the files are for
    QStringList files;     // handed out and not yet deleted, in order
};

TempState& temp()
{
    static TempState state;
    return state;
}

// A folder of this process only (mode 0700) inside folder; "" when it cannot be made.
QString ownFolderIn(OwnFolder& own, const QString& folder, bool removeWhole)
{
    if (!own.dir) {
        own.dir = std::make_unique<QTemporaryDir>(StdModul::AddSeparator(folder) + QStringLiteral("vusk-XXXXXX"));
        own.removeWhole = removeWhole;
        own.dir->setAutoRemove(removeWhole);
    }
    return own.dir->isValid() ? own.dir->path() : QString();
}

void refuseTempPath(const QString& folder, const QString& why)
{
    StdLog::WriteLog(QStringLiteral("TempPath ") + folder + QStringLiteral(" wird nicht verwendet: ") + why,
                     0,
                     StdLog::LogKind::Warning);
}

// The folder the TempPath setting gives, judged once where it is used: resolved (links followed once),
// checked with every folder above it, and a private folder of this process made inside it, named by that
// resolved path, so that a link re-pointed later leads nowhere the files go. A folder missing at the look is
// made the user's alone first: nobody else can make it in between. "" when it is not the user's (the log
// says so); the path itself when it names no folder, where every write then fails and says so. A path that is
// not absolute ("C:\TEMP", "tmpdir") would name a folder wherever the program happens to start: refused.
QString folderOfSetting(TempState& state)
{
    if (state.settingTried)
        return state.settingFolder;
    state.settingTried = true;
    if (!QDir::isAbsolutePath(state.setting)) {
        refuseTempPath(state.setting, QStringLiteral("kein absoluter Pfad (er beginnt nicht mit /)"));
        return {};
    }
    const QString folder = StdModul::RemoveSeparator(state.setting);
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        refuseTempPath(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    char* real = ::realpath(name.constData(), nullptr);
    if (real == nullptr) {
        refuseTempPath(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const QString resolved = QFile::decodeName(real);
    std::free(real);
    const QString why = UserAccount::whyOthersMayChange(resolved);
    if (!why.isEmpty()) {
        refuseTempPath(folder, why);
        return {};
    }
    if (!QFileInfo(resolved).isDir()) {
        state.settingFolder = resolved;
        return resolved;
    }
    state.settingFolder = ownFolderIn(state.inSetting, resolved, false);
    if (state.settingFolder.isEmpty())
        refuseTempPath(folder, QStringLiteral("darin kann kein eigener Ordner angelegt werden"));
    return state.settingFolder;
}

} // namespace

QString ProgramFolder()
{
    return StdModul::AddSeparator(StdModul::ApplicationDirPath());
}

QString ProgramFile()
{
    return ProgramFolder() + QFileInfo(StdModul::ApplicationFilePath()).completeBaseName();
}

QString PortableMarkerName()
{
    return QStringLiteral("portable.txt");
}

QString InstallationId()
{
    return GetSetting(QString(), QStringLiteral("ID"), QString());
}

QString DataFolder()
{
    return GetSetting(QString(), QStringLiteral("Path"), ProgramFolder());
}

QString DataFolderWithId()
{
    return DataFolder() + InstallationId() + QLatin1Char('/');
}

QString GetSetting(const QString& subKey, const QString& name, const QString& defaultValue)
{
    const QString key = settingsKey(subKey);
    // The settings are texts; a value of another type was not written by us and counts as missing.
    const QString type = StdRegistry::ReadValueType(CurrentUser, key, name);
    if (type != QLatin1String("REG_SZ") && type != QLatin1String("REG_EXPAND_SZ"))
        return defaultValue;
    const QString value = StdRegistry::ReadValue(CurrentUser, key, name, QString());
    return value.isEmpty() ? defaultValue : value;
}

void SaveSetting(const QString& subKey, const QString& name, const QString& value)
{
    StdRegistry::WriteText(CurrentUser, settingsKey(subKey), name, value);
}

QString GetUserRegistryValue(const QString& keyPath, const QString& name)
{
    return StdRegistry::ReadValue(CurrentUser, keyPath, name, QString());
}

void SetUserRegistryValue(const QString& keyPath, const QString& name, const QString& text)
{
    StdRegistry::WriteText(CurrentUser, keyPath, name, text);
}

QString GetIniValue(const QString& section, const QString& key, const QString& defaultValue)
{
    // Read whole: a long path must not arrive cut off.
    const QString value = StdModul::TrimBlanks(StdModul::ReadIniValue(IniFilePath, section, key, QString()));
    return value.isEmpty() ? defaultValue : value;
}

bool SetIniValue(const QString& section, const QString& key, const QString& value)
{
    return ProfileFile::WriteString(IniFilePath, section, key, value);
}

QString TempPath()
{
    TempState& state = temp();
    if (!state.settingRead) {
        state.setting = GetIniValue(QStringLiteral("Global"), QStringLiteral("TempPath"), QString());
        state.settingRead = true;
    }
    // A portable program's setting serves only its own configurations: the user's decrypted files never
    // land in a folder a stick or a stranger's copy names.
    if (!state.setting.isEmpty() && UserPlaces::OwnSettingsServe(state.configuration)) {
        const QString folder = folderOfSetting(state);
        if (!folder.isEmpty())
            return StdModul::AddSeparator(folder);
    }
    // The system's folder is shared with every user; names made from remote file names must not be
    // predictable there, so the files go into a folder of this process only.
    const QString own = ownFolderIn(state.inSystem, SystemTempFolder(), true);
    return StdModul::AddSeparator(own.isEmpty() ? SystemTempFolder() : own);
}

void SetTempConfiguration(const QString& file)
{
    temp().configuration = file;
}

void ForgetTempPath()
{
    TempState& state = temp();
    state.settingRead = false;
    state.setting.clear();
    state.settingTried = false;
    state.settingFolder.clear();
    state.inSetting.reset();
    state.inSystem.reset();
}

QString SystemTempFolder()
{
    return StdModul::TempFolder();
}

QString NewTempFile(const QString& name, const QString& suffix)
{
    QString base = name.isEmpty() ? QString() : StdModul::FileName(name);
    // A name without a last part ("ftp://host/dir/") or one naming a folder ("..") would give no file of
    // its own.
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = StdModul::NewGuid();
    const QString path = TempPath() + base + suffix;
    temp().files.append(path);
    return path;
}

void DeleteTempFiles(const QString& path)
{
    QStringList& files = temp().files;
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        if (path.isEmpty() || files.at(i) == path) {
            // Names may come from remote file names; "*" or "?" in them must not widen the delete.
            QFile::remove(files.at(i));
            files.removeAt(i);
        }
    }
}

QString IndexFolder(const QString& location)
{
    if (location.endsWith(QLatin1Char('?')) || location.endsWith(QLatin1Char('/')) ||
        location.endsWith(QLatin1Char('\\')))
        return location;
    if (StdHttp::HasUrlQuery(location)) {
        QString rest = location;
        return StdHttp::SplitUrlQuery(rest) + QLatin1Char('?');
    }
    return StdModul::ParentPath(location);
}

QString CompactConfigPath(const QString& path)
{
    QString result = path;
    const QString configFolder = DataFolderWithId();
    if (startsWithNoCase(result, configFolder))
        result = result.mid(configFolder.size());
    const QString dataFolder = DataFolder();
    if (startsWithNoCase(result, dataFolder))
        return QStringLiteral("{Sync}") + result.mid(dataFolder.size() - 1);
    return result;
}

QString ExtendConfigPath(const QString& path)
{
    if (path.startsWith(QLatin1Char('{'))) {
        // "{ID}" and "{Sync}" followed by a separator; the start list of older versions wrote "\".
        QString rest = path;
        qsizetype end = rest.indexOf(QLatin1String("}/"));
        const qsizetype backslash = rest.indexOf(QLatin1String("}\\"));
        if (end < 0 || (backslash >= 0 && backslash < end))
            end = backslash;
        const QString name = end < 0 ? rest.mid(1) : rest.mid(1, end - 1);
        rest = end < 0 ? QString() : rest.mid(end + 2);
        if (name == QLatin1String("ID"))
            return DataFolderWithId() + rest;
        if (name == QLatin1String("Sync"))
            return DataFolder() + rest;
        return StdModul::CombinePath(DataFolderWithId(), rest);
    }
    return StdModul::CombinePath(DataFolderWithId(), path);
}

} // namespace vuskSyncModule
