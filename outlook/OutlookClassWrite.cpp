/*
 * Changes items in the mail store and moves them to and from files. ImportItem and Delete work on
 * currentItem, which FindItem, Addnew or AddUnwritten must have set before; SetItem and DeleteItem
 * fetch their item by entry ID and leave the selection alone. SetItem translates a record key into
 * a property, partly through the same field map that reading uses, and saves once at the end.
 * Where a failure is reported in words, the text is left in LastError.
 */
#include "outlook/OutlookClass.h"

#include "base/StdModul.h"
#include "core/SyncModuleExeHooks.h"
#include "outlook/OutlookModule.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QString Source = QStringLiteral("VevorozIzuduza.OutlookClass");
// ReadFields leaves this date out of a record, so a date cleared with it no longer shows up as a
// field.
const QString NoDate = QStringLiteral("01.01.4501");

void trace(const QString& text)
{
    SyncModuleExe::TraceHook(Source, 0, text);
}

bool isType(const std::shared_ptr<MailItem>& item, const char* objectName, const char* twin)
{
    const QString type = item->TypeName();
    return type == QLatin1String(objectName) || type == QLatin1String(twin);
}

} // namespace

// Selects the item as a side effect. QSaveFile puts the new file in place on commit, so a failed
// or short write leaves an earlier file as it was.
bool OutlookClass::SaveItem(const QString& entryId, const QString& file)
{
    if (!FindItem(entryId))
        return false;
    QSaveFile out(file);
    const QByteArray text = currentItem->TravelText();
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        LastError = out.errorString();
        return false;
    }
    return true;
}

// A .msg file is handed to the current item's Import as a whole; the item must exist already, for
// example from AddUnwritten.
bool OutlookClass::ImportItem(const QString& location, const QString& file)
{
    if (!currentItem) {
        LastError = QStringLiteral("Kein Element");
        return false;
    }
    if (file.right(4).toLower() == QLatin1String(".msg")) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) {
            LastError = in.errorString();
            return false;
        }
        if (!currentItem->Import(in.readAll()) || !currentItem->Save()) {
            LastError = currentItem->LastError;
            return false;
        }
        return true;
    }
    // Any other file is attached under the location's last part; the copy that carries the name lies in
    // the private folder and is removed whatever happens.
    const QString name = StdModul::FileName(location);
    const QString target = AttachmentFolder() + PlainFileName(name);
    // QFile::copy refuses to overwrite, so a leftover of the same name would make the copy fail.
    QFile::remove(target);
    bool ok = QFile::copy(file, target);
    if (!ok)
        LastError = QStringLiteral("Die Datei konnte nicht kopiert werden");
    // Each step runs only if the one before it worked, so a failed copy leaves the item untouched.
    // The subject takes the name as given, while the file carries its cleaned form.
    ok = ok && currentItem->AddAttachment(target) && currentItem->Set(QStringLiteral("Subject"), name) &&
         currentItem->Save();
    // Keeps the copy error set above; the item has no message for that case.
    if (!ok && LastError.isEmpty())
        LastError = currentItem->LastError;
    QFile::remove(target);
    return ok;
}

// Without a folder no item is made and the result is just a fresh GUID. With one, the entry ID is
// returned even if saving failed, and LastError then tells why.
QString OutlookClass::Addnew(qint32 kind, const QString& identifier)
{
    Q_UNUSED(kind);
    Q_UNUSED(identifier);
    if (!fldOutlook)
        return StdModul::NewGuid();
    currentItem = fldOutlook->AddItem();
    trace(QStringLiteral("Addnew.Save"));
    if (!currentItem->Save())
        LastError = currentItem->LastError;
    return currentItem->EntryID();
}

// The new item becomes the current one but is not saved; ImportItem, called next, does that.
bool OutlookClass::AddUnwritten()
{
    currentItem = fldOutlook ? fldOutlook->AddItem() : nullptr;
    if (!currentItem)
        LastError = QStringLiteral("Kein Ordner");
    return currentItem != nullptr;
}

// On a contact the key Firma leads to CompanyName. A key the map does not hold is passed on
// unchanged, which is how property names and user properties such as "#Farbe" get through.
bool OutlookClass::SetMappedField(const std::shared_ptr<MailItem>& item, const QString& key, const QString& value)
{
    QString property = key;
    for (const QString& entry : FieldMap(item).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (entry.left(eq) == key) {
            property = entry.mid(eq + 1);
            break;
        }
    }
    return OutlookModule::SetItemProperty(item, property, value);
}

