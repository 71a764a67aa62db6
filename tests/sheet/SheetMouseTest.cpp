#include "SheetInput.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace {

constexpr qint32 Px = 15;
// Inside the text of a row, right of any expander or check box.
constexpr qint32 InText = 2000;

// Runs a mouse script on five flat rows. Steps, blank-separated: c click, p press, r release, each followed by
// a row (0: below the rows, m2: row 2 in the left margin); a leading "^" holds Ctrl, "+" holds Shift.
class SheetSelectionTest : public SheetInputTest
{
protected:
    void run(const QString& script)
    {
        for (QString step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            Qt::KeyboardModifiers m;
            if (step.startsWith(QLatin1Char('^')))
                m = Qt::ControlModifier;
            if (step.startsWith(QLatin1Char('+')))
                m = Qt::ShiftModifier;
            if (m)
                step.remove(0, 1);
            const QChar kind = step.front();
            step.remove(0, 1);
            double x = InText;
            if (step.startsWith(QLatin1Char('m'))) {
                x = sheet->LeftMargin() / 2;
                step.remove(0, 1);
            }
            const qint32 row = step.toInt();
            const double y = row == 0 ? belowRows() : middleOf(row);
            if (kind == QLatin1Char('c') || kind == QLatin1Char('p'))
                press(x, y, m);
            if (kind == QLatin1Char('c') || kind == QLatin1Char('r'))
                release(x, y, m);
        }
    }
};

TEST_F(SheetSelectionTest, SelectionByMouseInEachMode)
{
    const struct
    {
        const char* flags;
        const char* script;
        const char* selected;
        qint32 index;
        int clicks;
    } cases[] = {
        {"multiselect", "c2", "2", 2, 1},
        {"multiselect", "c2 ^c4", "2,4", 4, 2},
        {"multiselect", "c2 +c4", "2,3,4", 4, 2},
        {"multiselect", "c4 +c2", "2,3,4", 2, 2},
        {"multiselect", "c2 c4", "4", 4, 2},
        // A press on one of several selected rows keeps them until the release.
        {"multiselect", "c2 ^c3 ^c4 p3", "2,3,4", 4, 3},
        {"multiselect", "c2 ^c3 ^c4 c3", "3", 3, 4},
        // Ctrl on a selected row deselects it at the release.
        {"multiselect", "c2 ^c3 ^c4 ^c3", "2,4", 4, 4},
        {"singleselect", "c2 c4", "4", 4, 2},
        {"singleselect", "c2 c2", "2", 2, 2},
        {"multiselectsimple", "c2 c4", "2,4", 4, 2},
        {"multiselectsimple", "c2 c4 c2", "4", 4, 3},
        {"", "c2", "", 0, 1},
        // Below the rows: clears, but not with "alwaysselect" or with Shift in a multi list.
        {"multiselect", "c2 c0", "", 0, 2},
        {"singleselect alwaysselect", "c2 c0", "2", 2, 1},
        {"multiselect", "c2 +c0", "2", 2, 1},
        // The left margin never selects.
        {"multiselect", "cm2", "", 0, 0},
    };
    for (const auto& c : cases) {
        sheet->Clear();
        sheet->setLeftMargin(300);
        sheet->setFlags(QString::fromLatin1(c.flags));
        addTree({0, 0, 0, 0, 0});
        events();
        run(QString::fromLatin1(c.script));
        const QString trace =
            QStringLiteral("%1 / %2").arg(QString::fromLatin1(c.flags), QString::fromLatin1(c.script));
        EXPECT_EQ(selectedRows(), QString::fromLatin1(c.selected)) << trace;
        EXPECT_EQ(sheet->SelectedIndex(), c.index) << trace;
        EXPECT_EQ(log.count(QStringLiteral("Click")), c.clicks) << trace << ": " << events();
    }
}

TEST_F(SheetSelectionTest, ShiftRangeRunsFromTheAnchor)
{
    sheet->setFlags(QStringLiteral("multiselect"));
    addTree({0, 0, 0, 0, 0, 0});
    // The anchor stays at the row of the last plain press; a second Shift press moves only the end.
    run(QStringLiteral("c3 +c5 +c1"));
    EXPECT_EQ(selectedRows(), QStringLiteral("1,2,3"));
    // One plain press raises Click once, after the whole change.
    events();
    run(QStringLiteral("c6"));
    EXPECT_EQ(events(), QStringLiteral("Click"));
}

