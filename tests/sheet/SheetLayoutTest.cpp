#include "SheetFixture.h"

#include <QWheelEvent>

namespace {

constexpr qint32 Px = 15;

TEST_F(SheetTest, CollapsedNodesHideTheirSubtrees)
{
    // 1 open, 2 collapsed child, 3 its child, 4 open child, 5 grandchild under 4, 6 top collapsed, 7 its
    // open child, 8 a grandchild of 6 at a depth that was open under 4.
    sheet->AddItem(QStringLiteral("a"), QString(), 0, true);
    sheet->AddItem(QStringLiteral("b"), QString(), 1, false);
    sheet->AddItem(QStringLiteral("c"), QString(), 2, true);
    sheet->AddItem(QStringLiteral("d"), QString(), 1, true);
    sheet->AddItem(QStringLiteral("e"), QString(), 2, true);
    sheet->AddItem(QStringLiteral("f"), QString(), 0, false);
    sheet->AddItem(QStringLiteral("g"), QString(), 1, true);
    sheet->AddItem(QStringLiteral("h"), QString(), 2, true);
    sheet->Refresh();
    const bool shown[] = {true, true, false, true, true, true, false, false};
    const qint32 h = rowHeight();
    qint32 top = 20;
    for (qint32 i = 1; i <= 8; ++i) {
        const SheetRow row = sheet->ListItems(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(row->Visible, shown[i - 1]);
        EXPECT_EQ(row->y1(), shown[i - 1] ? top : -1);
        EXPECT_EQ(row->y2(), shown[i - 1] ? top + h : -1);
        if (shown[i - 1])
            top += h;
    }
    // The height all shown rows need, and no more.
    EXPECT_EQ(sheet->FullHeight(), 20 + 5 * h + 2 * Px);

    // Collapsing after the fact hides what was shown before.
    sheet->ListItems(4)->Expanded = false;
    sheet->Refresh();
    EXPECT_FALSE(sheet->ListItems(5)->Visible);
    EXPECT_EQ(sheet->ListItems(5)->y1(), -1);
}

TEST_F(SheetTest, RowHeights)
{
    sheet->setColumns(QStringLiteral("A:2000,B:*"));
    sheet->AddItem(QStringLiteral("eins"));
    sheet->AddItem(QStringLiteral("x\tzwei\nZeilen"));
    sheet->AddItem(QString(), QStringLiteral("path"));
    sheet->AddItem(QString());
    const SheetRow own = sheet->AddItem(QStringLiteral("eigen"));
    own->Height = 500;
    sheet->Refresh();
    const qint32 heights[] = {rowHeight(), rowHeight(2), rowHeight(), rowHeight(), 500};
    for (qint32 i = 1; i <= 5; ++i) {
        const SheetRow row = sheet->ListItems(i);
        EXPECT_EQ(row->y2() - row->y1(), heights[i - 1]) << i;
    }

    // The single selected row grows by OwnerDraw; two selected rows do not.
    sheet->setFlags(QStringLiteral("multiselect"));
    sheet->setOwnerDraw(400);
    sheet->setSelectedIndex(1);
    EXPECT_EQ(sheet->ListItems(1)->y2() - sheet->ListItems(1)->y1(), rowHeight() + 400);
    sheet->setSelectedIndex(2);
    EXPECT_EQ(sheet->ListItems(1)->y2() - sheet->ListItems(1)->y1(), rowHeight());
}

TEST_F(SheetTest, GridAddsTwoPixelsPerRow)
{
    sheet->setFlags(QStringLiteral("grid"));
    addTree({0, 0, 0, 0});
    sheet->Refresh();
    const qint32 n = 4;
    EXPECT_EQ(sheet->RowStep(), rowHeight() + 2 * Px);
    EXPECT_EQ(sheet->FullHeight(), 20 + n * sheet->RowStep() + 2 * Px);
    EXPECT_EQ(sheet->ListItems(2)->y1(), 20 + sheet->RowStep());

    // A y in the gap under a row gives that row; the top margin and below the rows give none.
    const SheetRow first = sheet->ListItems(1);
    EXPECT_EQ(sheet->RowAtY(first->y2() + Px), 1);
    EXPECT_EQ(sheet->RowAtY(first->y2() + 2 * Px), 1);
    EXPECT_EQ(sheet->RowAtY(first->y2() + 2 * Px + 1), 2);
    EXPECT_EQ(sheet->RowAtY(5), 0);
    EXPECT_EQ(sheet->RowAtY(sheet->ListItems(4)->y2() + 3 * Px), 0);
}

TEST_F(SheetTest, VerticalBarOnlyWhenRowsOverflow)
{
    const qint32 h = rowHeight();
    const qint32 area = 300 * Px;
    const qint32 n = (area - 20) / h;
    for (qint32 i = 0; i < n; ++i)
        sheet->AddItem(QStringLiteral("Zeile"));
    int refreshed = 0;
    QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&] { ++refreshed; });

