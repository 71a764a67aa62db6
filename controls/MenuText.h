#pragma once

#include <QString>
#include <QStringList>

// The menu text of a menu bar: entries joined by ","; an entry is "-" (separator), ">" (the rest from the
// right end), an input field "$kind:key", or an item [icon "#"] caption ["#" extra]. An entry's id is its
// 1-based position; every entry counts. There is no escape: names hold no "," or "#".
namespace MenuText {

struct Item
{
    QString icon;
    QString caption;
    QString extra;
};

// The entries as the bar cuts them: "a,,b" has three, a trailing "," adds none.
QStringList Entries(const QString& menu);
// Icon, caption and extra of an item entry.
Item Split(const QString& entry);
// The caption of the entry at pos ("" outside the text): "ok#Speichern#v" gives "Speichern", "-" gives "-".
QString MenuItem(const QString& menu, int pos);
// The whole entry at id; below 1 the first, past the end "".
QString GetItem(const QString& menu, int id);
// The text with the entry at id replaced by par; "" removes a last entry or leaves an empty one between
// others; an id past the end appends empty entries up to it.
QString SetItem(const QString& menu, int id, const QString& par);
// Input fields: the kind ("$text", "$date", "$eval") and the key of an entry that begins with "$".
bool IsField(const QString& entry);
QString FieldKind(const QString& entry);
QString FieldKey(const QString& entry);

} // namespace MenuText
