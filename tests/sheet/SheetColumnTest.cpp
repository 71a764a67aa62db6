/*
 * Checks column specs and tab-separated row texts against tables of inputs and expected results.
 * Init builds a column from one spec string; the tests then read its fields, write it back, ask
 * for its width or merge a layout into it. A row is filled by setText or SetSubText before its
 * cells and lines are read. Each pass uses a fresh object, so cases don't affect each other.
 */
#include "controls/sheet/SheetColumn.h"
#include "controls/sheet/SheetData.h"

#include <gtest/gtest.h>

namespace {

struct SpecCase
{
    const char* spec;
    const char* caption;
    bool enabled;
    // -1 stands for a star directly after the colon. Numbers are held to the qint16 range, and
    // halves go to the even neighbour: 12.5 gives 12, 13.5 gives 14.
    qint16 width;
    qint16 alignment;
    // Bits for the letters after the width, such as e = 1, c = 4, b = 8; r sets Alignment instead.
    qint16 special;
    // Normal form: R first and in upper case, then the other letters in the order eqcbi%l.
    const char* written;
};

TEST(SheetColumn, SpecReadsAndWritesBack)
{
    const SpecCase cases[] = {
        {"", "", true, 0, 0, 0, ":0"},
        {":*", "", true, -1, 0, 0, ":*"},
        {"!", "", false, 0, 0, 0, "!:0"},
        {"Datei", "Datei", true, 0, 0, 0, "Datei:0"},
        {"A:  300", "A", true, 300, 0, 0, "A:300"},
        {"A: *", "A", true, 0, 0, 0, "A:0"},
        {"Größe:1000r", "Größe", true, 1000, -1, 0, "Größe:1000R"},
        {"Bew:800er", "Bew", true, 800, -1, 1, "Bew:800Re"},
        {"rc:100RC", "rc", true, 100, -1, 4, "rc:100Rc"},
        {"X:12.5", "X", true, 12, 0, 0, "X:12"},
        {"X:13.5", "X", true, 14, 0, 0, "X:14"},
        {"All:1lib%cqe", "All", true, 1, 0, 127, "All:1eqcbi%l"},
        {"Huge:99999", "Huge", true, 32767, 0, 0, "Huge:32767"},
        {"Tiny:-99999", "Tiny", true, -32768, 0, 0, "Tiny:-32768"},
        {"!Hid:500b", "Hid", false, 500, 0, 8, "!Hid:500b"},
    };
    for (const SpecCase& c : cases) {
        SheetColumn column;
        column.Init(QString::fromUtf8(c.spec));
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(column.caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(column.Enabled, c.enabled);
        EXPECT_EQ(column.Width, c.width);
        EXPECT_EQ(column.Alignment, c.alignment);
        EXPECT_EQ(column.Special, c.special);
        EXPECT_EQ(column.ToString(), QString::fromUtf8(c.written));
    }
}

TEST(SheetColumn, ValueColumnsAndWidthInRoom)
{
    // e and % together cancel out unless r is there too: "a:1e%" is false, "a:1e%r" true.
    const struct
    {
        const char* spec;
        bool value;
    } values[] = {{"a:1r", true},
                  {"a:1e", true},
                  {"a:1q", true},
                  {"a:1c", true},
                  {"a:1%", true},
                  {"a:1b", false},
                  {"a:1e%", false},
                  {"a:1e%r", true},
                  {"a:1", false}};
    for (const auto& c : values) {
        SheetColumn column;
        column.Init(QString::fromLatin1(c.spec));
        EXPECT_EQ(column.IsValue(), c.value) << c.spec;
    }

    // A fixed width ignores the room, a star takes it within 0 to 32767, and a hidden column gives
    // 0 either way.
    const struct
    {
        const char* spec;
        qint32 room;
        qint16 width;
    } widths[] = {{"a:500", 100, 500},
                  {"a:*", 700, 700},
                  {"a:*", -20, 0},
                  {"a:*", 100000, 32767},
                  {"!a:500", 100, 0},
                  {"!a:*", 700, 0}};
    for (const auto& c : widths) {
        SheetColumn column;
        column.Init(QString::fromLatin1(c.spec));
        EXPECT_EQ(column.WidthReal(c.room), c.width) << c.spec << " " << c.room;
    }
}

TEST(SheetColumn, MergeTakesWidthAndHiddenStateOfItsCaptionOnly)
{
    // The whole caption must match, so MeineDatei leaves Datei alone. Letters stay the column's
    // own: 2000r with 700e gives 700R.
    const struct
    {
        const char* spec;
        const char* layout;
        const char* written;
    } cases[] = {
        {"Datei:2000", "x,!Datei:900", "!Datei:900"},
        {"Datei:2000", "Datei:*,Größe:5", "Datei:*"},
        {"!Datei:2000", "Datei:700", "Datei:700"},
        {"Datei:2000r", "Datei:700e", "Datei:700R"},
        {"Datei:2000", "MeineDatei:5", "Datei:2000"},
        {"Datei:2000", "", "Datei:2000"},
        {"Größe:1000", "x,!Datei:900", "Größe:1000"},
    };
    for (const auto& c : cases) {
        SheetColumn column;
        column.Init(QString::fromUtf8(c.spec));
        column.Merge(QString::fromUtf8(c.layout));
        EXPECT_EQ(column.ToString(), QString::fromUtf8(c.written)) << c.spec << " + " << c.layout;
    }
}

TEST(SheetData, CellsAndLines)
{
    // A final line break opens no further line but stays in its cell. Cells count from 1; cell 0
    // reads as empty.
    const struct
    {
        const char* text;
        qint32 lines;
        qint16 col;
        const char* cell;
    } cases[] = {
        {"", 0, 1, ""},
        {"Wort", 1, 1, "Wort"},
        {"Wort\n", 1, 1, "Wort\n"},
        {"\n", 1, 0, ""},
        {"a\tzwei\nWorte", 2, 2, "zwei\nWorte"},
        {"a\tb\r\nc\r\n", 2, 3, ""},
        {"a\t\tc", 1, 2, ""},
        {"a\t\tc", 1, 3, "c"},
    };
    for (const auto& c : cases) {
        SheetData row;
        row.setText(QString::fromLatin1(c.text));
        EXPECT_EQ(row.Lines(), c.lines) << c.text;
        EXPECT_EQ(row.GetSubText(c.col), QString::fromLatin1(c.cell)) << c.text << " cell " << c.col;
    }

    // Missing cells are filled up with tabs, and a cell written at the end gets a closing tab.
    // Unlike in reading, cell 0 means the first. A tab inside the value splits it, moving later
    // cells along.
    const struct
    {
        const char* text;
        qint16 col;
        const char* value;
        const char* result;
    } sets[] = {
        {"a", 3, "neu", "a\t\tneu\t"},
        {"a\tb", 1, "neu", "neu\tb"},
        {"a\tb", 0, "neu", "neu\tb"},
        {"a\tb\tc", 2, "x\ty", "a\tx\ty\tc"},
        {"", 2, "zwei\nZeilen", "\tzwei\nZeilen\t"},
        {"a\tb", 2, "neu", "a\tneu\t"},
        {"a\tb\t", 4, "neu", "a\tb\t\tneu\t"},
        {"a\t\tc\td", 3, "", "a\t\t\td"},
    };
    for (const auto& c : sets) {
        SheetData row;
        row.setText(QString::fromLatin1(c.text));
        row.SetSubText(c.col, QString::fromLatin1(c.value));
        EXPECT_EQ(row.Text(), QString::fromLatin1(c.result)) << c.text << " cell " << c.col;
    }
    // Without setText, the line count must follow from SetSubText alone.
    SheetData row;
    row.SetSubText(2, QStringLiteral("zwei\nZeilen"));
    EXPECT_EQ(row.Lines(), 2);
}

} // namespace