    // Exactly filled: no bar. One twip more: the bar.
    sheet->setTopMargin(area - n * h);
    sheet->Refresh();
    EXPECT_FALSE(sheet->VScroll1()->isVisible());
    EXPECT_EQ(refreshed, 1);
    sheet->setTopMargin(area - n * h + 1);
    sheet->Refresh();
    EXPECT_TRUE(sheet->VScroll1()->isVisible());
    EXPECT_EQ(sheet->VScroll1()->maximum(), 2);

    // A refresh that hides the bar lays the rows out once more for the wider columns.
    refreshed = 0;
    sheet->setTopMargin(area - n * h);
    sheet->Refresh();
    EXPECT_FALSE(sheet->VScroll1()->isVisible());
    EXPECT_EQ(refreshed, 2);
    EXPECT_EQ(sheet->VScroll1()->value(), 1);
}

TEST_F(SheetTest, ScrollingByWheelAndEnsureVisible)
{
    for (int i = 0; i < 100; ++i)
        sheet->AddItem(QStringLiteral("Zeile %1").arg(i + 1));
    ASSERT_TRUE(sheet->VScroll1()->isVisible());
    const qint32 lines = (sheet->Picture1()->height() * Px - 2 * Px) / sheet->RowStep();

    // Wheel steps: one row, five with a key held, clamped to the bar.
    const struct
    {
        qint32 from;
        qint32 keys;
        qint32 delta;
        qint32 to;
    } steps[] = {
        {10, 0, 1, 9}, {10, 2, 1, 5}, {10, 0, -2, 12}, {3, 1, 1, 1}, {90, 0, -50, sheet->VScroll1()->maximum()}};
    for (const auto& s : steps) {
        sheet->VScroll1()->setValue(s.from);
        sheet->ScrollWheel(s.keys, s.delta, 0, 0);
        EXPECT_EQ(sheet->VScroll1()->value(), s.to) << s.from << " " << s.keys << " " << s.delta;
        EXPECT_EQ(sheet->TopIndex(), s.to);
    }

    // A wheel turn, 120 per notch, as it reaches the control from the rows; Ctrl makes it five rows.
    const struct
    {
        int angle;
        Qt::KeyboardModifiers keys;
        qint32 to;
    } wheels[] = {
        {120, Qt::NoModifier, 9}, {-240, Qt::NoModifier, 12}, {120, Qt::ControlModifier, 5}, {60, Qt::NoModifier, 10}};
    for (const auto& w : wheels) {
        sheet->VScroll1()->setValue(10);
        const QPointF at(50, 50);
        QWheelEvent event(
            at, sheet->mapToGlobal(at), QPoint(), QPoint(0, w.angle), Qt::NoButton, w.keys, Qt::NoScrollPhase, false);
        QApplication::sendEvent(sheet.get(), &event);
        EXPECT_EQ(sheet->VScroll1()->value(), w.to) << w.angle;
    }

    // EnsureVisible: a row in view stays, the row below the view scrolls by one, a row above comes to the top.
    sheet->VScroll1()->setValue(1);
    sheet->EnsureVisible(3);
    EXPECT_EQ(sheet->TopIndex(), 1);
    EXPECT_EQ(sheet->VisibleLines(), lines);
    sheet->EnsureVisible(lines + 1);
    EXPECT_EQ(sheet->TopIndex(), 2);
    sheet->EnsureVisible(60);
    EXPECT_EQ(sheet->TopIndex(), 60 - lines + 1);
    sheet->EnsureVisible(7);
    EXPECT_EQ(sheet->TopIndex(), 7);
    sheet->EnsureVisible(0);
    EXPECT_EQ(sheet->TopIndex(), 1);

    // No bar, no wheel.
    sheet->Clear();
    sheet->AddItem(QStringLiteral("eine"));
    sheet->ScrollWheel(0, -1, 0, 0);
    EXPECT_EQ(sheet->VScroll1()->value(), 1);
}

