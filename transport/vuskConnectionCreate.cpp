// A first index built from the files already lying in a local exchange folder.
#include "transport/vuskConnection.h"

#include "base/Prompter.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "transport/ExchangeKind.h"

#include <QDir>
#include <QFileInfo>

QString vuskConnection::CreateDocument(const QString& name)
{
    LastError.clear();
    ExchangeKind& kind = exchange(name);
    if (kind.remote())
        return QString();
    const QString folder = StdModul::ParentPath(name);
    if (!StdModul::PathExists(folder))
        return QString();

    const QString question = StdRes::GetText(Text::DatabaseMissing) + QLatin1String(".\n\n") +
                             StdRes::GetText(Text::CreateDatabaseFromFiles);
    Prompter::Message ask;
    ask.text = question;
    ask.title = StdRes::GetText(Text::Database);
    ask.buttons = Prompter::Buttons::YesNo;
    ask.icon = Prompter::Icon::Question;
    if (Prompter::current().message(ask) != Prompter::Answer::Yes)
        return QString();

    QString records;
    const QString folderName = StdModul::FileName(StdModul::RemoveSeparator(folder));
    listFolderRecords(records, folder, QString(), QLatin1Char('$') + folderName);
    if (!kind.saveDocument(name, records, false).isEmpty())
        return QString();
    QString text;
    if (!TextFile::read(name, text))
        return QString();
    raiseStatus(QString());
    return text;
}

// One record per file, a folder's files before its subfolders, depth first. Paths below the folder use
// "\" as separator, as every peer reads them; values are escaped so that no name can break a record.
void vuskConnection::listFolderRecords(QString& out,
                                       const QString& folder,
                                       const QString& subpath,
                                       const QString& prefix)
{
    raiseStatus(folder);
    const QDir dir(folder);
    const QDir::Filters filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const QFileInfoList entries = dir.entryInfoList(filters, QDir::Name);
    QStringList folders;
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.isSymLink()) {
            folders.append(entry.fileName());
            continue;
        }
        // A link is no file of the folder: its target may lie anywhere.
        if (!entry.isFile() || entry.isSymLink())
            continue;
        const QString relative = subpath + entry.fileName();
        QString record;
        StdModul::SetPropertyValue(record, QStringLiteral("ID"), StdModul::NewGuid());
        StdModul::SetPropertyValue(record, QStringLiteral("Type"), QStringLiteral("file"));
        StdModul::SetPropertyValue(record, QStringLiteral("Text"), prefix + QLatin1Char('\\') + relative);
        StdModul::SetPropertyValue(record, QStringLiteral("DataFile"), relative);
        StdModul::SetPropertyValue(
            record, QStringLiteral("DataDate"), StdModul::NormalizeDate(StdModul::GetFileDate(entry.filePath())));
        StdModul::SetPropertyValue(record, QStringLiteral("DataSize"), QString::number(entry.size()));
        out += record + QLatin1String("\r\n");
    }
    for (const QString& sub : folders)
        listFolderRecords(out, folder + sub + QLatin1Char('/'), subpath + sub + QLatin1Char('\\'), prefix);
}
