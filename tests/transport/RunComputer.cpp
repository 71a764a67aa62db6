/*
 * Sets up one simulated computer below a test's root folder and runs the engine on it. The
 * constructor fills the engine's settings and makes recorder the engine's owner; tests then change
 * files with write(), call run() and look at recorder and the files. The file helpers go straight
 * to the disk, past the engine, and report no errors of their own.
 */
#include "RunComputer.h"

#include "transport/SyncEngineTransport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

RunComputer::RunComputer(const TempDir& root, const QString& name, const QString& exchange)
    : RunComputer(root, name, exchange, SyncEngineTransport::NewEngine())
{}

RunComputer::RunComputer(const TempDir& root,
                         const QString& name,
                         const QString& exchange,
                         std::unique_ptr<SyncEngine> engine)
    : m_docs(root.file(name + QStringLiteral("/docs/")))
    , m_engine(std::move(engine))
{
    QDir().mkpath(m_docs);
    SyncDocument& doc = m_engine->Settings;
    // Has to come before the settings below, which it would otherwise wipe.
    doc.Clear();
    doc.setFilename(root.file(name + QStringLiteral("/") + name + QStringLiteral(".sync")));
    doc.Name = name;
    doc.typ = QStringLiteral("pellvar");
    setExchange(exchange);
    doc.FilePattern = QStringLiteral("[SUBPATH][FILE][EXT]");
    doc.Reconnect = QStringLiteral("1/0");
    // The same name on every computer, each with its own folder.
    doc.SetDir(QStringLiteral("Docs"), m_docs.chopped(1));
    doc.AddFilePath(QStringLiteral("Path"), QStringLiteral("$Docs"));
    // recorder is declared before m_engine, so the engine is destroyed first and its owner
    // outlives it.
    m_engine->setOwner(&recorder);
}

void RunComputer::setExchange(const QString& exchange)
{
    // A folder behind a server script ends with its "?".
    const bool complete = exchange.endsWith(QLatin1Char('/')) || exchange.endsWith(QLatin1Char('?'));
    m_engine->Settings.SyncFolder = complete ? exchange : exchange + QLatin1Char('/');
}

vuskSync_ItemPtr RunComputer::item(const QString& relative)
{
    const QString wanted = QStringLiteral("$Docs/") + relative;
    // GetNext() moves on before the first comparison, so the root item itself is never matched.
    for (vuskSync_ItemPtr it = m_engine->Settings.RootItem; SyncDocument::GetNext(it);) {
        if (it->FullFilename().replace(QLatin1Char('\\'), QLatin1Char('/')) == wanted)
            return it;
    }
    return nullptr;
}

void RunComputer::write(const QString& relative, const QByteArray& bytes, const QDateTime& when) const
{
    const QString file = path(relative);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(bytes);
    out.close();
    if (when.isValid()) {
        // The date is set after the content is closed, since writing would change it again;
        // ReadWrite opens the file without emptying it.
        out.open(QIODevice::ReadWrite);
        out.setFileTime(when, QFileDevice::FileModificationTime);
    }
}

QByteArray RunComputer::read(const QString& relative) const
{
    // A missing file gives an empty array just as an empty one does; exists() tells them apart.
    QFile in(path(relative));
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

bool RunComputer::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

QDateTime RunComputer::modified(const QString& relative) const
{
    return QFileInfo(path(relative)).lastModified();
}

void RunComputer::run(const QString& flags)
{
    // Restarts the count of actions too, so triggerAt counts from this run's first; a trigger
    // already set stays.
    recorder.clear();
    m_engine->Pellvar(flags, QString());
}

QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files << QDir(folder).relativeFilePath(file);
    }
    // QDirIterator promises no order, and callers compare these lists or take entries by position.
    files.sort();
    return files;
}

bool reportedFailure(const RunComputer& c)
{
    // The lines naming what the run left follow the result line.
    return !c.recorder.results.filter(QStringLiteral("nicht erfolgreich")).isEmpty();
}
