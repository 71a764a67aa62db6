#pragma once

#include <QByteArray>
#include <QString>

// The kinds of items the store holds, and the two ways of reaching them: through the namespace (the object
// model's names, "MailItem") or through a session (the wrapper server's twins, "RDOMail").
enum class ItemKind { Contact, Task, Appointment, Note, Mail, Meeting, Report, TaskRequest, Post, DistList };
enum class ItemView { Namespace, Session };

QString ItemTypeName(ItemKind kind, ItemView view);

// The kind of item a folder makes by Items.Add, as its file "itemtype" names it.
enum class FolderType { Mail, Contact, Appointment, Task, Note };
QString FolderTypeWord(FolderType type);
FolderType FolderTypeOf(const QString& word, FolderType fallback);

struct ItemAttachment
{
    int type = 1; // 1 a file, 5 an embedded message, 6 an embedded object
    QString fileName;
    int position = 0; // place in the body text; 0 = none
    QByteArray data;
};

struct ItemRecipient
{
    QString name;
    QString address;
    int type = 1; // 1 To, 2 CC, 3 BCC
};
