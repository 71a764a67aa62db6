/*
 * These tests pin down the exact texts and results of general helper functions: window positions,
 * cursor handler, GUIDs and random names, pointer checks, sorted collections, size and duration
 * texts, and values read from INI files. Many of them run a local table of inputs and expected
 * outputs through one loop and stream the input into the failure message. Expected strings are
 * compared exactly, down to blanks and decimal signs, so changing a format breaks them. The cursor
 * handler is state that outlives a call, so its test removes the handler again.
 */
#include "base/StdModulValues.h"
#include "support/TempDir.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace StdModul;

TEST(StdModulValues, MaxAndMin)
{
    EXPECT_EQ(MaxValue(-5, 0), 0);
    EXPECT_EQ(MinValue(7, 3), 3);
    // An int and a double are compared in a common type; an int result would lose the .5 and give
    // 2.
    EXPECT_DOUBLE_EQ(MaxValue(2, 2.5), 2.5);
    // 2^40 does not fit in 32 bits, so mixing a qint64 with a plain int must give the wide type.
    EXPECT_EQ(MaxValue(qint64(1) << 40, 0), qint64(1) << 40);
}

TEST(StdModulValues, WindowPositionTexts)
{
    EXPECT_EQ(WindowPositionText(false, true, QRect()), "Maximized");
    EXPECT_EQ(WindowPositionText(true, false, QRect()), "Minimized");
    // The order is left, right, top, bottom, with edges instead of sizes: 120, 120+9600=9720, 600,
    // 600+7200=7800.
    EXPECT_EQ(WindowPositionText(false, false, QRect(120, 600, 9600, 7200)), "120,9720,600,7800");
    // The default leaves a tenth of the screen free on each side: 15360/10=1536 and
    // 15360-1536=13824, then 11520/10=1152 and 11520-1152=10368. This form has a blank after each
    // comma, which the parser must accept too.
    EXPECT_EQ(DefaultWindowPositionText(QSize(15360, 11520)), "1536, 13824, 1152, 10368");

    struct Case
    {
        QString text;
        WindowPositionKind kind;
        QRect twips;
    };
    // Parsing turns edges back into sizes: 100,1100,200,900 gives width 1100-100=1000 and height
    // 900-200=700. When only two numbers are given, top and bottom count as 0. An empty text is
    // reported as None, not as a window at 0,0.
    const Case cases[] = {
        {"100,1100,200,900", WindowPositionKind::Normal, QRect(100, 200, 1000, 700)},
        {"1536, 13824, 1152, 10368", WindowPositionKind::Normal, QRect(1536, 1152, 12288, 9216)},
        {"100,1100", WindowPositionKind::Normal, QRect(100, 0, 1000, 0)},
        {"Maximized", WindowPositionKind::Maximized, QRect()},
        {"Minimized", WindowPositionKind::Minimized, QRect()},
        {"", WindowPositionKind::None, QRect()},
    };
    for (const auto& c : cases) {
        QRect twips;
        EXPECT_EQ(ParseWindowPositionText(c.text, twips), c.kind) << c.text.toStdString();
        // The rectangle is checked for normal positions only; the test makes no demand on it for
        // the other kinds.
        if (c.kind == WindowPositionKind::Normal) {
            EXPECT_EQ(twips, c.twips) << c.text.toStdString();
        }
    }
}

TEST(StdModulValues, ReadyCursorGoesToTheInstalledHandler)
{
    QList<bool> calls;
    SetReadyCursor(false); // no handler: nothing happens
    SetReadyCursorHandler([&](bool ready) { calls << ready; });
    SetReadyCursor(false);
    SetReadyCursor(true);
    // The lambda holds a reference to the local list, so it has to be uninstalled before the test
    // returns; a later SetReadyCursor would otherwise write to a destroyed object.
    SetReadyCursorHandler(nullptr);
    EXPECT_EQ(calls, QList<bool>({false, true}));
}

TEST(StdModulValues, NewGuidAndNames)
{
    const QRegularExpression form("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString guid = NewGuid();
        // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
        EXPECT_EQ(guid.size(), 38);
        EXPECT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
        seen.insert(guid);
    }
    // The set drops duplicates, so a size of 100 proves that no GUID came twice.
    EXPECT_EQ(seen.size(), 100);
    EXPECT_FALSE(UserName().isEmpty());
    EXPECT_FALSE(IsInDevelopment());
}

TEST(StdModulValues, RandomHexDigits)
{
    // The forms of the names built with them: upload and side names that peers and the recovery read (six
    // digits), a difference copy's (twelve), a temporary file's (four), and a length past one draw.
    for (const int digits : {4, 6, 12, 16, 20}) {
        const QRegularExpression form(QStringLiteral("^[0-9a-f]{%1}$").arg(digits));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString hex = RandomHex(digits);
            EXPECT_TRUE(form.match(hex).hasMatch()) << hex.toStdString();
            seen.insert(hex);
        }
        // Four digits allow only 65536 values, so 50 draws may now and then repeat one. The bound
        // of 40 tolerates that but still catches a generator that keeps giving the same text.
        EXPECT_GT(seen.size(), 40) << digits;
    }
}

