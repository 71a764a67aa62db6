/*
 * Translates the item and folder enums into their words and reads folder words back. The switches
 * name each enumerator and have no default, so a value outside the enum ends in an empty string.
 * Reading a folder word back has no table of its own: it compares with what the forward function
 * returns, so both directions change together.
 */
#include "platform/mailstore/MailTypes.h"

QString ItemTypeName(ItemKind kind, ItemView view)
{
    const bool session = view == ItemView::Session;
    switch (kind) {
    case ItemKind::Contact:
        return session ? QStringLiteral("RDOContactItem") : QStringLiteral("ContactItem");
    case ItemKind::Task:
        return session ? QStringLiteral("RDOTaskItem") : QStringLiteral("TaskItem");
    case ItemKind::Appointment:
        return session ? QStringLiteral("RDOAppointmentItem") : QStringLiteral("AppointmentItem");
    case ItemKind::Note:
        return session ? QStringLiteral("RDONoteItem") : QStringLiteral("NoteItem");
    // The session name of a mail drops "Item", so session names can't be built by putting "RDO"
    // before the namespace names.
    case ItemKind::Mail:
        return session ? QStringLiteral("RDOMail") : QStringLiteral("MailItem");
    case ItemKind::Meeting:
        return session ? QStringLiteral("RDOMeetingItem") : QStringLiteral("MeetingItem");
    case ItemKind::Report:
        return session ? QStringLiteral("RDOReportItem") : QStringLiteral("ReportItem");
    case ItemKind::TaskRequest:
        return session ? QStringLiteral("RDOTaskRequestItem") : QStringLiteral("TaskRequestItem");
    case ItemKind::Post:
        return session ? QStringLiteral("RDOPostItem") : QStringLiteral("PostItem");
    case ItemKind::DistList:
        return session ? QStringLiteral("RDODistListItem") : QStringLiteral("DistListItem");
    }
    return {};
}

QString FolderTypeWord(FolderType type)
{
    switch (type) {
    case FolderType::Mail:
        return QStringLiteral("mail");
    case FolderType::Contact:
        return QStringLiteral("contact");
    case FolderType::Appointment:
        return QStringLiteral("appointment");
    case FolderType::Task:
        return QStringLiteral("task");
    case FolderType::Note:
        return QStringLiteral("note");
    }
    return {};
}

FolderType FolderTypeOf(const QString& word, FolderType fallback)
{
    // " Contact\n" matches too. The words in FolderTypeWord must stay lower case, or nothing would
    // equal them here.
    const QString w = word.trimmed().toLower();
    // A new folder type has to join this list as well, or its word gives the fallback.
    for (FolderType t :
         {FolderType::Mail, FolderType::Contact, FolderType::Appointment, FolderType::Task, FolderType::Note})
        if (FolderTypeWord(t) == w)
            return t;
    return fallback;
}