void OutlookClass::SetItem(const QString& entryId, const QString& key, const QString& wert)
{
    if (!m_store)
        return;
    const auto item = m_store->GetItemFromID(entryId);
    if (!item)
        return;
    trace(QLatin1String("SetItem ") + entryId + QLatin1Char(' ') + key + QLatin1Char(' ') + wert);
    const bool note = isType(item, "NoteItem", "RDONoteItem");
    bool save = true;
    if (key == QLatin1String("Subject")) {
        item->Set(QStringLiteral("Subject"), wert);
        if (note) {
            // A note repeats its subject as the first body line, so both change together: with
            // "New", the body "Old\r\nrest" becomes "New\r\nrest".
            QString rest = item->Get(QStringLiteral("Body")).value_or(QString());
            StdModul::GetLine(rest);
            item->Set(QStringLiteral("Body"), wert + QLatin1String("\r\n") + rest);
        }
    } else if (key == QLatin1String("Text")) {
        item->Set(QStringLiteral("Body"),
                  note ? item->Get(QStringLiteral("Subject")).value_or(QString()) + QLatin1String("\r\n") + wert
                       : wert);
    } else if (key == QLatin1String("Etc")) {
        // At most as many removals as there were user properties: one that cannot be removed stops no loop.
        for (qsizetype n = item->UserProperties().size(); n > 0 && !item->UserProperties().isEmpty(); --n)
            item->RemoveUserProperty(1);
        QString lines = wert;
        while (!lines.isEmpty()) {
            // Each line is name=value: "#Farbe=rot" is split at the equals sign and sets the user
            // property Farbe to rot.
            QString line = StdModul::GetLine(lines);
            const QString name = StdModul::GetToken(line, QStringLiteral("="));
            SetMappedField(item, name, StdModul::UnescapeText(line));
        }
    } else if (key == QLatin1String("DueDate") || key == QLatin1String("DateStart") ||
               key == QLatin1String("DateEnd")) {
        const QString property = key == QLatin1String("DueDate")     ? QStringLiteral("DueDate")
                                 : key == QLatin1String("DateStart") ? QStringLiteral("Start")
                                                                     : QStringLiteral("End");
        item->Set(property, wert.isEmpty() ? NoDate : wert);
    } else if (key == QLatin1String("KeywordAdd")) {
        QString running = item->Get(QStringLiteral("Categories")).value_or(QString());
        QString pieces = wert;
        bool more = true;
        while (more) {
            // Looked up before the piece is taken off, so the last piece, which has no comma after
            // it, is still handled.
            more = pieces.contains(QLatin1Char(','));
            const QString piece = StdModul::GetToken(pieces, QStringLiteral(","));
            // Both sides are wrapped in separators to compare whole keywords: "Art" is not taken
            // as present because "Artikel" is.
            if (QString(QLatin1String("; ") + running + QLatin1String("; "))
                    .contains(QString(QLatin1String("; ") + piece + QLatin1String("; "))))
                continue;
            running += (running.isEmpty() ? QString() : QStringLiteral("; ")) + piece;
            item->Set(QStringLiteral("Categories"), running);
            trace(QLatin1String("KWAdd ") + item->Get(QStringLiteral("Categories")).value_or(QString()));
        }
    } else if (key == QLatin1String("KeywordRemove")) {
        QString working =
            QLatin1String("; ") + item->Get(QStringLiteral("Categories")).value_or(QString()) + QLatin1String("; ");
        StdModul::ReplaceText(
            working, QLatin1String("; ") + wert + QLatin1String("; "), QStringLiteral("; "), false, false);
        // Strips the outer separators again. Removing B from "A; B; C" leaves "; A; C; " and so
        // "A; C"; removing the sole keyword leaves just "; ", which is too short to strip and
        // becomes empty.
        working = working.size() < 4 ? QString() : working.mid(2, working.size() - 4);
        item->Set(QStringLiteral("Categories"), working);
        trace(QLatin1String("KWRemove ") + working);
    } else if (key == QLatin1String("Keywords")) {
        QString categories = wert;
        StdModul::ReplaceText(categories, QStringLiteral(","), QStringLiteral("; "), false, false);
        trace(categories);
        item->Set(QStringLiteral("Categories"), categories);
    } else if (key == QLatin1String("Log")) {
        save = false;
    } else {
        // False means the type does not accept this property, and then the item is not saved.
        save = SetMappedField(item, key, wert);
    }
    if (save && !item->Save())
        LastError = item->LastError;
}

bool OutlookClass::DeleteItem(const QString& entryId)
{
    const auto item = m_store ? m_store->GetItemFromID(entryId) : nullptr;
    if (!item)
        return false;
    item->Delete();
    return true;
}

bool OutlookClass::Delete()
{
    if (!currentItem)
        return false;
    const bool deleted = currentItem->Delete();
    // The message has to be fetched before the item is released below.
    if (!deleted)
        LastError = currentItem->LastError;
    // Let go even when deleting failed, so an item must be selected again before further work.
    currentItem.reset();
    if (m_itemIndex > 0)
        --m_itemIndex;
    return deleted;
}
