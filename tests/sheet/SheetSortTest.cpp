#include "SheetFixture.h"

#include "controls/sheet/SheetSortOrder.h"

#include <functional>
#include <numeric>
#include <random>

namespace {

class SheetSortTest : public SheetTest
{
protected:
    // First cells of all rows, joined by blanks.
    QString firstCells() const
    {
        QStringList out;
        for (qint32 i = 1; i <= sheet->Count(); ++i)
            out << sheet->ListItems(i)->GetSubText(1);
        return out.join(QLatin1Char(' '));
    }
    void rows(const QString& columns, const QStringList& texts, std::initializer_list<qint16> indents = {})
    {
        sheet->Clear();
        sheet->setColumns(columns);
        auto indent = indents.begin();
        for (const QString& text : texts)
            sheet->AddItem(text, QString(), indent != indents.end() ? *indent++ : qint16(0), true);
    }
};

TEST_F(SheetSortTest, DirectionFollowsTheCallsAndTheHeaderMarker)
{
    rows(QStringLiteral("Name:1000,Zwei:1000,Drei:*"),
         {QStringLiteral("x\t2\tc"), QStringLiteral("y\t1\ta"), QStringLiteral("z\t3\tb")});
    const struct
    {
        qint16 column;
        qint16 direction; // -2: omitted
        qint16 after;
        const char* order;
    } calls[] = {
        {2, 0, 1, "y x z"},
        {2, 0, -1, "z x y"},
        {3, 0, 1, "y z x"},
        {3, -1, -1, "x z y"},
        {2, -2, 1, "y x z"},
        {2, -2, 1, "y x z"},
    };
    for (const auto& c : calls) {
        if (c.direction == -2)
            sheet->QuickSort(c.column);
        else
            sheet->QuickSort(c.column, c.direction);
        EXPECT_EQ(sheet->QuickSortDirection(), c.after) << c.column << " " << c.direction;
        EXPECT_EQ(firstCells(), QString::fromLatin1(c.order)) << c.column << " " << c.direction;
    }
    // The header shows the marker of the last sort: descending points up.
    sheet->QuickSort(3, -1);
    tracePrints();
    sheet->Refresh();
    EXPECT_TRUE(printedIn(-100000, 100000, true).contains(QStringLiteral("Drei \u25B2")))
        << printedIn(-100000, 100000, true).toStdString();
    // Outside the columns nothing happens; an empty list changes only the direction.
    sheet->QuickSort(4, 1);
    EXPECT_EQ(sheet->QuickSortDirection(), -1);
    sheet->Clear();
    sheet->QuickSort(2, 0);
    EXPECT_EQ(sheet->QuickSortDirection(), 1);
}

TEST_F(SheetSortTest, KeysByColumnKind)
{
    const struct
    {
        const char* column;
        std::initializer_list<const char*> cells;
        const char* ascending;
    } cases[] = {
        {"Wert:1000r", {"1.234,5", "12,5%", "9"}, "9 12,5% 1.234,5"},
        {"Anteil:1000%", {"x", "-1", "3"}, "-1 x 3"},
        {"Datum:1500", {"02.01.2005", "31.12.2004", "15.06.2004 10:00"}, "15.06.2004 10:00 31.12.2004 02.01.2005"},
        {"Text:*", {"b", "B", "a", "ab", "A"}, "A B a ab b"},
    };
    for (const auto& c : cases) {
        QStringList texts;
        for (const char* cell : c.cells)
            texts << QString::fromUtf8(cell);
        rows(QString::fromLatin1(c.column), texts);
        sheet->QuickSort(1);
        EXPECT_EQ(firstCells(), QString::fromUtf8(c.ascending)) << c.column;
    }
}

TEST_F(SheetSortTest, OneTreeLevelMovesWithItsSubtrees)
{
    const QStringList texts = {QStringLiteral("A"),
                               QStringLiteral("c"),
                               QStringLiteral("c1"),
                               QStringLiteral("a"),
                               QStringLiteral("a1"),
                               QStringLiteral("b"),
                               QStringLiteral("Z")};
    const struct
    {
        qint32 pos1;
        qint32 pos2;
        const char* order;
    } cases[] = {
        {2, 6, "A a a1 b c c1 Z"},
        // A range ending inside a subtree takes the whole subtree along.
        {2, 4, "A a a1 c c1 b Z"},
        // Out of range: clamped to the list.
        {2, 99, "A a a1 b c c1 Z"},
        // The top level: children stay under their parents.
        {0, 0, "A c c1 a a1 b Z"},
    };
    for (const auto& c : cases) {
        rows(QStringLiteral("Name:*"), texts, {0, 1, 2, 1, 2, 1, 0});
        sheet->QuickSort(1, 1, c.pos1, c.pos2);
        EXPECT_EQ(firstCells(), QString::fromLatin1(c.order)) << c.pos1 << "-" << c.pos2;
        // The tree is linked anew: the first child of A is the first sorted row.
        EXPECT_EQ(sheet->ListItems(1)->FirstChild(), sheet->ListItems(2));
        for (qint32 i = 1; i <= sheet->Count(); ++i)
            EXPECT_EQ(sheet->ListItems(i)->Index, i);
    }
}

// The quicksort with the last key as pivot, step by step as the sheet's column sort is specified; the keys
// carry their list positions along.
void literalQuickSort(std::vector<std::pair<qint32, qint32>>& keys, int s, int lo, int hi)
{
    while (lo < hi) {
        const auto cmp = [&](int a, int b) {
            return keys[a].first < keys[b].first ? -1 : (keys[b].first < keys[a].first ? 1 : 0);
        };
        int i = lo;
        int j = hi - 1;
        for (;;) {
            while (s * cmp(i, hi) < 1 && i < hi)
                ++i;
            while (s * cmp(hi, j) <= 0 && j > lo)
                --j;
            if (i >= j)
                break;
            std::swap(keys[i], keys[j]);
        }
        std::swap(keys[i], keys[hi]);
        literalQuickSort(keys, s, lo, i - 1);
        lo = i + 1;
    }
}

// Each key in turn inserted before the key the halving search finds among the keys before it.
std::vector<qint32> literalInsertionSort(const std::vector<qint32>& keys)
{
    std::vector<qint32> list;
    for (qint32 i = 0; i < qint32(keys.size()); ++i) {
        const qint32 p = SheetSortOrder::FindPosition(i, [&](qint32 d) {
            const qint32 other = keys[list[d - 1]];
            return keys[i] < other ? -1 : (keys[i] > other ? 1 : 0);
        });
        list.insert(p == -1 ? list.end() : list.begin() + (p - 1), i);
    }
    return list;
}

// Keys of the shapes that make a literal quicksort slow (sorted, reversed, all equal, few distinct values)
// and random ones, in sizes on both sides of where the fast order changes its method.
std::vector<qint32> shapedKeys(int shape, int n, std::mt19937& random)
{
    std::vector<qint32> keys(n);
    for (int i = 0; i < n; ++i) {
        switch (shape) {
        case 0:
            keys[i] = i;
            break;
        case 1:
            keys[i] = n - i;
            break;
        case 2:
            keys[i] = 7;
            break;
        case 3:
            keys[i] = qint32(random() % 3);
            break;
        case 4:
            keys[i] = i < n / 2 ? i : n - i;
            break;
        case 5:
            keys[i] = i / 4;
            break;
        default:
            keys[i] = qint32(random() % 1000);
            break;
        }
    }
    return keys;
}

TEST(SheetSortOrderTest, EqualKeysEndWhereTheStepByStepSortsPutThem)
{
    const char* shapes[] = {"sorted", "reversed", "all equal", "three values", "organ pipe", "runs of four", "random"};
    std::mt19937 random(20261213);
    for (int n : {0, 1, 2, 5, 63, 64, 65, 300, 2500}) {
        for (int shape = 0; shape < 7; ++shape) {
            const std::vector<qint32> keys = shapedKeys(shape, n, random);
            const std::vector<qint32> ranks =
                SheetSortOrder::Ranks(keys, [](qint32 a, qint32 b) { return a < b ? -1 : (a > b ? 1 : 0); });
            for (int direction : {1, -1, 0}) {
                std::vector<std::pair<qint32, qint32>> literal;
                for (int i = 0; i < n; ++i)
                    literal.emplace_back(keys[i], i);
                literalQuickSort(literal, direction, 0, n - 1);
                std::vector<qint32> expected;
                for (const auto& [key, position] : literal)
                    expected.push_back(position);
                EXPECT_EQ(SheetSortOrder::ColumnOrder(ranks, direction), expected)
                    << shapes[shape] << " " << n << " direction " << direction;
            }
            EXPECT_EQ(SheetSortOrder::KeyOrder(ranks), literalInsertionSort(keys)) << shapes[shape] << " " << n;
        }
    }
    // All equal keys keep their order in the column sort in both directions.
    const std::vector<qint32> same(500, 0);
    std::vector<qint32> listOrder(500);
    std::iota(listOrder.begin(), listOrder.end(), 0);
    EXPECT_EQ(SheetSortOrder::ColumnOrder(same, 1), listOrder);
    EXPECT_EQ(SheetSortOrder::ColumnOrder(same, -1), listOrder);
}

TEST_F(SheetSortTest, RowsOfEqualKeysFollowTheStepByStepOrder)
{
    // Column 2 holds few distinct texts, so many rows tie; the rows are told apart by column 1.
    std::mt19937 random(7);
    const int n = 1500;
    const std::vector<qint32> keys = shapedKeys(3, n, random);
    sheet->setColumns(QStringLiteral("Name:1000,Key:*"));
    sheet->setRedraw(false);
    for (int i = 0; i < n; ++i)
        sheet->AddItem(QStringLiteral("r%1\t%2").arg(i).arg(keys[i]))->Sort = QString::number(keys[i]);
    sheet->setRedraw(true);
    const auto names = [this](const std::vector<qint32>& order) {
        QStringList out;
        for (qint32 k : order)
            out << QStringLiteral("r%1").arg(k);
        return out.join(QLatin1Char(' '));
    };
    for (int direction : {1, -1}) {
        QStringList current;
        for (qint32 i = 1; i <= sheet->Count(); ++i)
            current << sheet->ListItems(i)->GetSubText(1);
        std::vector<std::pair<qint32, qint32>> literal;
        for (int i = 0; i < n; ++i)
            literal.emplace_back(keys[current[i].mid(1).toInt()], current[i].mid(1).toInt());
        literalQuickSort(literal, direction, 0, n - 1);
        std::vector<qint32> expected;
        for (const auto& [key, row] : literal)
            expected.push_back(row);
        sheet->QuickSort(2, static_cast<qint16>(direction));
        EXPECT_EQ(firstCells(), names(expected)) << direction;
    }
    // The key order from the order the column sort left.
    std::vector<qint32> before;
    std::vector<qint32> beforeKeys;
    for (qint32 i = 1; i <= sheet->Count(); ++i) {
        before.push_back(sheet->ListItems(i)->GetSubText(1).mid(1).toInt());
        beforeKeys.push_back(keys[before.back()]);
    }
    std::vector<qint32> expected;
    for (qint32 k : literalInsertionSort(beforeKeys))
        expected.push_back(before[k]);
    sheet->Sort();
    EXPECT_EQ(firstCells(), names(expected));
    for (qint32 i = 1; i <= sheet->Count(); ++i)
        EXPECT_EQ(sheet->ListItems(i)->Index, i);
}

TEST_F(SheetSortTest, PresortedRowsSortWithoutDeepRecursion)
{
    sheet->setColumns(QStringLiteral("Name:1000,Nr:*r"));
    sheet->setRedraw(false);
    const int n = 20000;
    for (int i = 1; i <= n; ++i)
        sheet->AddItem(QStringLiteral("r\t%1").arg(i));
    sheet->setRedraw(true);
    sheet->QuickSort(2, -1);
    EXPECT_EQ(sheet->ListItems(1)->GetSubText(2), QString::number(n));
    EXPECT_EQ(sheet->ListItems(n)->GetSubText(2), QStringLiteral("1"));
    EXPECT_EQ(sheet->Count(), n);
}

TEST_F(SheetSortTest, KeyOrder)
{
    sheet->setColumns(QStringLiteral("Name:*"));
    for (const char* key : {"b", "d"})
        sheet->AddSortItem(QString::fromLatin1(key), QString::fromLatin1(key).toUpper());
    const struct
    {
        const char* key;
        qint32 at;
    } inserts[] = {{"z", 3}, {"c", 2}, {"a", 1}, {"b", 2}};
    for (const auto& c : inserts) {
        const SheetRow row = sheet->AddSortItem(QString::fromLatin1(c.key), QString::fromLatin1(c.key));
        EXPECT_EQ(row->Index, c.at) << c.key;
        EXPECT_EQ(row->Sort, QString::fromLatin1(c.key));
    }
    EXPECT_EQ(firstCells(), QStringLiteral("a b B c D z"));

    // A new key that keeps the row's place only changes the key; one past all moves it to the end.
    sheet->SetSort(3, QStringLiteral("bb"));
    EXPECT_EQ(sheet->NewIndex, 3);
    EXPECT_EQ(firstCells(), QStringLiteral("a b B c D z"));
    sheet->SetSort(2, QStringLiteral("zz"));
    EXPECT_EQ(sheet->NewIndex, 6);
    EXPECT_EQ(firstCells(), QStringLiteral("a B c D z b"));
    for (qint32 i = 1; i <= 6; ++i)
        EXPECT_EQ(sheet->ListItems(i)->Index, i);

    // Sort puts the keys in order without a repaint.
    sheet->Clear();
    for (const char* key : {"c", "a", "b"})
        sheet->AddItem(QString::fromLatin1(key))->Sort = QString::fromLatin1(key);
    int refreshes = 0;
    QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&refreshes] { ++refreshes; });
    sheet->Sort();
    EXPECT_EQ(firstCells(), QStringLiteral("a b c"));
    EXPECT_EQ(refreshes, 0);
    for (qint32 i = 1; i <= 3; ++i)
        EXPECT_EQ(sheet->ListItems(i)->Index, i);
}

} // namespace
