/*
 * Drives a vuskSheet through its own calls, without mouse or key events, and checks the row list
 * behind it: order and numbering, tree links, selection, searching, grouping, sorting and filling
 * on demand. Positions start at 1, and 0 stands for no row. The helpers flatten the sheet into a
 * string, so a single comparison covers every row and a failure prints the whole structure. Tests
 * about signals connect lambdas that count or record them in locals. Within a test the blocks
 * build on each other, so the rows, flags and selection left by one block are the starting point
 * of the next.
 */
#include "SheetFixture.h"

#include <QStringList>

namespace {

// The tree links of every row as text: "parent/first child/previous/next" by position, 0 for none.
QString links(const vuskSheet& sheet)
{
    // For depths 0,1,1,2,0 the third row gives "1/4/2/0": parent 1, first child 4, previous
    // sibling 2 and no next sibling, because row 5 lies at a shallower depth.
    QStringList out;
    for (qint32 i = 1; i <= sheet.Count(); ++i) {
        const SheetRow row = sheet.ListItems(i);
        // A missing link is a null row and must be tested before Index is read; it is written as
        // 0, which no real row has as its position.
        auto at = [](const SheetRow& other) { return QString::number(other ? other->Index : 0); };
        out << at(row->Parent()) + QLatin1Char('/') + at(row->FirstChild()) + QLatin1Char('/') +
                   at(row->PrevSibling()) + QLatin1Char('/') + at(row->NextSibling());
    }
    return out.join(QLatin1Char(' '));
}

// Joins the first column of the rows in order. On the way it checks that each row's Index equals
// its position, so a test that compares texts also catches an insert, removal or sort that left
// the numbering stale.
QString texts(const vuskSheet& sheet)
{
    QStringList out;
    for (qint32 i = 1; i <= sheet.Count(); ++i) {
        EXPECT_EQ(sheet.ListItems(i)->Index, i);
        out << sheet.ListItems(i)->GetSubText(1);
    }
    return out.join(QLatin1Char(' '));
}

// Links follow from depth and order alone. In 0,1,2,3,1,0 the fifth row skips back over the deeper
// rows 3 and 4 to find row 2 as its previous sibling and row 1 as its parent.
TEST_F(SheetTest, TreeLinksFollowTheDepths)
{
    const struct
    {
        std::initializer_list<qint16> indents;
        const char* links;
    } cases[] = {
        {{0, 1, 1, 2, 0}, "0/2/0/5 1/0/0/3 1/4/2/0 3/0/0/0 0/0/1/0"},
        {{0, 1, 2, 0, 1}, "0/2/0/4 1/3/0/0 2/0/0/0 0/5/1/0 4/0/0/0"},
        {{0, 1, 2, 3, 1, 0}, "0/2/0/6 1/3/0/5 2/4/0/0 3/0/0/0 1/0/2/0 0/0/1/0"},
        // Depths outside 0..49 count as the nearest end; a first row deeper than 0 is top level.
        {{60, 61, -4}, "0/0/0/2 0/0/1/3 0/0/2/0"},
        {{2, 3, 0}, "0/2/0/3 1/0/0/0 0/0/1/0"},
    };
    for (const auto& c : cases) {
        sheet->Clear();
        addTree(c.indents);
        EXPECT_EQ(links(*sheet), QString::fromLatin1(c.links));
    }
    sheet->Clear();
    // The link strings show only relative depth, so the stored values are read directly here: 60
    // is kept as 49 and -4 as 0.
    addTree({60, -4});
    EXPECT_EQ(sheet->ListItems(1)->Indent, 49);
    EXPECT_EQ(sheet->ListItems(2)->Indent, 0);
}

TEST_F(SheetTest, InsertingLinksAndKeepsTheSelectedRow)
{
    // A selection mode has to be on first, since without one setSelectedIndex does nothing and
    // there would be no selected row to follow.
    sheet->setFlags(QStringLiteral("singleselect"));
    addTree({0, 1, 1});
    sheet->setSelectedIndex(2);

    // A first child at 2: the former first child becomes its next sibling.
    sheet->AddItem(QStringLiteral("c"), QString(), 1, false, 2);
    // The new row takes position 2 and pushes r2 to 3. The selection belongs to the row and not to
    // the position, so SelectedIndex goes from 2 to 3 while NewIndex names the inserted row.
    EXPECT_EQ(texts(*sheet), QStringLiteral("r1 c r2 r3"));
    EXPECT_EQ(links(*sheet), QStringLiteral("0/2/0/0 1/0/0/3 1/0/2/4 1/0/3/0"));
    EXPECT_EQ(sheet->SelectedIndex(), 3);
    EXPECT_EQ(sheet->NewIndex, 2);

    // A top-level row at 1 becomes the previous sibling of the old first row.
    sheet->AddItem(QStringLiteral("top"), QString(), 0, false, 1);
    // Only the first two rows are compared: the new row has 2 as next sibling, and the old root,
    // now at 2, has its first child at 3 and its previous sibling at 1.
    EXPECT_EQ(links(*sheet).section(QLatin1Char(' '), 0, 1), QStringLiteral("0/0/0/2 0/3/1/0"));
    EXPECT_EQ(sheet->SelectedIndex(), 4);
    EXPECT_EQ(sheet->Selected()->Text(), QStringLiteral("r2"));

    // Positions 0, -1 and Count + 1 append; NewIndex names the new row.
    for (qint32 at : {0, -1, 1000}) {
        // 1000 is only a marker for Count() + 1, which has to be worked out inside the loop
        // because each pass adds a row. The sheet has 7 rows by the third pass, so that one
        // inserts at 8.
        sheet->AddItem(QStringLiteral("end"), QString(), 0, false, at == 1000 ? sheet->Count() + 1 : at);
        EXPECT_EQ(sheet->NewIndex, sheet->Count());
        EXPECT_EQ(sheet->ListItems(sheet->Count())->Text(), QStringLiteral("end"));
    }
    // Rows appended behind the selected one do not shift it.
    EXPECT_EQ(sheet->SelectedIndex(), 4);
}

TEST_F(SheetTest, InsertingSeveralRowsAtOnceIsInsertingEachInTurn)
{
    // The same rows put in one by one with AddItem and at once with InsertRows: same order, numbers, links,
    // visibility, NewIndex and selected row; in front of the first row, among children, behind a closed folder,
    // appended.
    const struct
    {
        std::initializer_list<qint16> tree;
        std::initializer_list<qint16> added;
        // Position the first added row is to take; anything below 1 or beyond the tree's size
        // appends, as the case with 0 does.
        qint32 pos;
    } cases[] = {
        {{0, 1, 1, 0}, {1, 2, 2, 1}, 2},
        {{0, 1, 2, 1, 0, 1}, {2, 2, 3}, 4},
        {{0, 1, 1}, {0, 1}, 1},
        {{0, 1, 0, 1}, {1, 2, 1}, 5},
        {{0, 1, 0, 1}, {1, 1}, 0},
        {{0, 1, 0, 1}, {0, 1, 2, 0}, 3},
        {{0, 1, 1}, {}, 2},
    };
    for (const auto& c : cases) {
        // Indexed by atOnce: element 0 is the result of the single AddItem calls and serves as the
        // reference, element 1 is the result of InsertRows.
        QString expected[2];
        for (const bool atOnce : {false, true}) {
            sheet->Clear();
            addTree(c.tree);
            // The second top-level row closed; a row behind the insertion selected.
            for (qint32 i = 2; i <= sheet->Count(); ++i) {
                if (sheet->ListItems(i)->Indent == 0) {
                    // Only the first top-level row after row 1 is closed. A tree such as 0,1,1 has
                    // none, so nothing is closed there.
                    sheet->ListItems(i)->Expanded = false;
                    break;
                }
            }
            sheet->setSelectedIndex(sheet->Count());
            std::vector<SheetRow> rows;
            qint32 n = 0;
            for (const qint16 indent : c.added) {
                const QString text = QStringLiteral("n%1").arg(++n);
                if (atOnce) {
                    rows.push_back(vuskSheet::NewRow(text, QStringLiteral("file"), indent, indent == 1));
                } else {
                    // Measured against the original tree and not the growing Count(). Appending
                    // needs -1 for every row: with pos 0 the formula below would give 1 for the
                    // second row and put it in front of the whole sheet.
                    const bool append = c.pos < 1 || c.pos > qint32(c.tree.size());
                    // n has already been raised for this row, so the first lands on pos and the
                    // others follow it. With pos 4 and three rows the positions are 4, 5 and 6,
                    // which keeps their given order.
                    const qint32 at = append ? -1 : c.pos + n - 1;
                    sheet->AddItem(text, QStringLiteral("file"), indent, indent == 1, at);
                }
            }
            if (atOnce)
                sheet->InsertRows(rows, c.pos);
            QStringList visible;
            for (qint32 i = 1; i <= sheet->Count(); ++i)
                visible << QString::number(sheet->ListItems(i)->Visible);
            // NewIndex is left out, as 0, when nothing was added, since neither way of inserting
            // has then named a new row.
            expected[atOnce] =
                texts(*sheet) + QLatin1Char('|') + links(*sheet) + QLatin1Char('|') + visible.join(u',') +
                QStringLiteral("|%1|%2").arg(sheet->SelectedIndex()).arg(c.added.size() ? sheet->NewIndex : 0);
        }
        EXPECT_EQ(expected[1], expected[0]) << c.pos;
    }
}

TEST_F(SheetTest, RemovingFollowsTheSelectionAndTheSubtree)
{
    sheet->setFlags(QStringLiteral("multiselect"));
    addTree({0, 1, 1, 0, 0, 0});
    sheet->setSelectedIndex(2);
    sheet->setSelectedIndex(3);
    sheet->setSelectedIndex(5);
    ASSERT_EQ(sheet->SelectedCount(), 3);

    // Row 1 takes its children 2 and 3 with it. Two of the three selected rows go, and r5 moves
    // from position 5 to 2 with its selection intact.
    sheet->RemoveItem(1);
    EXPECT_EQ(texts(*sheet), QStringLiteral("r4 r5 r6"));
    EXPECT_EQ(sheet->SelectedCount(), 1);
    EXPECT_EQ(sheet->SelectedItems().first()->Text(), QStringLiteral("r5"));
    EXPECT_EQ(sheet->SelectedIndex(), 2);
    EXPECT_EQ(links(*sheet), QStringLiteral("0/0/0/2 0/0/1/3 0/0/2/0"));

    // The second argument is a number of rows, not a last position. A count of 0, a range running
    // past the end (five rows from position 2 of 3) and a start of 0 remove nothing; the range is
    // not cut down to what fits.
    sheet->RemoveItems(1, 0);
    sheet->RemoveItems(2, 5);
    sheet->RemoveItems(0, 1);
    EXPECT_EQ(sheet->Count(), 3);
    // Two rows from position 2, r5 and r6. The selected r5 is among them, so both the index and
    // the count drop to 0.
    sheet->RemoveItems(2, 2);
    EXPECT_EQ(texts(*sheet), QStringLiteral("r4"));
    EXPECT_EQ(sheet->SelectedIndex(), 0);
    EXPECT_EQ(sheet->SelectedCount(), 0);

    // A removed row stays valid for whoever holds it; its links to rows that are gone answer null.
    sheet->Clear();
    addTree({0, 1, 2});
    // Holding the SheetRow keeps this row alive after the sheet drops it, while its parent r1 has
    // no such holder.
    const SheetRow middle = sheet->ListItems(2);
    sheet->RemoveItem(1);
    EXPECT_EQ(sheet->Count(), 0);
    EXPECT_EQ(middle->Text(), QStringLiteral("r2"));
    EXPECT_EQ(middle->Parent(), nullptr);
    EXPECT_EQ(sheet->GetPosition(middle.get()), 0);
}

TEST_F(SheetTest, DeleteRemovesMarkedRowsWithOneRefresh)
{
    addTree({0, 1, 0, 0, 1});
    int refreshed = 0;
    QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&] { ++refreshed; });
    // With no row marked, Delete does not even refresh.
    sheet->Delete();
    EXPECT_EQ(refreshed, 0);
    sheet->ListItems(1)->Deleted = true;
    sheet->ListItems(5)->Deleted = true;
    sheet->Delete();
    // Marking r1 also removes its unmarked child r2. Two separate places in the list are affected,
    // yet Refreshed comes once.
    EXPECT_EQ(texts(*sheet), QStringLiteral("r3 r4"));
    EXPECT_EQ(refreshed, 1);
}

