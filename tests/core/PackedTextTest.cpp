#include "core/PackedText.h"

#include "core/HashedLookup.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Case
{
    QString text;
    bool packed;
};

// Every form reads back exactly; only the forms the packing knows go without a heap block.
const Case kCases[] = {
    {QStringLiteral("{04D7BF52-662D-458A-83E7-0ECC760D3CA1}"), true},
    {QStringLiteral("{04d7bf52-662d-458a-83e7-0ecc760d3ca1}"), true},
    {QStringLiteral("{04D7BF52-662D-458A-83E7-0ECC760D3Ca1}"), false}, // both cases
    {QStringLiteral("{12345678-1234-1234-1234-123456789012}"), true},  // no letters at all
    {QStringLiteral("{04D7BF52-662D-458A-83E7-0ECC760D3CA}"), false},  // one digit short
    {QStringLiteral("{04D7BF52+662D-458A-83E7-0ECC760D3CA1}"), false},
    {QStringLiteral("{04D7BF52-662D-458A-83E7-0ECC760D3CG1}"), false},
    {QStringLiteral("04D7BF52-662D-458A-83E7-0ECC760D3CA1"), false}, // no braces
    {QStringLiteral("12345678-1234-1234-1234-123456789012"), true},  // no braces, but digits and dashes only
    {QStringLiteral("(04D7BF52-662D-458A-83E7-0ECC760D3CA1)"), false},
    {QStringLiteral("{1}"), false},
    {QStringLiteral("01.03.2024 10:00:00|100|0"), true},
    {QStringLiteral("20260105090019UTC|6559"), true},
    {QStringLiteral("20260105090019UTC|||20260105090019"), true},
    {QStringLiteral("01.03.2024 10:00:00|2147483647|-2147483648"), true},
    {QStringLiteral("UTC"), true},
    {QStringLiteral("UT"), false},
    {QStringLiteral("UTCUTC|UTC-"), true},
    {QStringLiteral("utc"), false},
    {QString(48, u'9'), true},
    {QString(49, u'9'), false},
    {QString(16, u'0') + QStringLiteral("UTC") + QString(31, u'1'), true}, // 48 symbols, 50 characters
    {QStringLiteral("01.03.2024 10:00:00|100|0|x"), false},
    {QStringLiteral("Größe 1"), false},
    {QStringLiteral("?"), false},
    {QStringLiteral("scan"), false},
};

TEST(PackedText, EveryTextReadsBackExactly)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text.toStdString());
        const PackedText packed(c.text);
        EXPECT_EQ(packed.toString(), c.text);
        EXPECT_EQ(packed.toString().size(), c.text.size());
        EXPECT_EQ(packed.isPacked(), c.packed);
        EXPECT_FALSE(packed.isEmpty());
        const PackedText copy(packed);
        EXPECT_EQ(copy.toString(), c.text);
        // The same text read in place, over a buffer left with another text in it.
        PackedText::Buffer buffer;
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(packed.view(buffer), c.text);
        EXPECT_EQ(copy.view(buffer), c.text);
    }
}

TEST(PackedText, NullAndEmptyStayApart)
{
    const PackedText none;
    EXPECT_TRUE(none.toString().isNull());
    EXPECT_TRUE(none.isEmpty());
    const PackedText null{QString()};
    EXPECT_TRUE(null.toString().isNull());
    const PackedText empty{QLatin1String("")};
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.toString().isNull());
    PackedText::Buffer buffer;
    EXPECT_TRUE(none.view(buffer).isNull());
    EXPECT_TRUE(empty.view(buffer).isEmpty());
    EXPECT_FALSE(empty.view(buffer).isNull());
}

TEST(PackedText, AssignmentsBetweenFormsKeepTheLastText)
{
    // Every form after every other, by assignment from a text and from another packed text.
    PackedText value;
    PackedText other;
    for (const Case& a : kCases) {
        for (const Case& b : {kCases[0], kCases[9], kCases[11], Case{QString(), true}}) {
            value = a.text;
            other = b.text;
            EXPECT_EQ(value.toString(), a.text);
            value = other;
            EXPECT_EQ(value.toString(), b.text);
            EXPECT_EQ(value.toString().isNull(), b.text.isNull());
            const PackedText& self = value;
            value = self;
            EXPECT_EQ(value.toString(), b.text);
            other = a.text;
            EXPECT_EQ(value.toString(), b.text);
        }
    }
}

TEST(PackedText, LookupByPackedKeysFindsEveryFormInAnyCase)
{
    // Held under their packed texts, found by the texts themselves: the packed and the plain forms must hash
    // and compare alike, a GUID in upper and in lower case included.
    struct Holder
    {
        PackedText id;
    };
    using Ptr = std::shared_ptr<Holder>;
    HashedLookup<Ptr, PackedText> lookup(+[](const Ptr& holder) { return holder->id; });
    std::vector<Ptr> held;
    for (const Case& c : kCases) {
        held.push_back(std::make_shared<Holder>(Holder{PackedText(c.text)}));
        PackedText::Buffer buffer;
        lookup.insert(held.back()->id.view(buffer), held.back(), true);
    }
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].text.toStdString());
        // The first text inserted keeps it.
        size_t first = 0;
        while (kCases[first].text.toLower() != kCases[i].text.toLower())
            ++first;
        EXPECT_EQ(lookup.find(kCases[i].text), held[first]);
        EXPECT_EQ(lookup.find(kCases[i].text.toLower()), held[first]);
        if (LowerText::isAscii(kCases[i].text)) {
            EXPECT_EQ(lookup.find(kCases[i].text.toUpper()), held[first]);
        }
    }
    EXPECT_EQ(lookup.find(QStringLiteral("{04D7BF52-662D-458A-83E7-0ECC760D3CA2}")), nullptr);
    EXPECT_EQ(lookup.find(QStringLiteral("01.03.2024 10:00:00|100|1")), nullptr);
}

} // namespace

// A packed text takes its bytes only, so that the two of an item's state sit side by side; a text held in a block
// of its own, also one that many items share, is copied, assigned and ended as a text of its own.
TEST(PackedText, HeldTextsLiveAsTheirOwn)
{
    static_assert(sizeof(PackedText) <= 25);
    for (const QString& text : {QStringLiteral("?"), QStringLiteral("scan"), QStringLiteral("etag \"x\"")}) {
        PackedText a(text);
        EXPECT_FALSE(a.isPacked());
        PackedText b(a);
        PackedText c;
        c = a;
        a = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
        EXPECT_EQ(b.toString(), text);
        EXPECT_EQ(c.toString(), text);
        c = c.toString() + QLatin1Char('!');
        EXPECT_EQ(c.toString(), text + QLatin1Char('!'));
        const PackedText& same = b;
        b = same;
        EXPECT_EQ(b.toString(), text);
    }
}
