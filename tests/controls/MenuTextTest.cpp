/*
 * Checks the functions that read and rewrite a menu held as one comma-separated string. Tables
 * pair inputs with expected results, and a failure prints the input. The functions are called with
 * plain values and the tests share no state, so they can run in any order.
 */
#include "controls/MenuText.h"

#include <gtest/gtest.h>

TEST(MenuText, EntriesAndCaptions)
{
    // A final comma opens no further entry, so "a,b," counts 2, while empty places before or
    // between commas do count: "a,,b" gives 3.
    const struct
    {
        const char* menu;
        int count;
    } counts[] = {{"", 0}, {"a", 1}, {"a,,b", 3}, {"a,b,", 2}, {",", 1}, {",a", 2}, {"a,-,>,$text:k", 4}};
    for (const auto& c : counts)
        EXPECT_EQ(MenuText::Entries(QString::fromUtf8(c.menu)).size(), c.count) << c.menu;

    // Positions count from 1; 0 and 4 lie outside "a,b,c" and give an empty caption.
    const struct
    {
        const char* menu;
        int pos;
        const char* caption;
    } captions[] = {
        {"ok#Speichern#v", 1, "Speichern"},
        {"Speichern", 1, "Speichern"},
        {"ok#Speichern", 1, "Speichern"},
        {"ok#", 1, ""},
        {"#Neu", 1, "Neu"},
        {"-", 1, "-"},
        {"a,b,c", 2, "b"},
        {"a,b,c", 0, ""},
        {"a,b,c", 4, ""},
        {"question#(Hilfe)", 1, "(Hilfe)"},
    };
    for (const auto& c : captions)
        EXPECT_EQ(MenuText::MenuItem(QString::fromUtf8(c.menu), c.pos), QString::fromUtf8(c.caption))
            << c.menu << " @" << c.pos;

    // Only the first two # signs split the entry, so a later one stays in extra.
    const MenuText::Item item = MenuText::Split(QStringLiteral("ok#Speichern#|v#x"));
    EXPECT_EQ(item.icon, QStringLiteral("ok"));
    EXPECT_EQ(item.caption, QStringLiteral("Speichern"));
    EXPECT_EQ(item.extra, QStringLiteral("|v#x"));

    EXPECT_EQ(MenuText::GetItem(QStringLiteral("a#b,c"), 0), QStringLiteral("a#b"));
    EXPECT_EQ(MenuText::GetItem(QStringLiteral("a#b,c"), 2), QStringLiteral("c"));
    EXPECT_EQ(MenuText::GetItem(QStringLiteral("a#b,c"), 3), QString());
    EXPECT_EQ(MenuText::FieldKind(QStringLiteral("$date:von:bis")), QStringLiteral("$date"));
    EXPECT_EQ(MenuText::FieldKey(QStringLiteral("$date:von:bis")), QStringLiteral("von:bis"));
    EXPECT_EQ(MenuText::FieldKey(QStringLiteral("$eval")), QString());
}

TEST(MenuText, SetItemReplacesRemovesAndAppends)
{
    // Emptying a middle entry keeps its place, so later ids do not shift; emptying the last one
    // shortens the list. Id 5 in "a,b" pads places 3 and 4: "a,b,,,X".
    const struct
    {
        const char* menu;
        int id;
        const char* par;
        const char* expected;
    } cases[] = {
        {"a,b,c", 2, "X", "a,X,c"},
        {"a,b,c", 3, "", "a,b"},
        {"a,b,c", 2, "", "a,,c"},
        {"a,b,c", 1, "X", "X,b,c"},
        {"a,b", 5, "X", "a,b,,,X"},
        {"", 1, "X", "X"},
        {"a", 1, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuText::SetItem(QString::fromUtf8(c.menu), c.id, QString::fromUtf8(c.par)),
                  QString::fromUtf8(c.expected))
            << c.menu << " " << c.id << " " << c.par;
}
