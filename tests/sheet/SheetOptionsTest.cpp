/*
 * Checks how a sheet turns its setting strings and numbers into column widths, selection rules,
 * row heights and repaints. Most tests push a table of inputs through one setter and compare what
 * the getters give back, so a changed parsing rule shows up as one failing case. Column layout and
 * font size can also come from the registry. Those tests write under HKEY_CURRENT_USER before the
 * sheet reads the value, and remove it at the end so that it does not reach sheets made later.
 */
#include "SheetFixture.h"

#include "base/StdRegistry.h"

#include <QMenu>

namespace {

// Pins the normal form: blanks around an entry go, "r" becomes "R" and stands before "e", and a
// lone unnamed star column counts as no columns at all. Only the last column may keep "*" or a
// width of 0; an earlier one without a positive width gets 1600, so ":0,:-1,:300" reads back as
// ":1600,:1600,:300". A "!" without a name is enough to bring up the header.
TEST_F(SheetTest, ColumnListReadsBackInNormalForm)
{
    const struct
    {
        const char* columns;
        const char* readBack;
        bool header;
    } cases[] = {
        {"Datei:2000, Größe:1000r ,Datum:*", "Datei:2000,Größe:1000R,Datum:*", true},
        {"Bew:800er", "Bew:800Re", true},
        {":*,:*", ":1600,:*", false},
        {"", "", false},
        {":*", "", false},
        {"!:500", "!:500", true},
        {"A: *", "A:0", true},
        {":0,:-1,:300", ":1600,:1600,:300", false},
    };
    for (const auto& c : cases) {
        sheet->setColumns(QString::fromUtf8(c.columns));
        SCOPED_TRACE(c.columns);
        EXPECT_EQ(sheet->Columns(), QString::fromUtf8(c.readBack));
        EXPECT_EQ(sheet->HeaderHeight() > 0, c.header);
        EXPECT_EQ(sheet->P_Header()->isVisible(), c.header);
    }
    // The blank before the star makes it no star. As the last column this reads back as 0 above;
    // here B follows, so A falls back to 1600.
    sheet->setColumns(QStringLiteral("A: *,B:10"));
    EXPECT_EQ(sheet->GetColumnData(1)->Width, 1600);
    // Columns count from 1; an index outside 1 to 2 gives null.
    EXPECT_EQ(sheet->GetColumnData(0), nullptr);
    EXPECT_EQ(sheet->GetColumnData(3), nullptr);
    EXPECT_EQ(sheet->HeaderHeight(), sheet->LineHeight() + 3 * 15);
}

TEST_F(SheetTest, ColumnMenuHasOneCheckedEntryPerColumn)
{
    sheet->setColumns(QStringLiteral("Name:1000,!Größe:800,Datum:*"));
    const QList<QAction*> entries = sheet->menu_popup()->actions();
    ASSERT_GE(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Name"));
    EXPECT_TRUE(entries[0]->isChecked());
    // The "!" that marks a hidden column is not part of the name; it shows as a missing check
    // mark.
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Größe"));
    EXPECT_FALSE(entries[1]->isChecked());
    EXPECT_TRUE(entries[2]->isChecked());
    sheet->setColumns(QStringLiteral("Eins:*"));
    // The actions are fetched again because setColumns fills the menu anew. Separators are left
    // out of the count, as they belong to no column.
    const QList<QAction*> after = sheet->menu_popup()->actions();
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](QAction* a) { return !a->isSeparator(); }), 1);
}

TEST_F(SheetTest, SavedLayoutChangesOnlyTheColumnsItNames)
{
    // The last part of the path is the value name, the rest its key.
    const QString place = QStringLiteral("Software\\vusk\\Test\\Layout");
    // "x" matches no column and is skipped, Größe is not named and keeps its own width, and Datum
    // trades its star for 3000.
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QStringLiteral("Software\\vusk\\Test"),
                           QStringLiteral("Layout"),
                           QStringLiteral("x,!Datei:900,Datum:3000"));
    sheet->ColumnsRegistry = place;
    sheet->setColumns(QStringLiteral("Datei:2000,Größe:1000r,Datum:*"));
    EXPECT_EQ(sheet->Columns(), QStringLiteral("!Datei:900,Größe:1000R,Datum:3000"));

    // Names must match whole: "MeineDatei" ends in "Datei" but leaves that column alone. The
    // layout is read on each setColumns, so the earlier one no longer applies.
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                           QStringLiteral("Software\\vusk\\Test"),
                           QStringLiteral("Layout"),
                           QStringLiteral("MeineDatei:5"));
    sheet->setColumns(QStringLiteral("Datei:2000,Größe:1000r,Datum:*"));
    EXPECT_EQ(sheet->Columns(), QStringLiteral("Datei:2000,Größe:1000R,Datum:*"));
    StdRegistry::DeleteKey(StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk\\Test"));
}

