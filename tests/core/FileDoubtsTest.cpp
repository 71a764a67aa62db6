#include "core/FileDoubts.h"

#include <gtest/gtest.h>

#include <QHash>

#include <random>

// The note reads back as written, whatever the IDs and versions hold; IDs are compared ignoring case, and a
// kind this version does not know reads as the stricter doubt.
TEST(FileDoubts, ReadBackAsWritten)
{
    FileDoubts doubts;
    doubts.Set(QStringLiteral("{AB|c\\d}"),
               {FileDoubts::Order,
                QStringLiteral("2024-03-08 17:00:00 UTC|19"),
                QStringLiteral("2024-03-04 09:00:00 UTC|15")});
    doubts.Set(QStringLiteral("X1"), {FileDoubts::Order | FileDoubts::Disk, QStringLiteral("a|1"), QString()});
    doubts.Set(QStringLiteral("gone"), {FileDoubts::Disk, QStringLiteral("b|2"), QStringLiteral("c|3")});
    doubts.KeepOnly({QStringLiteral("{ab|c\\d}"), QStringLiteral("x1")});

    const FileDoubts read = FileDoubts::Read(doubts.Written());
    EXPECT_EQ(read.Written(), doubts.Written());
    const FileDoubts::Doubt* first = read.Of(QStringLiteral("{aB|C\\d}"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kinds, FileDoubts::Order);
    EXPECT_EQ(first->local, QStringLiteral("2024-03-08 17:00:00 UTC|19"));
    EXPECT_EQ(first->exchange, QStringLiteral("2024-03-04 09:00:00 UTC|15"));
    const FileDoubts::Doubt* second = read.Of(QStringLiteral("x1"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->kinds, FileDoubts::Order | FileDoubts::Disk);
    EXPECT_TRUE(second->exchange.isEmpty());
    EXPECT_EQ(read.Of(QStringLiteral("gone")), nullptr);

    const FileDoubts other = FileDoubts::Read(QStringLiteral("Y|z|a\\|1|b\\|2|cut"));
    ASSERT_NE(other.Of(QStringLiteral("y")), nullptr);
    EXPECT_EQ(other.Of(QStringLiteral("y"))->kinds, FileDoubts::Order);
    EXPECT_EQ(other.Of(QStringLiteral("cut")), nullptr);
}

namespace {

QString randomText(std::mt19937& random, bool mayBeEmpty)
{
    // The characters the note escapes, line breaks, a blank and a non-Latin letter, among plain ones.
    static const QString alphabet = QStringLiteral("|\\\r\n aZ09{}-:.ä€");
    std::uniform_int_distribution<int> length(mayBeEmpty ? 0 : 1, 6);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    QString text;
    for (int n = length(random); n > 0; --n)
        text += alphabet.at(pick(random));
    return text;
}

} // namespace

// A note reads back whole, whichever field is empty, the last one included; and whatever a damaged line holds, what
// is read from it is written and read again unchanged.
TEST(FileDoubts, EveryNoteReadsBackWhole)
{
    const FileDoubts lastEmpty = FileDoubts::Read(QStringLiteral("{0F1E}|o|20261217105421UTC\\|20|"));
    ASSERT_NE(lastEmpty.Of(QStringLiteral("{0f1e}")), nullptr);
    EXPECT_EQ(lastEmpty.Of(QStringLiteral("{0f1e}"))->local, QStringLiteral("20261217105421UTC|20"));
    EXPECT_TRUE(lastEmpty.Of(QStringLiteral("{0f1e}"))->exchange.isEmpty());

    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> entries(0, 4);
    std::uniform_int_distribution<int> kinds(1, 7);
    for (int round = 0; round < 20000; ++round) {
        FileDoubts doubts;
        QHash<QString, FileDoubts::Doubt> expected;
        for (int n = entries(random); n > 0; --n) {
            const QString id = randomText(random, false);
            const FileDoubts::Doubt doubt{quint8(kinds(random)), randomText(random, true), randomText(random, true)};
            doubts.Set(id, doubt);
            expected.insert(id.toLower(), doubt);
        }
        const QString written = doubts.Written();
        const FileDoubts read = FileDoubts::Read(written);
        ASSERT_EQ(read.Written(), written) << qPrintable(written);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const FileDoubts::Doubt* doubt = read.Of(it.key());
            ASSERT_NE(doubt, nullptr) << qPrintable(written);
            EXPECT_EQ(doubt->kinds, it->kinds);
            EXPECT_EQ(doubt->local, it->local) << qPrintable(written);
            EXPECT_EQ(doubt->exchange, it->exchange) << qPrintable(written);
        }

        const QString damaged = randomText(random, true) + written.left(written.size() / 2);
        const QString once = FileDoubts::Read(damaged).Written();
        ASSERT_EQ(FileDoubts::Read(once).Written(), once) << qPrintable(damaged);
    }
}
