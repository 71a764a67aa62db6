#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class MailItem;

// Item properties by name, per item kind, as text. The reading never fails: a kind or name outside the
// tables gives "", a contact's unreadable e-mail address "?", a failed read through a safe wrapper "??".
// The safe wrappers are made once per program and pointed at each item they read or save.
namespace OutlookModule {

QString GetItemProperty(const std::shared_ptr<MailItem>& item, const QString& name);
// Sets one property (a "#" name: the user property of that name, added when missing). false only when the
// kind has a writing list that lacks the name; the item is not saved.
bool SetItemProperty(const std::shared_ptr<MailItem>& item, const QString& name, const QString& value);
// Appends the property names of the item's kind to the list.
void ListItemProperties(const std::shared_ptr<MailItem>& item, QStringList& list);
// Writes the item to the file: 0 plain text (subject, record fields, body), 3 the item's own standard text,
// 1024 an RFC 5322 message. Mail, report, meeting, post and task items go through their kind's safe wrapper
// when there is one. Never fails: the caller looks for the file.
void SaveItemAs(const std::shared_ptr<MailItem>& item, const QString& path, qint32 type);

// How often the safe wrapper of the identifier ("vuskMAPI.vuskSafeMailItem") was made, for the tests.
int SafeWrapperCreations(const QString& identifier);
// The item the safe wrapper of the identifier was last pointed at (for the tests).
std::shared_ptr<MailItem> SafeWrapperItem(const QString& identifier);
// Releases every safe wrapper, as a new program would start without them (for the tests).
void ReleaseSafeWrappers();

} // namespace OutlookModule
