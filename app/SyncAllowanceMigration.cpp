#include "app/SyncAllowanceMigration.h"

#include "app/SyncCommandLine.h"
#include "app/SyncModuleExe.h"
#include "app/SyncStartList.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRegistry.h"
#include "base/TextFile.h"
#include "core/CommandAllowances.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/CommandLine.h"
#include "platform/RunnerEntry.h"
#include "platform/TaskFile.h"
#include "platform/TaskScheduler.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace SyncAllowanceMigration {

namespace {

const QString NoteKey = QStringLiteral("Software\\vusk\\Sync");
const QString NoteValue = QStringLiteral("CommandsAllowedOnUpdate");

bool isSync(const QString& program)
{
    return QFileInfo(program).fileName() == QLatin1String("sync");
}

// The configurations of sync's arguments, relative ones taken in folder.
void addConfigurations(QStringList& files, const QStringList& arguments, const QString& folder)
{
    const QString line = SyncModuleExe::JoinArguments(arguments);
    for (const QString& name : SyncCommandLine::Configurations(StdParameter::SplitCommandLine(line))) {
        const QString file = QDir::cleanPath(QDir(folder).absoluteFilePath(name));
        if (!files.contains(file))
            files << file;
    }
}

void fromTasks(QStringList& files)
{
    TaskScheduler scheduler;
    for (const QString& item : scheduler.workItems()) {
        TaskDefinition task;
        QString error;
        if (!TaskFile::load(QDir(TaskScheduler::folder()).filePath(item), task, error) || !isSync(task.program))
            continue;
        addConfigurations(files, CommandLine::splitArguments(task.parameters), task.workingDirectory);
    }
}

// The runner's autostart.ini: every line of its lists that starts sync, waited for or with "execute".
void fromRunner(QStringList& files)
{
    const QString value = RunnerEntry::read().value_or(QString());
    const QString folder = value.isEmpty() ? vuskSyncModule::ProgramFolder() : RunnerEntry::folderOf(value);
    QString text;
    if (!TextFile::read(StdModul::AddSeparator(folder) + QStringLiteral("autostart.ini"), text))
        return;
    while (!text.isEmpty()) {
        QString line = StdModul::GetLine(text).trimmed();
        if (line.startsWith(QLatin1String("execute "), Qt::CaseInsensitive))
            line = line.mid(8).trimmed();
        const QStringList words = CommandLine::split(line);
        if (!words.isEmpty() && isSync(words.first()))
            addConfigurations(files, words.mid(1), folder);
    }
}

void fromStartList(QStringList& files)
{
    SyncStartList list;
    list.Load();
    for (qint32 pos = 1; pos <= list.Count(); ++pos) {
        const QString entry = list.Item(pos, QStringLiteral("DataFile"));
        if (entry.isEmpty())
            continue;
        const QString file = QDir::cleanPath(QFileInfo(vuskSyncModule::ExtendConfigPath(entry)).absoluteFilePath());
        if (!files.contains(file))
            files << file;
    }
}

} // namespace

QStringList NamedConfigurations()
{
    QStringList files;
    fromTasks(files);
    fromRunner(files);
    fromStartList(files);
    return files;
}

void Run()
{
    if (!StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, NoteKey, NoteValue).isEmpty())
        return;
    for (const QString& file : NamedConfigurations()) {
        if (!QFileInfo(file).isFile())
            continue;
        SyncDocument doc;
        doc.Load(file);
        for (const QString& command : {doc.ScriptPre, doc.ScriptPost})
            CommandAllowances::Allow(file, command);
    }
    StdRegistry::WriteText(
        StdRegistry::HKEY_CURRENT_USER, NoteKey, NoteValue, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

} // namespace SyncAllowanceMigration