// Multiselect wins over singleselect in either order, maxspace over compact, and flag names are
// case-sensitive. The text reads back in the order given, only trimmed.
TEST_F(SheetTest, FlagsSetModeRowStepAndNothingElse)
{
    const qint32 grid = 2 * 15;
    const struct
    {
        const char* flags;
        int mode;
        float factor;
        bool grid;
        const char* readBack;
    } cases[] = {
        {"", 0, 1.2f, false, ""},
        {"singleselect", 1, 1.2f, false, "singleselect"},
        {"multiselect singleselect", 2, 1.2f, false, "multiselect singleselect"},
        {"singleselect multiselect", 2, 1.2f, false, "singleselect multiselect"},
        {"multiselectsimple", 3, 1.2f, false, "multiselectsimple"},
        {"Singleselect", 0, 1.2f, false, "Singleselect"},
        {"lightgrid", 0, 1.2f, true, "lightgrid"},
        {"compact maxspace", 0, 1.6f, false, "compact maxspace"},
        {"compact", 0, 1.1f, false, "compact"},
        {"space grid", 0, 1.3f, true, "space grid"},
        {" singleselect ", 1, 1.2f, false, "singleselect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        int refreshed = 0;
        const auto connection = QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&] { ++refreshed; });
        sheet->setFlags(QString::fromLatin1(c.flags));
        // The lambda holds a reference to this pass's counter, while the sheet lives on through
        // the loop; the connection must end with the pass.
        QObject::disconnect(connection);
        EXPECT_EQ(refreshed, 0);
        EXPECT_EQ(sheet->flags(), QString::fromLatin1(c.readBack));
        EXPECT_FLOAT_EQ(sheet->RowFactor(), c.factor);
        // Factor times line height, plus 30 twips for a grid, rounded once at the end: a line
        // height of 200 with "space grid" gives 260 + 30 = 290.
        EXPECT_EQ(sheet->RowStep(),
                  static_cast<qint32>(std::nearbyint(double(c.factor) * sheet->LineHeight() + (c.grid ? grid : 0))));
        // The mode shows in what a second assignment of the same index does.
        sheet->Clear();
        addTree({0, 0});
        sheet->setSelectedIndex(1);
        sheet->setSelectedIndex(1);
        // Indexed by mode. Single select keeps the row on the second assignment, both multi modes
        // toggle it off again, and without a mode nothing is ever selected. SelectedIndex stays at
        // 1 even after the toggle.
        const int selectedAfterTwo[] = {0, 1, 0, 0};
        EXPECT_EQ(sheet->SelectedCount(), selectedAfterTwo[c.mode]);
        EXPECT_EQ(sheet->SelectedIndex(), c.mode == 0 ? 0 : 1);
    }
}

TEST_F(SheetTest, SelectColumnOptions)
{
    sheet->setFlags(QStringLiteral("selectcolumn1"));
    EXPECT_EQ(sheet->SelectedCol(), 0);
    // With "selectcolumn1" any higher column is cut to 1; plain "selectcolumn" takes 5 as it is.
    // Changing the flags keeps the current column.
    sheet->setSelectedCol(5);
    EXPECT_EQ(sheet->SelectedCol(), 1);
    sheet->setFlags(QStringLiteral("selectcolumn"));
    EXPECT_EQ(sheet->SelectedCol(), 1);
    sheet->setSelectedCol(5);
    EXPECT_EQ(sheet->SelectedCol(), 5);
    sheet->setSelectedCol(0);
    EXPECT_EQ(sheet->SelectedCol(), 0);
}

TEST_F(SheetTest, FontSizeFromTheRegistry)
{
    const qint32 standard = sheet->LineHeight();
    const struct
    {
        const char* value;
        bool larger;
    } cases[] = {{"12", true}, {"0", false}, {"-3", false}, {"abc", false}};
    for (const auto& c : cases) {
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               QStringLiteral("Software\\vusk"),
                               QStringLiteral("FontSize"),
                               QString::fromLatin1(c.value));
        // The font size is read on construction, so each case needs a new sheet. Anything but a
        // positive number falls back to 8.
        vuskSheet other;
        EXPECT_EQ(other.LineHeight() > standard, c.larger) << c.value;
        EXPECT_EQ(other.FontSize(), c.larger ? 12 : 8) << c.value;
    }
    StdRegistry::DeleteValue(
        StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk"), QStringLiteral("FontSize"));
}

// The new measures hold as soon as the setter returns, without a Refreshed signal.
TEST_F(SheetTest, FontSizeMeasuresRowsAndHeaderAnew)
{
    sheet->setColumns(QStringLiteral("Name:*"));
    int refreshed = 0;
    QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&] { ++refreshed; });
    const qint32 before = sheet->LineHeight();
    sheet->setFontSize(14);
    EXPECT_EQ(refreshed, 0);
    EXPECT_GT(sheet->LineHeight(), before);
    EXPECT_EQ(sheet->RowStep(), rowHeight());
    EXPECT_EQ(sheet->HeaderHeight(), sheet->LineHeight() + 3 * 15);
    EXPECT_EQ(sheet->FontSize(), 14);
}

TEST_F(SheetTest, RedrawSuspendsAndResumesOnce)
{
    int refreshed = 0;
    QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&] { ++refreshed; });
    sheet->setRedraw(false);
    // Switching off does not nest: one setRedraw(true) ends both calls. Until then even an
    // explicit Refresh lays out nothing, so the row still has no top (-1); resuming does the work
    // of all the changes in a single refresh.
    sheet->setRedraw(false);
    sheet->Refresh();
    addTree({0, 1, 0});
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(sheet->ListItems(1)->y1(), -1);
    sheet->setRedraw(true);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(sheet->ListItems(1)->y1(), 20);
}

} // namespace