TEST_F(SheetInputTest, ClosingTheSelectedNodeAtTheEndOfTheListKeepsItSelected)
{
    // A selected node at the end of a scrolled list. Closing it by its expander shortens the list, which
    // scrolls back once the host refreshes (the file browser does so in expand): the rows move under the
    // mouse between press and release, and the release must still settle on the row pressed.
    sheet->setFlags(QStringLiteral("singleselect"));
    sheet->setLeftMargin(300);
    for (int i = 0; i < 40; ++i)
        addTree({0});
    addTree({0, 1, 2, 2, 2});
    QObject::connect(sheet.get(), &vuskSheet::expand, sheet.get(), [this] { sheet->Refresh(); });
    const qint32 node = 42;
    sheet->setSelectedIndex(node);
    sheet->EnsureVisible(sheet->Count());
    sheet->Refresh();
    events();
    const qint32 expander = 400;
    const qint32 y = middleOf(node);
    click(expander, y);
    EXPECT_FALSE(sheet->ListItems(node)->Expanded);
    ASSERT_NE(sheet->RowAtY(y), node) << "the list did not move under the mouse";
    EXPECT_EQ(selectedRows(), QString::number(node));
    EXPECT_EQ(events(), QStringLiteral("expand(42) Click"));
}

TEST_F(SheetInputTest, ZonesOfARow)
{
    // Expander: a top-level parent has one only with a left margin of 200 or more; the press there opens or
    // closes the node without selecting; the expander of a deeper row selects it too.
    const struct
    {
        qint32 leftMargin;
        qint32 row;
        qint32 x;
        const char* expected;
        const char* selected;
    } expanders[] = {
        {300, 1, 100, "expand(1)", ""},
        {50, 1, 20, "", ""},
        {300, 2, 400, "expand(2) Click", "2"},
    };
    for (const auto& c : expanders) {
        sheet->Clear();
        sheet->setFlags(QStringLiteral("singleselect"));
        sheet->setLeftMargin(c.leftMargin);
        addTree({0, 1, 2});
        const bool before = sheet->ListItems(c.row)->Expanded;
        events();
        click(c.x, middleOf(c.row));
        EXPECT_EQ(events(), QString::fromLatin1(c.expected)) << c.leftMargin << " " << c.row;
        EXPECT_EQ(sheet->ListItems(c.row)->Expanded, QString::fromLatin1(c.expected).isEmpty() ? before : !before);
        EXPECT_EQ(selectedRows(), QString::fromLatin1(c.selected));
    }

    // Right button: the row under the mouse or 0, the selection stays.
    sheet->Clear();
    sheet->setLeftMargin(50);
    addTree({0, 0});
    press(InText, middleOf(2), {}, Qt::RightButton);
    press(InText, belowRows(), {}, Qt::RightButton);
    EXPECT_EQ(events(), QStringLiteral("ContextMenu(2) ContextMenu(0)"));
    EXPECT_EQ(selectedRows(), QString());

    // The drop-down arrow of a "##" row, just right of its first cell.
    sheet->Clear();
    sheet->AddItem(QStringLiteral("Auswahl"), QStringLiteral("##"));
    const qint32 arrow = 50 + sheet->Picture1()->TextWidth(QStringLiteral("Auswahl")) + 4 * Px + 50 + 8 * Px;
    click(arrow, middleOf(1));
    EXPECT_EQ(events(), QStringLiteral("DropDownMenu(1)"));
    EXPECT_EQ(selectedRows(), QString());

    // A button in a cell takes any press alone.
    sheet->Clear();
    sheet->setFlags(QStringLiteral("singleselect richtext"));
    sheet->AddItem(QStringLiteral("Pfad <BUTTON ADDPATH>hinzufügen</BUTTON>"));
    sheet->Refresh();
    ASSERT_EQ(sheet->ClickAreas().size(), 1);
    QString area = sheet->ClickAreas().first();
    const double x0 = area.section(QLatin1Char('/'), 0, 0).toDouble();
    const double x1 = area.section(QLatin1Char('/'), 1, 1).toDouble();
    click((x0 + x1) / 2, middleOf(1));
    press((x0 + x1) / 2, middleOf(1), {}, Qt::RightButton);
    EXPECT_EQ(events(), QStringLiteral("Menu(ADDPATH) Menu(ADDPATH)"));
    EXPECT_EQ(selectedRows(), QString());
}

