/*
 * Writes items and their attachments out as files in the attachment folder, either those a record
 * names or a single one asked for by name. SourceSaveAttachments goes over the record twice: first
 * it writes the attachments and notes the numbers of those that failed, then it exports the item
 * and has ExportItem leave just these inside the message. GetFile picks its work by the form of
 * the name. Written files get the item's creation time where it has one.
 */
#include "outlook/OutlookClass.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdModul.h"
#include "base/TextFile.h"
#include "outlook/OutlookModule.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString creationTime(const std::shared_ptr<MailItem>& item)
{
    return item->Get(QStringLiteral("CreationTime")).value_or(QString());
}

// Dates a written file as its item; an item without a time of its own leaves the file's time.
void dateFile(const QString& path, const QString& created)
{
    if (!created.isEmpty() && created != QLatin1String("01.01.4501"))
        StdModul::SetFileDate(path, created);
}

// QSaveFile puts the bytes in place only at commit, so a failed or short write leaves an earlier
// file at the path as it was. Callers that judge by the file's existence must remove the old one
// first.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

bool isMail(const std::shared_ptr<MailItem>& item)
{
    const QString type = item->TypeName();
    return type == QLatin1String("MailItem") || type == QLatin1String("RDOMail");
}

} // namespace

// Files named by a record or asked for by name are written only as one plain name inside the private
// attachment folder: names in a mail ("../../.bashrc") or a changed record never reach another folder.
bool OutlookClass::ExportItem(const std::shared_ptr<MailItem>& item, const QString& target, const QString& keepList)
{
    if (!item)
        return false;
    StdModul::MakePath(StdModul::ParentPath(target));
    // Without this an old file would pass the existence test at the end. An ending that none of
    // the branches knows therefore gives false.
    QFile::remove(target);
    // The last four characters, so ".html" is compared as "html" without its dot, and ".htm"
    // matches no branch.
    const QString ending = target.right(4).toLower();
    if (ending == QLatin1String(".txt")) {
        OutlookModule::SaveItemAs(item, target, 0);
    } else if (ending == QLatin1String(".eml") || ending == QLatin1String(".msg")) {
        // The attachments go from a copy: a later save of the live item must not lose them.
        const auto copy = item->Copy();
        const QList<ItemAttachment> attachments = copy->Attachments();
        // From the last to the first, so that a deletion does not shift the numbers still to come:
        // of three attachments with "#2 " kept, 3 goes, then 1. The space after the number keeps
        // "#1 " from matching "#12 ".
        for (int n = int(attachments.size()); n >= 1; --n) {
            const ItemAttachment& a = attachments.at(n - 1);
            if ((a.type == 1 || a.type == 5) &&
                !keepList.contains(QLatin1Char('#') + QString::number(n) + QLatin1Char(' ')))
                copy->DeleteAttachment(n);
        }
        OutlookModule::SaveItemAs(copy, target, ending == QLatin1String(".eml") ? 1024 : 3);
    } else if (ending == QLatin1String("html")) {
        writeFile(target, TextFile::encode(OutlookModule::GetItemProperty(item, QStringLiteral("HTMLBody"))));
    }
    const bool exists = StdModul::FileExists(target);
    if (exists)
        dateFile(target, creationTime(item));
    return exists;
}

