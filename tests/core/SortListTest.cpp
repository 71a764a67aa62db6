/*
 * Drives SortList through its public calls and compares the outcome with hand-written orders and,
 * in the last test, with a std::map. Positions count from 1 and 0 means not found, while GetPos
 * still gives the place a missing key would take. Add takes the text first and the key second, and
 * it is the key that orders the list. Each test builds its own list, so no state passes between
 * them.
 */
#include "core/SortList.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <map>

namespace {

QStringList keys(const SortList& list)
{
    QStringList result;
    for (qint32 i = 1; i <= list.Count(); ++i)
        result << list.Item(i).Key;
    return result;
}

} // namespace

TEST(SortList, PositionsOfPresentAndMissingKeys)
{
    SortList list;
    list.Add(QStringLiteral("E"), QStringLiteral("e"));
    list.Add(QStringLiteral("A"), QStringLiteral("a"));
    list.Add(QStringLiteral("C"), QStringLiteral("c"));
    ASSERT_EQ(keys(list), (QStringList{"a", "c", "e"}));

    // A missing key reports the place it would be inserted at: with a, c and e in the list, "b"
    // gives position 2 and is not found, and "f" gives 4, one past the end.
    const struct
    {
        const char* key;
        qint32 pos;
        qint32 found;
    } cases[] = {
        {"0", 1, 0},
        {"a", 1, 1},
        {"b", 2, 0},
        {"c", 2, 2},
        {"d", 3, 0},
        {"e", 3, 3},
        {"f", 4, 0},
        {"", 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.GetPos(QString::fromLatin1(c.key)), c.pos) << c.key;
        EXPECT_EQ(list.Find(QString::fromLatin1(c.key)), c.found) << c.key;
    }
}

TEST(SortList, EmptyAndSingleEntry)
{
    SortList list;
    EXPECT_EQ(list.GetPos(QStringLiteral("x")), 1);
    EXPECT_EQ(list.Find(QStringLiteral("x")), 0);

    list.Add(QString(), QStringLiteral("m"));
    EXPECT_EQ(list.Find(QStringLiteral("m")), 1);
    EXPECT_EQ(list.Find(QStringLiteral("a")), 0);
    EXPECT_EQ(list.GetPos(QStringLiteral("a")), 1);
    EXPECT_EQ(list.GetPos(QStringLiteral("z")), 2);
}

TEST(SortList, KeysCompareByCodeAndStayUnique)
{
    SortList list;
    list.Add(QStringLiteral("first"), QStringLiteral("b"));
    list.Add(QStringLiteral("second"), QStringLiteral("b"));
    list.Add(QString(), QStringLiteral("B"));
    list.Add(QString(), QStringLiteral("Ä"));
    list.AddObject(QVariant(42), QStringLiteral("a"));

    EXPECT_EQ(keys(list), (QStringList{"B", "a", "b", "Ä"}));
    EXPECT_EQ(list.Item(list.Find(QStringLiteral("b"))).Text, QStringLiteral("first"));
    EXPECT_EQ(list.Item(list.Find(QStringLiteral("a"))).Data.toInt(), 42);

    // The order is B, a, b, Ä, so position 1 drops B; positions 0 and 9 lie outside the list and
    // must be ignored.
    list.Remove(1);
    list.Remove(0);
    list.Remove(9);
    EXPECT_EQ(keys(list), (QStringList{"a", "b", "Ä"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Random adds and removes against an ordered map: order, uniqueness and every position stay exact.
TEST(SortList, AgreesWithAnOrderedMap)
{
    QRandomGenerator random(17);
    SortList list;
    std::map<QString, QString> reference;
    for (int step = 0; step < 3000; ++step) {
        // Only 500 different keys over 3000 steps make Add meet keys that are already present,
        // where Add and emplace must both keep the first text.
        const QString key = QString::number(random.bounded(500), 36);
        if (random.bounded(4) == 0 && list.Count() > 0) {
            const qint32 position = static_cast<qint32>(random.bounded(list.Count())) + 1;
            reference.erase(list.Item(position).Key);
            list.Remove(position);
        } else {
            list.Add(QString::number(step), key);
            reference.emplace(key, QString::number(step));
        }
    }
    ASSERT_EQ(list.Count(), static_cast<qint32>(reference.size()));
    qint32 position = 1;
    for (const auto& [key, text] : reference) {
        EXPECT_EQ(list.Item(position).Key, key);
        EXPECT_EQ(list.Item(position).Text, text);
        EXPECT_EQ(list.Find(key), position);
        ++position;
    }
}