TEST_F(SheetTest, TopIndexCountsShownRowsUnlessSpeed)
{
    // Row 1 is a collapsed node over rows 2-4; then 96 top rows.
    sheet->AddItem(QStringLiteral("zu"), QString(), 0, false);
    for (int i = 0; i < 3; ++i)
        sheet->AddItem(QStringLiteral("kind"), QString(), 1);
    for (int i = 0; i < 96; ++i)
        sheet->AddItem(QStringLiteral("oben"));
    sheet->Refresh();

    const struct
    {
        const char* flags;
        qint32 set;
        qint32 value;
        qint32 top;
    } cases[] = {
        {"", 10, 7, 10},
        {"", 3, 1, 1},
        {"", 0, 1, 1},
        {"speed", 10, 10, 13},
        {"speed", 3, 3, 6},
        {"", 1000, -1, -1},
    };
    for (const auto& c : cases) {
        sheet->setFlags(QString::fromLatin1(c.flags));
        sheet->VScroll1()->setValue(2);
        sheet->setTopIndex(c.set);
        const qint32 max = sheet->VScroll1()->maximum();
        EXPECT_EQ(sheet->VScroll1()->value(), c.value == -1 ? max : c.value) << c.flags << " " << c.set;
        EXPECT_EQ(sheet->TopIndex(), c.top == -1 ? max + 3 : c.top) << c.flags << " " << c.set;
    }

    // Ignored while painting is off.
    sheet->setRedraw(false);
    sheet->setTopIndex(50);
    EXPECT_EQ(sheet->VScroll1()->value(), sheet->VScroll1()->maximum());
}

TEST_F(SheetTest, ScrollingSidewaysDropsTheColumnsBefore)
{
    sheet->setColumns(QStringLiteral("A:2000,B:2000,C:2000,D:*"));
    sheet->AddItem(QStringLiteral("a\tb\tc\td"));
    ASSERT_TRUE(sheet->HScroll1()->isVisible());
    EXPECT_EQ(sheet->GetColumnData(1)->x1, 0);
    EXPECT_EQ(sheet->GetColumnData(2)->x1, 2050);
    int changed = 0;
    QObject::connect(sheet.get(), &vuskSheet::SetColumnWidth, [&] { ++changed; });
    sheet->HScroll1()->setValue(3);
    EXPECT_EQ(changed, 1);
    const struct
    {
        qint32 x1;
        qint32 x2;
    } bands[] = {{-1, -1}, {-1, -1}, {0, 2000}, {2000, sheet->UsableWidth()}};
    for (int c = 1; c <= 4; ++c) {
        EXPECT_EQ(sheet->GetColumnData(c)->x1, bands[c - 1].x1) << c;
        EXPECT_EQ(sheet->GetColumnData(c)->x2, bands[c - 1].x2) << c;
    }
}

TEST_F(SheetTest, BandsOfRowsCutOffTheTreeAreCleared)
{
    addTree({0, 1, 2, 0});
    sheet->Refresh();
    const qint32 thirdTop = sheet->ListItems(3)->y1();
    // Row 2 moves to the top level; its child row 3 is no longer reached and row 4 takes its place.
    sheet->SetIndent(2, 0);
    sheet->Refresh();
    EXPECT_EQ(sheet->ListItems(3)->y1(), -1);
    EXPECT_EQ(sheet->ListItems(4)->y1(), thirdTop);
    EXPECT_EQ(sheet->RowAtY(thirdTop + 10), 4);
}

TEST_F(SheetTest, ScreenshotOfATreeWithHeaderAndBars)
{
    sheet->resize(420, 320);
    sheet->setColumns(QStringLiteral("Name:3000,Größe:1200r,Geändert:2000,Typ:*"));
    sheet->setFlags(QStringLiteral("singleselect zebra"));
    sheet->setRedraw(false);
    for (int i = 0; i < 200; ++i) {
        const qint16 indent = static_cast<qint16>(i % 10 == 0 ? 0 : (i % 10 < 6 ? 1 : 2));
        sheet->AddItem(QStringLiteral("Ordner %1\t%2 KB\t0%3.02.2005 10:%4\tDatei")
                           .arg(i)
                           .arg(i * 13)
                           .arg(i % 9 + 1)
                           .arg(i % 60, 2, 10, QLatin1Char('0')),
                       QStringLiteral("path"),
                       indent,
                       true);
    }
    sheet->setRedraw(true);
    sheet->setSelectedIndex(3);
    ASSERT_TRUE(sheet->VScroll1()->isVisible());
    ASSERT_TRUE(sheet->HScroll1()->isVisible());
    ASSERT_TRUE(sheet->P_Header()->isVisible());
    EXPECT_FALSE(SaveScreenshot(sheet.get(), QStringLiteral("sheet-tree")).isEmpty());
}

} // namespace