TEST_F(SheetTest, SelectionByMode)
{
    int clicks = 0;
    QObject::connect(sheet.get(), &vuskSheet::Click, [&] { ++clicks; });
    addTree({0, 0, 0, 0, 0});

    // Mode 2: each assignment flips the row; Click both times.
    sheet->setFlags(QStringLiteral("multiselect"));
    sheet->setSelectedIndex(4);
    EXPECT_TRUE(sheet->ListItems(4)->Selected);
    sheet->setSelectedIndex(4);
    EXPECT_FALSE(sheet->ListItems(4)->Selected);
    // The index stays on the row last assigned even though that row is no longer selected, so in
    // this mode SelectedIndex alone does not tell whether a row is selected.
    EXPECT_EQ(sheet->SelectedIndex(), 4);
    EXPECT_EQ(clicks, 2);

    // Mode 1: the same index raises nothing; another one moves the selection.
    sheet->setFlags(QStringLiteral("singleselect"));
    sheet->setSelectedIndex(2);
    // Drops the clicks raised while setting up, so that the next check counts only the repeated
    // assignment.
    clicks = 0;
    sheet->setSelectedIndex(2);
    EXPECT_EQ(clicks, 0);
    sheet->setSelectedIndex(3);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sheet->SelectedCount(), 1);
    EXPECT_TRUE(sheet->ListItems(3)->Selected);
    EXPECT_FALSE(sheet->ListItems(2)->Selected);

    // "alwaysselect": 0 and out-of-range keep the selection and raise nothing.
    sheet->setFlags(QStringLiteral("singleselect alwaysselect"));
    clicks = 0;
    sheet->setSelectedIndex(0);
    sheet->setSelectedIndex(99);
    sheet->Unselect();
    EXPECT_EQ(clicks, 0);
    // Row 3 is still the one selected in the previous block; Unselect is refused in the same way
    // as an invalid index.
    EXPECT_EQ(sheet->SelectedIndex(), 3);

    // Without it 0 clears and raises Click.
    sheet->setFlags(QStringLiteral("singleselect"));
    sheet->setSelectedIndex(0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(sheet->SelectedCount(), 0);

    // Mode 0: nothing at all; switching to it drops the selection.
    sheet->setFlags(QStringLiteral("multiselect"));
    sheet->SelectAll();
    EXPECT_EQ(sheet->SelectedCount(), 5);
    sheet->setFlags(QString());
    EXPECT_EQ(sheet->SelectedCount(), 0);
    clicks = 0;
    sheet->setSelectedIndex(1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(sheet->SelectedIndex(), 0);
}

TEST_F(SheetTest, ClickHandlerMayClearTheSheet)
{
    sheet->setFlags(QStringLiteral("singleselect"));
    addTree({0, 1, 0});
    QObject::connect(sheet.get(), &vuskSheet::Click, [&] { sheet->Clear(); });
    // Click is raised from inside this call, so the handler empties the sheet before it returns.
    // Code that runs after the signal must not rely on the row or the old index still existing.
    sheet->setSelectedIndex(2);
    EXPECT_EQ(sheet->Count(), 0);
    EXPECT_EQ(sheet->SelectedCount(), 0);
    EXPECT_EQ(sheet->SelectedIndex(), 0);
}

TEST_F(SheetTest, TreeSearches)
{
    sheet->AddItem(QStringLiteral("home"), QString(), 0, true);
    sheet->AddItem(QStringLiteral("anna"), QString(), 1, true);
    sheet->AddItem(QStringLiteral("Dokumente\tx"), QString(), 2);
    // A child with the text "..." marks its parent, here row 3, as having children that are not
    // loaded yet.
    sheet->AddItem(QStringLiteral("..."), QString(), 3);
    sheet->AddItem(QStringLiteral("bert"), QString(), 1);
    sheet->AddItem(QStringLiteral("tmp"), QString(), 0);
    EXPECT_EQ(sheet->GetFullText(3), QStringLiteral("home\\anna\\Dokumente"));
    EXPECT_EQ(sheet->GetFullText(3, QStringLiteral("/")), QStringLiteral("home/anna/Dokumente"));
    EXPECT_EQ(sheet->GetFullText(6), QStringLiteral("tmp"));
    EXPECT_EQ(sheet->GetFullText(0), QString());

    const struct
    {
        // With 0 QueryFirst gives the parent and QueryNext nothing. With 1 they give the first row
        // of the sibling group and the next sibling: for row 2 that is 2 and 5, for row 5 it is 2
        // and 0.
        qint16 art;
        qint32 pos;
        qint32 first;
        qint32 next;
    } cases[] = {
        {0, 1, 0, 0},
        {1, 1, 1, 6},
        {0, 3, 2, 0},
        {1, 3, 3, 0},
        {1, 2, 2, 5},
        {0, 5, 1, 0},
        {1, 5, 2, 0},
        {1, 6, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sheet->QueryFirst(c.art, c.pos), c.first) << c.art << " " << c.pos;
        EXPECT_EQ(sheet->QueryNext(c.art, c.pos), c.next) << c.art << " " << c.pos;
    }
    // Indexed by position. 0 and 7 lie outside the six rows and must answer false.
    const bool uninitialised[] = {false, false, false, true, false, false, false, false};
    for (qint32 i = 0; i <= 7; ++i)
        EXPECT_EQ(sheet->HasUninitializedChilds(i), uninitialised[i]) << i;

    // A row without ancestor at some depth: the path ends where the ancestors end.
    sheet->Clear();
    sheet->AddItem(QStringLiteral("a"), QString(), 0, true);
    sheet->AddItem(QStringLiteral("c"), QString(), 2);
    // No row at depth 1 stands between them, so "a" does not count as an ancestor and the path is
    // not "a\c".
    EXPECT_EQ(sheet->GetFullText(2), QStringLiteral("c"));
}

TEST_F(SheetTest, SetIndentRelinksOnlyInRange)
{
    addTree({0, 0, 0});
    // Positions 0 and 4 lie outside the three rows and are ignored. An excessive depth at a valid
    // position is clamped instead, as 99 becomes 49 below.
    sheet->SetIndent(0, 1);
    sheet->SetIndent(4, 1);
    EXPECT_EQ(links(*sheet), QStringLiteral("0/0/0/2 0/0/1/3 0/0/2/0"));
    sheet->SetIndent(2, 1);
    EXPECT_EQ(links(*sheet), QStringLiteral("0/2/0/3 1/0/0/0 0/0/1/0"));
    sheet->SetIndent(3, 99);
    EXPECT_EQ(sheet->ListItems(3)->Indent, 49);
}

TEST_F(SheetTest, QueryGroupsByKey)
{
    sheet->setColumns(QStringLiteral("Name:1000,Info:*"));
    for (const char* text : {"a\tx=1,k=2", "b\tx=5", "c\tx=3,k=1", "d\tk=2", "e\tk=1"})
        sheet->AddItem(QString::fromLatin1(text));
    // Groups by the value of k in column 2. Row b has no k, so its key is empty and it comes first
    // without a heading; each other key gets an inserted heading row, which turns five rows into
    // seven.
    sheet->Query(QStringLiteral("(k)"), 2);
    // Equal keys end in the order the halving search gives.
    EXPECT_EQ(texts(*sheet), QStringLiteral("b ^Gruppierung: 1 e c ^Gruppierung: 2 d a"));
    EXPECT_EQ(sheet->ListItems(2)->BackColor, 255 + 255 * 256);
    EXPECT_EQ(sheet->ListItems(3)->Sort, QStringLiteral("1"));
    EXPECT_EQ(sheet->ListItems(1)->Sort, QString());

    // A lone "(" and a text without "(" group nothing, but scroll to the top.
    for (const char* q : {"(", "k"}) {
        // The headings from the first query are still in the sheet, so the count is taken anew
        // before each call.
        const qint32 before = sheet->Count();
        sheet->Query(QString::fromLatin1(q), 2);
        EXPECT_EQ(sheet->Count(), before);
        EXPECT_EQ(sheet->VScroll1()->value(), 1);
    }
}

TEST_F(SheetTest, SortOrdersByKeyWithoutRepaint)
{
    for (const char* key : {"c", "a", "b", "B", "a"}) {
        const SheetRow row = sheet->AddItem(QString::fromLatin1(key));
        row->Sort = QString::fromLatin1(key);
    }
    int refreshed = 0;
    QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&] { ++refreshed; });
    sheet->Sort();
    // The comparison is case-sensitive, with "B" ahead of every lower-case key.
    EXPECT_EQ(texts(*sheet), QStringLiteral("B a a b c"));
    // Sort reorders and renumbers the rows but leaves the refresh to the caller.
    EXPECT_EQ(refreshed, 0);
}