void OutlookClass::SourceSaveAttachments(QString& srcitm)
{
    if (!currentItem)
        return;
    const QString folder = AttachmentFolder();
    const QList<ItemAttachment> attachments = currentItem->Attachments();
    const QString created = creationTime(currentItem);
    QString keepList;
    QString entries = srcitm;
    // Tokens are taken off this working copy, because srcitm itself loses entries inside the loop.
    while (!entries.isEmpty()) {
        const QString entry = StdModul::GetEscapedToken(entries, QStringLiteral("|"));
        const QString key = StdModul::TextBefore(entry, QStringLiteral("="));
        if (key.left(14) != QLatin1String("DataFileAttach"))
            continue;
        QString value = StdModul::UnescapeText(entry.mid(key.size() + 1));
        // "DataFileAttach" has 14 characters, so "DataFileAttach12" gives 12, the attachment's
        // place counted from 1.
        const int n = int(StdModul::LeadingNumber(key.mid(14)));
        const QString path = StdModul::GetLine(value);
        const QString name = path.mid(folder.size());
        bool written = false;
        // The path must be the attachment folder plus a name that PlainFileName leaves unchanged;
        // a name like "../x" would be changed and is not written.
        if (n >= 1 && n <= attachments.size() && path.startsWith(folder) && !name.isEmpty() &&
            PlainFileName(name) == name)
            written = writeFile(path, attachments.at(n - 1).data);
        if (written) {
            dateFile(path, created);
        } else {
            StdModul::SetPropertyValue(srcitm, key, QString());
            keepList += QLatin1Char('#') + QString::number(n) + QLatin1Char(' ');
        }
    }
    QString copy = srcitm;
    while (!copy.isEmpty()) {
        const QString entry = StdModul::GetEscapedToken(copy, QStringLiteral("|"));
        const QString key = StdModul::TextBefore(entry, QStringLiteral("="));
        if (key.left(8) != QLatin1String("DataFile") || key.left(14) == QLatin1String("DataFileAttach"))
            continue;
        QString value = StdModul::UnescapeText(entry.mid(key.size() + 1));
        const QString extension = StdModul::FileExtension(StdModul::GetLine(value));
        // Only the extension comes from the record: a mail whose entry ends in ".eml" is written
        // as "mail.eml", whatever name stood there.
        ExportItem(currentItem,
                   folder + (isMail(currentItem) ? QStringLiteral("mail") : QStringLiteral("item")) + QLatin1Char('.') +
                       extension,
                   keepList);
    }
}

QString OutlookClass::GetFile(const QString& fileName, const QString& entryId, bool loadit)
{
    if (fileName.isEmpty())
        return {};
    const QString target = AttachmentFolder() + PlainFileName(fileName);
    // Removed before writing, so the existence tests further down speak of the new file and not of
    // one from an earlier call.
    if (loadit && StdModul::FileExists(target))
        QFile::remove(target);
    if (!fileName.startsWith(QLatin1String("File")))
        return {};
    const auto item = m_store ? m_store->GetItemFromID(entryId) : nullptr;
    if (!item)
        return {};
    if (!fileName.startsWith(QLatin1String("FileAttach"))) {
        if (loadit)
            ExportItem(item, target, QString());
        return target;
    }
    // Cut at the first underscore, so a name may contain more of them: "FileAttach2_a_b.pdf" looks
    // for "a_b.pdf".
    const qsizetype underscore = fileName.indexOf(QLatin1Char('_'));
    const QString name = underscore < 0 ? QString() : fileName.mid(underscore + 1);
    for (const ItemAttachment& a : item->Attachments()) {
        if ((a.type != 1 && a.type != 5) || a.fileName != name)
            continue;
        if (loadit) {
            writeFile(target, a.data);
            if (!StdModul::FileExists(target)) {
                Prompter::Message box;
                box.text = QStringLiteral("konnte nicht gespeichert werden!");
                box.title = target;
                box.icon = Prompter::Icon::Exclamation;
                Prompter::current().message(box);
            }
            dateFile(target, creationTime(item));
        }
        return target;
    }
    return {};
}

void OutlookClass::WriteAttachmentsAsText(QIODevice& file) const
{
    if (!currentItem)
        return;
    const QList<ItemAttachment> attachments = currentItem->Attachments();
    for (int n = 1; n <= attachments.size(); ++n) {
        QByteArray out = "\r\n[FileAttach" + QByteArray::number(n) + "]\r\n";
        // The attachment's text: one character per byte, so the pieces encode its bytes.
        const QString text = StdModul::FromAnsiBytes(attachments.at(n - 1).data);
        // 60 bytes are 20 full groups of three and give 80 characters without padding, so "=" can
        // occur just in the last line: 130 bytes make lines of 80, 80 and 16. An empty attachment
        // gets its heading alone.
        for (qsizetype i = 0; i < text.size(); i += 60)
            out += StdHttp::Base64Encode(text.mid(i, 60)).toLatin1() + "\r\n";
        file.write(out);
    }
}
