// Whole documents of an exchange folder: reading, replacing, and building a first index.
#include "transport/vuskConnection.h"

#include "base/Prompter.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/TextFile.h"
#include "transport/FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace {

// Local writes go out in pieces of this many characters, one progress report each.
constexpr int SavePiece = 5000;

bool isLockName(const QString& name)
{
    return name.endsWith(QLatin1String(".lock"), Qt::CaseSensitive);
}

} // namespace

QString vuskConnection::GetDocument(const QString& name)
{
    LastError.clear();
    const LocationKind kind = Kind(name);
    if (IsWebKind(kind) || kind == LocationKind::Ftp) {
        setNotAvailable(kind);
        return QString();
    }
    // Any other location, handler locations included, is a local or network file.
    if (!StdModul::FileExists(name))
        return QString();
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        // Reported, so that an unreadable index is never taken for an empty one.
        LastError = file.errorString();
        return QString();
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        LastError = file.errorString();
        return QString();
    }
    file.close();
    const QString result = TextFile::decode(bytes);
    raiseStatus(QString());
    return result;
}

void vuskConnection::SaveDocument(const QString& urlstr, const QString& data, bool nohttp)
{
    LastError.clear();
    const QString text = data.isEmpty() ? QStringLiteral("-") : data;
    if (!isLockName(urlstr))
        raiseProgress(0, 0);

    const LocationKind kind = Kind(urlstr);
    if (kind == LocationKind::Script && nohttp)
        return;
    if (IsWebKind(kind) || kind == LocationKind::Ftp) {
        // These keep three backups through SaveWithBackups (transport/DocumentRotation.h).
        setNotAvailable(kind);
        return;
    }
    LastError = savePathDocument(urlstr, text);
}

// A document on a path is written whole to "<name>.upload", flushed to the disk, and only then renamed
// over the document in one step. A reader therefore finds either the old or the new document, never a
// partial or missing one; any failure before the rename leaves the old document byte for byte as it was.
// Paths keep no backups.
QString vuskConnection::savePathDocument(const QString& urlstr, const QString& text)
{
    const QString upload = urlstr + QLatin1String(".upload");
    QFile file(upload);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.errorString();

    // One encoding for the whole document, chosen as the system's text files choose it.
    QStringEncoder encoder(TextFile::fitsAnsi(text) ? "windows-1252" : "UTF-8");
    const bool progress = !isLockName(urlstr);
    const int total = int(text.size());
    QString error;
    for (int done = 0; done < total && error.isEmpty();) {
        const int piece = qMin(SavePiece, total - done);
        const QByteArray bytes = encoder.encode(QStringView(text).mid(done, piece));
        if (file.write(bytes) != bytes.size()) {
            error = file.errorString();
            break;
        }
        done += piece;
        if (progress)
            raiseProgress(done, total);
    }
    if (error.isEmpty())
        error = FileReplace::flushToDisk(file);
    file.close();
    if (error.isEmpty() && file.error() != QFileDevice::NoError)
        error = file.errorString();
    if (!error.isEmpty()) {
        QFile::remove(upload);
        return error;
    }
    error = FileReplace::renameOver(upload, urlstr);
    if (!error.isEmpty())
        QFile::remove(upload);
    return error;
}

QString vuskConnection::CreateDocument(const QString& name)
{
    LastError.clear();
    const LocationKind kind = Kind(name);
    if (IsWebKind(kind) || kind == LocationKind::Ftp)
        return QString();
    const QString folder = StdModul::ParentPath(name);
    if (!StdModul::PathExists(folder))
        return QString();

    const QString question = StdRes::GetText(3067) + QLatin1String(".\n\n") + StdRes::GetText(3066);
    Prompter::Message ask;
    ask.text = question;
    ask.title = StdRes::GetText(3065);
    ask.buttons = Prompter::Buttons::YesNo;
    ask.icon = Prompter::Icon::Question;
    if (Prompter::current().message(ask) != Prompter::Answer::Yes)
        return QString();

    QString records;
    const QString folderName = StdModul::FileName(StdModul::RemoveSeparator(folder));
    listFolderRecords(records, folder, QString(), QLatin1Char('$') + folderName);
    if (!savePathDocument(name, records).isEmpty())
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
        if (!entry.isFile())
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
