#include "core/vuskSyncModuleSettings.h"

#include "base/ApplicationPath.h"
#include "base/ProfileFile.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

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

// Process-wide temporary state.
struct TempState
{
    QString folder;                       // "" until the first TempPath
    std::unique_ptr<QTemporaryDir> owned; // the private folder inside the system's temporary folder
    QStringList files;                    // handed out and not yet deleted, in order
};

TempState& temp()
{
    static TempState state;
    return state;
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
    if (state.folder.isEmpty()) {
        QString folder = GetIniValue(QStringLiteral("Global"), QStringLiteral("TempPath"), QString());
        if (folder.isEmpty()) {
            // The system's folder is shared with every user; names made from remote file names must not
            // be predictable there, so the files go into a folder of this process only.
            state.owned = std::make_unique<QTemporaryDir>(SystemTempFolder() + QStringLiteral("vusk-XXXXXX"));
            folder = state.owned->isValid() ? state.owned->path() : SystemTempFolder();
        }
        state.folder = StdModul::AddSeparator(folder);
    }
    return state.folder;
}

void ForgetTempPath()
{
    TempState& state = temp();
    state.folder.clear();
    state.owned.reset();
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