TEST(StdModulValues, ObjectReferences)
{
    int value = 0;
    int* none = nullptr;
    std::unique_ptr<int> owned;
    EXPECT_TRUE(IsSet(&value));
    EXPECT_TRUE(IsNothing(none));
    // The same check takes raw and smart pointers; an empty unique_ptr counts as nothing until it
    // owns an object.
    EXPECT_TRUE(IsNothing(owned));
    owned = std::make_unique<int>(1);
    EXPECT_TRUE(IsSet(owned));
}

TEST(StdModulValues, SortedCollections)
{
    Collection unique;
    unique.Add(QString("Alpha"));
    unique.Add(QString("Gamma"));
    // The order here follows character codes, so small "beta" goes behind capital "Gamma" (b is
    // 98, G is 71).
    AddSortedUnique(unique, "beta", "b");
    EXPECT_EQ(unique.Texts(), QStringList({"Alpha", "Gamma", "beta"}));
    // Equality ignores case although the order does not: "ALPHA" counts as the "Alpha" already
    // there and is refused. Its key "a" is not stored either, as the last check on this collection
    // shows.
    AddSortedUnique(unique, "ALPHA", "a");
    EXPECT_EQ(unique.Texts(), QStringList({"Alpha", "Gamma", "beta"}));
    AddSortedUnique(unique, "Delta");
    EXPECT_EQ(unique.Texts(), QStringList({"Alpha", "Delta", "Gamma", "beta"}));
    EXPECT_TRUE(CollectionHasKey(unique, "B"));
    EXPECT_FALSE(CollectionHasKey(unique, "a"));

    Collection sorted;
    sorted.Add(QString("Alpha"));
    sorted.Add(QString("Gamma"));
    // Unlike AddSortedUnique, the order ignores case here, so "beta" lands between "Alpha" and
    // "Gamma".
    AddSorted(sorted, "beta", "k1");
    EXPECT_EQ(sorted.Texts(), QStringList({"Alpha", "beta", "Gamma"}));
    AddSorted(sorted, "BETA", "k2"); // no equality test: goes behind its equal
    EXPECT_EQ(sorted.Texts(), QStringList({"Alpha", "beta", "BETA", "Gamma"}));
    // Positions count from 1: Alpha, beta, BETA, so the third entry is the one added with "k2".
    EXPECT_EQ(sorted.Key(3), "k2");
    AddSorted(sorted, "zeta", "K1"); // key already used (case ignored): not added twice
    EXPECT_EQ(sorted.Count(), 4);

    ClearCollection(sorted);
    EXPECT_EQ(sorted.Count(), 0);
    QStringList list = {"x"};
    ClearCollection(list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(StdModulValues, CollectionHasKeyNeedsAText)
{
    Collection c;
    // The key exists, but its value is a rectangle and not a text, so the lookup answers false
    // just as for a missing key.
    c.Add(QVariant::fromValue(QRect(1, 2, 3, 4)), "rect");
    c.Add(QString("text"), "t");
    EXPECT_FALSE(CollectionHasKey(c, "rect"));
    EXPECT_TRUE(CollectionHasKey(c, "T"));
    EXPECT_FALSE(CollectionHasKey(c, "missing"));
    EXPECT_FALSE(CollectionHasKey(c, ""));
}

// Lines of a run show their figures with the decimal comma; names and words in them stay as they are.
TEST(StdModulValues, RunLinesShowTheirSizesWithADecimalComma)
{
    struct Line
    {
        QString text;
        QString shown;
    };
    // Figures change only inside a bracket that ends the line or is followed by a tab. A bracket
    // with more text behind it, as in "(1.5 KB) alt.txt", belongs to a file name and stays, as do
    // figures outside brackets. The empty line and the lone ")" check that a missing opening
    // bracket does no harm.
    const Line lines[] = {
        {"erfolgreich abgeschlossen   (2/6 Dateien, 300.2 KB, komprimiert 1.5 KB, 0:00:01, 8.2 KB/s)",
         "erfolgreich abgeschlossen   (2/6 Dateien, 300,2 KB, komprimiert 1,5 KB, 0:00:01, 8,2 KB/s)"},
        {"   2* im Sync-Folder verändert  (1.50 GB)\t\t\t? Datei 1.5 KB holen",
         "   2* im Sync-Folder verändert  (1,50 GB)\t\t\t? Datei 1.5 KB holen"},
        {"saving (12 Datensätze, 1.0 MB)", "saving (12 Datensätze, 1,0 MB)"},
        {"   1* neu  (84 Bytes)", "   1* neu  (84 Bytes)"},
        {"upload /a/Preis 1.5 KB.txt", "upload /a/Preis 1.5 KB.txt"},
        {"/a/Bericht (1.5 KB) alt.txt: nicht abgeglichen", "/a/Bericht (1.5 KB) alt.txt: nicht abgeglichen"},
        {"/a/v1.2.5 KB (10.5 KB, 0:00:01)", "/a/v1.2.5 KB (10,5 KB, 0:00:01)"},
        {"", ""},
        {")", ")"},
    };
    for (const auto& l : lines)
        EXPECT_EQ(RunLineShown(l.text), l.shown) << l.text.toStdString();
    // Inside a bracket only whole figures change.
    EXPECT_EQ(SizesShown("(v10.5 KB, 1.2.5 KB, 3.5 KBit, 7.25 MB)"), "(v10.5 KB, 1.2.5 KB, 3.5 KBit, 7,25 MB)");
}

TEST(StdModulValues, FormatBytesAndDuration)
{
    // The form of files others read, and the form a German reader sees in a window.
    struct Bytes
    {
        double size;
        QString text;
        QString shown;
    };
    // The unit is chosen before rounding: 1048575 is still below 1 MB, so it shows as 1024.0 KB.
    // Bytes have no decimals, KB and MB one, GB two. GB is the largest unit, so 5 * 1024 GB stays
    // 5120.00 GB.
    const Bytes bytes[] = {
        {0, "0 Bytes", "0 Bytes"},
        {512, "512 Bytes", "512 Bytes"},
        {1023, "1023 Bytes", "1023 Bytes"},
        {1024, "1.0 KB", "1,0 KB"},
        {1536, "1.5 KB", "1,5 KB"},
        {307405, "300.2 KB", "300,2 KB"},
        {1048575, "1024.0 KB", "1024,0 KB"},
        {1048576, "1.0 MB", "1,0 MB"},
        {1572864, "1.5 MB", "1,5 MB"},
        {1610612736, "1.50 GB", "1,50 GB"},
        {5.0 * 1073741824.0 * 1024, "5120.00 GB", "5120,00 GB"},
    };
    for (const auto& b : bytes) {
        EXPECT_EQ(FormatBytes(b.size), b.text) << b.size;
        EXPECT_EQ(FormatBytesShown(b.size), b.shown) << b.size;
        // Converting the file form must give the same text as formatting for display directly, so
        // the two ways cannot drift apart.
        EXPECT_EQ(SizesShown(b.text), b.shown) << b.size;
    }

    struct Duration
    {
        double seconds;
        QString text;
    };
    // Started seconds are rounded up: 59.2 becomes 60 and shows as 0:01:00, and 0.002 already
    // counts as one second, while 0.0005 is dropped as zero. Hours do not wrap into days:
    // 90000/3600 = 25.
    const Duration durations[] = {
        {0, "0:00:00"},
        {59.2, "0:01:00"},
        {3661, "1:01:01"},
        {90000, "25:00:00"},
        {0.0005, "0:00:00"},
        {0.002, "0:00:01"},
    };
    for (const auto& d : durations)
        EXPECT_EQ(FormatDuration(d.seconds), d.text) << d.seconds;
}

TEST(StdModulValues, ReadIniValue)
{
    TempDir dir;
    // The file mixes what the reader must cope with: a comment, the same key in an earlier
    // section, blanks around header, key and value, a quoted value, a single-byte umlaut and an
    // overlong value.
    const QString file = dir.write("usbagent.inf",
                                   "; comment\r\n"
                                   "[other]\r\n"
                                   "ON=wrong\r\n"
                                   " [UsbAgent] \r\n"
                                   "  on =  \\sync\\sync.exe  \r\n"
                                   "quoted=\"  a b \"\r\n"
                                   "Name=M\xfcller\r\n"
                                   "long=" +
                                       QByteArray(1500, 'x') +
                                       "\r\n"
                                       "[usbagent]\r\n"
                                       "late=second section\r\n");
    // Section and key match in any letter case and despite surrounding blanks, and the "ON=wrong"
    // under [other] is not taken.
    EXPECT_EQ(ReadIniValue(file, "usbagent", "ON", "-"), "\\sync\\sync.exe");
    // Quotes are removed, but they protect the blanks inside them from trimming.
    EXPECT_EQ(ReadIniValue(file, "usbagent", "quoted", "-"), "  a b ");
    // Byte 0xFC is "ü" in Latin-1 and would be invalid as UTF-8 here.
    EXPECT_EQ(ReadIniValue(file, "usbagent", "name", "-"), QString::fromUtf8("Müller"));
    // Values are cut at 999 characters; 1500 were written.
    EXPECT_EQ(ReadIniValue(file, "usbagent", "long", "-").size(), 999);
    // A missing key, section or file all give the caller's default.
    EXPECT_EQ(ReadIniValue(file, "usbagent", "missing", "def"), "def");
    EXPECT_EQ(ReadIniValue(file, "nosection", "ON", "def"), "def");
    EXPECT_EQ(ReadIniValue(dir.file("missing.inf"), "usbagent", "ON", "def"), "def");
}
