/*
 * Cuts comma-joined menu text apart and rebuilds it, keeping no state between calls. Entries takes
 * entries off the front one by one, and MenuItem and GetItem index its result. SetItem walks the
 * text with the same cut helper but joins it together again. Split and the field functions work on
 * a single entry already cut out.
 */
#include "controls/MenuText.h"

namespace MenuText {
namespace {

// Takes the part before the first "," off the text; all of it when there is none.
QString cut(QString& rest)
{
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    QString entry = comma < 0 ? rest : rest.left(comma);
    rest = comma < 0 ? QString() : rest.mid(comma + 1);
    return entry;
}

} // namespace

QStringList Entries(const QString& menu)
{
    QStringList entries;
    QString rest = menu;
    while (!rest.isEmpty())
        entries << cut(rest);
    return entries;
}

Item Split(const QString& entry)
{
    Item item;
    const qsizetype first = entry.indexOf(QLatin1Char('#'));
    if (first < 0) {
        item.caption = entry;
        return item;
    }
    item.icon = entry.left(first);
    const QString rest = entry.mid(first + 1);
    // Only the first two "#" divide the entry: "a#b#c#d" keeps "c#d" as its extra.
    const qsizetype second = rest.indexOf(QLatin1Char('#'));
    item.caption = second < 0 ? rest : rest.left(second);
    item.extra = second < 0 ? QString() : rest.mid(second + 1);
    return item;
}

QString MenuItem(const QString& menu, int pos)
{
    const QStringList entries = Entries(menu);
    if (pos < 1 || pos > entries.size())
        return QString();
    return Split(entries.at(pos - 1)).caption;
}

QString GetItem(const QString& menu, int id)
{
    const QStringList entries = Entries(menu);
    if (entries.isEmpty())
        return QString();
    return entries.value(std::max(id, 1) - 1);
}

QString SetItem(const QString& menu, int id, const QString& par)
{
    // Parts are added with a comma in front, and mid(1) drops the first one. Replacing entry 2 of
    // "a,b,c" by "" builds ",a,,c" and gives "a,,c"; in "a,b" nothing follows, so no comma is
    // added and "a" remains.
    QString rest = menu;
    QString text;
    for (int k = 1; k < id; ++k)
        text += QLatin1Char(',') + cut(rest);
    cut(rest);
    if (!par.isEmpty() || !rest.isEmpty())
        text += QLatin1Char(',');
    text += par;
    if (!rest.isEmpty())
        text += QLatin1Char(',') + rest;
    return text.mid(1);
}

bool IsField(const QString& entry)
{
    return entry.startsWith(QLatin1Char('$'));
}

QString FieldKind(const QString& entry)
{
    return entry.section(QLatin1Char(':'), 0, 0);
}

QString FieldKey(const QString& entry)
{
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : entry.mid(colon + 1);
}

} // namespace MenuText