TEST_F(SheetInputTest, CheckBoxesAndCheckCells)
{
    sheet->setFlags(QStringLiteral("multiselect"));
    const qint32 box = 50 + 60;
    // The row's check box: 1 and any other state go to 2, 2 to 1; the host's answer is what stays.
    const struct
    {
        qint16 state;
        int answer; // -1: the host leaves NewState alone
        const char* expected;
        qint16 after;
    } boxes[] = {
        {1, -1, "Checked(1,1,2)", 2},
        {2, -1, "Checked(1,2,1)", 1},
        {5, -1, "Checked(1,5,2)", 2},
        {1, 1, "Checked(1,1,2)", 1},
    };
    for (const auto& c : boxes) {
        sheet->Clear();
        sheet->AddItem(QStringLiteral("Datei"), QString(), 0, false, -1, QString(), c.state);
        onChecked = [&c](qint16& state) {
            if (c.answer >= 0)
                state = static_cast<qint16>(c.answer);
        };
        events();
        click(box, middleOf(1));
        EXPECT_EQ(events(), QString::fromLatin1(c.expected)) << c.state;
        EXPECT_EQ(sheet->ListItems(1)->CheckState, c.after) << c.state;
        EXPECT_EQ(selectedRows(), QString()) << "a check-box press never selects";
    }
    // The check box of a selected row in a multi list: the release leaves only that row.
    sheet->Clear();
    addTree({0, 0});
    sheet->ListItems(2)->CheckState = 1;
    click(InText, middleOf(1));
    click(InText, middleOf(2), Qt::ControlModifier);
    onChecked = nullptr;
    events();
    click(box, middleOf(2));
    EXPECT_EQ(events(), QStringLiteral("Checked(2,1,2) Click"));
    EXPECT_EQ(selectedRows(), QStringLiteral("2"));

    // A host that clears the list while it hears of the box.
    sheet->Clear();
    sheet->AddItem(QStringLiteral("Datei"), QString(), 0, false, -1, QString(), 1);
    const SheetRow held = sheet->ListItems(1);
    onChecked = [this](qint16&) { sheet->Clear(); };
    click(box, middleOf(1));
    EXPECT_EQ(sheet->Count(), 0);
    EXPECT_EQ(held->CheckState, 2);
    onChecked = nullptr;

    // Check cells: "2" clears (enable false, "1"), any other text sets ("2"), an empty cell does nothing.
    sheet->Clear();
    sheet->setColumns(QStringLiteral("Name:1500,Aktiv:800b,Rest:*"));
    const char* cells[] = {"2", "1", "ja", ""};
    for (const char* cell : cells)
        sheet->AddItem(QStringLiteral("n\t%1\tr").arg(QString::fromLatin1(cell)));
    const qint32 inCell = sheet->GetColumnData(2)->x1 + 400;
    events();
    for (qint32 pos = 1; pos <= 4; ++pos)
        press(inCell, middleOf(pos));
    EXPECT_EQ(events(), QStringLiteral("SetCheck(1,2,0) Click SetCheck(2,2,1) Click SetCheck(3,2,1) Click Click"));
    QStringList after;
    for (qint32 pos = 1; pos <= 4; ++pos)
        after << sheet->ListItems(pos)->GetSubText(2);
    EXPECT_EQ(after.join(QLatin1Char(',')), QStringLiteral("1,2,2,"));
}

TEST_F(SheetInputTest, RatingCellPresses)
{
    sheet->setFlags(QStringLiteral("singleselect"));
    sheet->setColumns(QStringLiteral("Name:1500,Bewertung:2500e,Rest:*"));
    sheet->AddItem(QStringLiteral("Datei\t40\t"));
    const qint32 left = sheet->GetColumnData(2)->x1;
    // The cell's first 40 twips are left of every bar: no rating below 0.
    const struct
    {
        qint32 into;
        int value;
    } cases[] = {{30, 0}, {100, 0}, {200, 20}, {700, 100}, {2000, 100}};
    for (const auto& c : cases) {
        events();
        press(left + c.into, middleOf(1));
        release(left + c.into, middleOf(1));
        EXPECT_EQ(log.value(0), QStringLiteral("SetEval(1,%1)").arg(c.value)) << c.into;
    }
    // The first press selected the row; the rating column ends presses there without a release selection.
    EXPECT_EQ(sheet->SelectedIndex(), 1);
}

TEST_F(SheetInputTest, DoubleClickIsNoSecondPress)
{
    sheet->setFlags(QStringLiteral("multiselect"));
    sheet->setColumns(QStringLiteral("Name:1500,Typ:*"));
    addTree({0, 0});
    doubleClick(sheet->GetColumnData(2)->x1 + 300, middleOf(2));
    EXPECT_EQ(events(), QStringLiteral("Click DblClick(2,2)"));
    EXPECT_EQ(selectedRows(), QStringLiteral("2"));
    doubleClick(InText, belowRows());
    EXPECT_EQ(events(), QStringLiteral("Click DblClick(0,0)"));

    // A control switched off by its host hears nothing.
    sheet->setSheetEnabled(false);
    doubleClick(InText, middleOf(1));
    press(InText, middleOf(1), {}, Qt::RightButton);
    EXPECT_EQ(events(), QString());
}

// The mouse resting on a cut cell shows the whole text; a cell that fits shows none.
TEST_F(SheetInputTest, ACutCellShowsItsWholeTextOnTheMouse)
{
    sheet->setColumns(QStringLiteral("Datei:1500,Aktion:1500"));
    const QString whole = QStringLiteral("seit dem letzten Abgleich lokal geändert, bleibt erhalten");
    sheet->AddItem(QStringLiteral("a.txt\t") + whole, QString(), 0, true);
    sheet->Refresh();
    // The tooltip shown, or nothing when the sheet left the event to others.
    const auto restOn = [this](double x) {
        const QPoint local = at(x, middleOf(1));
        QHelpEvent help(QEvent::ToolTip, local, sheet->Picture1()->mapToGlobal(local));
        QApplication::sendEvent(sheet->Picture1(), &help);
        return help.isAccepted() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(restOn(sheet->GetColumnData(2)->x1 + 300), whole);
    EXPECT_EQ(restOn(sheet->GetColumnData(1)->x1 + 300), QString());
}

} // namespace
