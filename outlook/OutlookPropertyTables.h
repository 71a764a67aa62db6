#pragma once

#include <QString>
#include <QStringList>

// The constant tables of item property names per kind: which names the reading answers from its table,
// which the writing accepts, which the listing gives. One list of names per kind is kept; the other two
// are made from it.
namespace OutlookPropertyTables {

enum class Kind { None, Contact, Task, Appointment, Note, Mail, Meeting, Report, TaskRequest, Post };

// The reading groups: both type names of the nine kinds.
Kind ReadingKind(const QString& typeName);
// The kind words of the writing and the listing: eleven type names of seven kinds.
Kind WritingKind(const QString& typeName);
// The name stands in the reading table of the kind (the names its earlier stages take are not in it).
bool InReadingTable(Kind kind, const QString& name);
// The writing list of the kind; nothing for kinds without one.
const QStringList* WritingList(Kind kind);
// The listing of the kind's names; empty for kinds without one.
const QStringList& ListingList(Kind kind);

} // namespace OutlookPropertyTables