TEST_F(SheetTest, RequestDataFillsOnlyRowsComingIntoView)
{
    sheet->setCount(3); // without "requestdata" nothing
    EXPECT_EQ(sheet->Count(), 0);

    sheet->setFlags(QStringLiteral("requestdata singleselect"));
    QList<qint32> requested;
    QObject::connect(sheet.get(), &vuskSheet::RequestData, [&](qint32 pos) {
        requested << pos;
        // The row already exists when the signal arrives; the handler only replaces its
        // placeholder text.
        sheet->ListItems(pos)->setText(QStringLiteral("Zeile %1").arg(pos));
    });
    sheet->setCount(500);
    ASSERT_EQ(sheet->Count(), 500);
    EXPECT_EQ(sheet->ListItems(500)->Text(), QStringLiteral("."));
    // How many rows fit depends on the height of the view and of a row, so only rough bounds are
    // checked and later checks are relative to this number.
    const qint32 shown = requested.size();
    EXPECT_GT(shown, 5);
    EXPECT_LT(shown, 40);
    for (qint32 i = 0; i < shown; ++i)
        EXPECT_EQ(requested[i], i + 1);

    // Scrolling shows new rows, each asked for once; the rows already filled are not asked again.
    sheet->Refresh();
    EXPECT_EQ(requested.size(), shown);
    // Three rows further down bring exactly three unfilled rows into view.
    sheet->ScrollWheel(0, -3, 0, 0);
    EXPECT_EQ(requested.size(), shown + 3);
    EXPECT_EQ(requested.last(), shown + 3);

    // Selecting a row out of view fills it first.
    sheet->setSelectedIndex(300);
    EXPECT_EQ(requested.last(), 300);
    EXPECT_EQ(sheet->Selected()->Text(), QStringLiteral("Zeile 300"));
    // Filling the row on selection and then showing it must not ask for it twice.
    EXPECT_EQ(std::count(requested.begin(), requested.end(), 300), 1);

    // A new Count drops the rows and the selection.
    sheet->setCount(2);
    EXPECT_EQ(sheet->SelectedIndex(), 0);
    EXPECT_EQ(sheet->SelectedCount(), 0);
}

} // namespace
