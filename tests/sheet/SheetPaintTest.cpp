#include "SheetFixture.h"

#include "controls/draw/OleColor.h"

#include <QPalette>

namespace {

constexpr qint32 Px = 15;

QColor rgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

QColor highlight()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor windowBack()
{
    return OleColor(OleColors::WindowBack);
}

TEST_F(SheetTest, RowBackgrounds)
{
    sheet->setColumns(QStringLiteral("A:1500,B:1500,C:*"));
    const qint32 inC = 5000;
    auto rowsAt = [&](const char* flags, std::initializer_list<qint16> indents) {
        sheet->Clear();
        sheet->setFlags(QString::fromLatin1(flags));
        for (qint16 indent : indents)
            sheet->AddItem(QStringLiteral("a\tb\tc"), QString(), indent, true);
        sheet->Refresh();
    };
    auto middle = [&](qint32 pos) {
        const SheetRow row = sheet->ListItems(pos);
        return (row->y1() + row->y2()) / 2;
    };

    // Zebra: the 2nd and 4th shown rows.
    rowsAt("zebra", {0, 0, 0, 0});
    const QColor zebra[] = {windowBack(), rgb(240, 240, 240), windowBack(), rgb(240, 240, 240)};
    for (qint32 i = 1; i <= 4; ++i)
        EXPECT_EQ(pixel(inC, middle(i)), zebra[i - 1]) << i;

    // An odd depth is tinted without "zebra"; on a plain sheet colour the tint is ANDed with it.
    rowsAt("", {0, 1, 2, 3});
    const QColor odd[] = {windowBack(), rgb(240, 240, 240), windowBack(), rgb(240, 240, 240)};
    for (qint32 i = 1; i <= 4; ++i)
        EXPECT_EQ(pixel(inC, middle(i)), odd[i - 1]) << i;
    sheet->setBackColor(OleColors::Rgb(255, 200, 200));
    EXPECT_EQ(pixel(inC, middle(2)), rgb(240, 192, 192));
    EXPECT_EQ(pixel(inC, middle(1)), rgb(255, 200, 200));
    sheet->setBackColor(OleColors::WindowBack);

    // A row's own colour wins over zebra; selection is the highlight; a drop target grey 160.
    rowsAt("zebra multiselect", {0, 0, 0});
    sheet->ListItems(2)->BackColor = OleColors::Rgb(1, 2, 3);
    sheet->Refresh();
    EXPECT_EQ(pixel(inC, middle(2)), rgb(1, 2, 3));
    sheet->setSelectedIndex(2);
    EXPECT_EQ(pixel(inC, middle(2)), highlight());
    sheet->RefreshItem(3, 2);
    EXPECT_EQ(pixel(inC, middle(3)), rgb(160, 160, 160));
    sheet->RefreshItem(3, 0);
    EXPECT_EQ(pixel(inC, middle(3)), windowBack());

    // Column-select mode highlights only the selected column.
    rowsAt("singleselect selectcolumn", {0, 0});
    sheet->setSelectedCol(2);
    sheet->setSelectedIndex(1);
    EXPECT_EQ(pixel(2800, middle(1)), highlight());
    EXPECT_EQ(pixel(inC, middle(1)), windowBack());

    // Format 1: a light line along the bottom.
    rowsAt("", {0, 0});
    sheet->ListItems(1)->Format = 1;
    sheet->Refresh();
    EXPECT_EQ(pixel(inC, sheet->ListItems(1)->y2() - Px), rgb(200, 200, 200));
    EXPECT_EQ(pixel(inC, sheet->ListItems(2)->y2() - Px), windowBack());

    // Grid lines: black, or light grey with "lightgrid"; a vertical one at each column's end.
    for (const char* flags : {"grid", "lightgrid"}) {
        rowsAt(flags, {0, 0});
        const QColor line = QString::fromLatin1(flags) == QLatin1String("grid") ? rgb(0, 0, 0) : rgb(200, 200, 200);
        const SheetRow row = sheet->ListItems(1);
        EXPECT_EQ(pixel(inC, row->y2() + Px), line) << flags;
        EXPECT_EQ(pixel(sheet->GetColumnData(1)->x2, middle(1)), line) << flags;
        EXPECT_EQ(pixel(inC, middle(1)), windowBack()) << flags;
    }
}

TEST_F(SheetTest, CellKinds)
{
    sheet->resize(800, 300);
    sheet->setColumns(
        QStringLiteral("Name:1200,Bew:1000e,Wert:1000q,Anteil:3000%,Ok:500b,Betrag:800c,Bild:400i,Rest:*"));
    const char* texts[] = {
        "a\t60\t90\t50\t\t-5\tpath",
        "b\t60/50\t0\t\t2\t5\tkeinbild",
        "c\t\t\t\t12",
    };
    for (const char* text : texts)
        sheet->AddItem(QString::fromLatin1(text));
    tracePrints();
    sheet->Refresh();
    const SheetRow first = sheet->ListItems(1);
    const SheetRow second = sheet->ListItems(2);
    const SheetRow third = sheet->ListItems(3);
    const qint32 y1 = first->y1();
    const qint32 bew = sheet->GetColumnData(2)->x1;

    // Rating 60: only the third of five bars is red, all bars 180 high.
    const struct
    {
        int k;
        QColor colour;
    } bars[] = {{20, rgb(192, 192, 192)}, {40, rgb(192, 192, 192)}, {60, rgb(255, 0, 0)}, {80, rgb(192, 192, 192)}};
    for (const auto& bar : bars)
        EXPECT_EQ(pixel(bew + 60 + 6 * bar.k + 40, y1 + 195), bar.colour) << bar.k;
    EXPECT_EQ(pixel(bew + 60 + 6 * 60 + 40, y1 + 200 - 100), rgb(255, 0, 0));
    // "60/50": the bars end higher (150 instead of 180 below the top margin), with a light red line of 285
    // twips under them.
    const qint32 y2nd = second->y1();
    EXPECT_EQ(pixel(bew + 460, y1 + 190), rgb(255, 0, 0));
    EXPECT_NE(pixel(bew + 460, y2nd + 190), rgb(255, 0, 0));
    EXPECT_EQ(pixel(bew + 460, y2nd + 160), rgb(255, 0, 0));
    EXPECT_EQ(pixel(bew + 120 + 150, y2nd + 193), rgb(255, 160, 160));
    EXPECT_NE(pixel(bew + 120 + 285 + 30, y2nd + 193), rgb(255, 160, 160));

    // Value 90: "090" in grey and a blue bar 30 twips long; 0 draws nothing.
    const qint32 wert = sheet->GetColumnData(3)->x1;
    EXPECT_EQ(pixel(wert + 415, y1 + 100), rgb(0, 0, 255));
    EXPECT_NE(pixel(wert + 460, y1 + 100), rgb(0, 0, 255));
    EXPECT_TRUE(printedInRow(1).contains(QStringLiteral("090")));
    EXPECT_NE(pixel(wert + 405, y2nd + 100), rgb(0, 0, 255));

    // Percentage 50: red up to half the width, green after it.
    const qint32 anteil = sheet->GetColumnData(4)->x1;
    EXPECT_EQ(pixel(anteil + 1300, first->y2() - 5 * Px), rgb(255, 128, 128));
    EXPECT_EQ(pixel(anteil + 2500, first->y2() - 5 * Px), rgb(128, 255, 128));
    EXPECT_EQ(pixel(anteil + 1300, y2nd + 100), windowBack());

    // Check cells: "" an empty white box, "2" ticked, "12" ticked on grey.
    const qint32 ok = sheet->GetColumnData(5)->x1 + 50;
    const struct
    {
        SheetRow row;
        QColor inside;
        bool tick;
    } boxes[] = {
        {first, rgb(255, 255, 255), false}, {second, rgb(255, 255, 255), true}, {third, rgb(128, 128, 128), true}};
    for (const auto& box : boxes) {
        const qint32 top = box.row->y1() + 50;
        EXPECT_EQ(pixel(ok, top + 5 * Px), rgb(0, 0, 0));
        EXPECT_EQ(pixel(ok + 2 * Px, top + 2 * Px), box.inside);
        EXPECT_EQ(pixel(ok + 6 * Px, top + 4 * Px) == rgb(0, 0, 0), box.tick);
    }

    // A c-column draws negative numbers red; other texts keep the row colour.
    auto colourOf = [&](const QString& text) {
        for (const SheetPrint& p : prints) {
            if (p.text == text)
                return p.colour;
        }
        return QColor();
    };
    EXPECT_EQ(colourOf(QStringLiteral("-5")), rgb(255, 0, 0));
    EXPECT_EQ(colourOf(QStringLiteral("5")), OleColor(OleColors::WindowText));

    // An icon cell draws its picture; a name that is no picture draws nothing.
    const qint32 bild = sheet->GetColumnData(7)->x1;
    bool drawn = false;
    for (int dx = 0; dx < 16; ++dx) {
        for (int dy = 0; dy < 16; ++dy)
            drawn = drawn || pixel(bild + 50 + dx * Px, y1 + 20 + dy * Px) != windowBack();
    }
    EXPECT_TRUE(drawn);
    for (int dx = 0; dx < 16; ++dx) {
        for (int dy = 0; dy < 16; ++dy)
            ASSERT_EQ(pixel(bild + 50 + dx * Px, y2nd + 20 + dy * Px), windowBack()) << dx << " " << dy;
    }

    // A disabled sheet prints every text grey, selected rows included.
    sheet->setFlags(QStringLiteral("singleselect"));
    sheet->setSelectedIndex(1);
    tracePrints();
    sheet->setSheetEnabled(false);
    int plain = 0;
    for (const SheetPrint& p : prints) {
        if (!p.header && p.x < sheet->GetColumnData(2)->x1) {
            EXPECT_EQ(p.colour, rgb(128, 128, 128)) << p.text.toStdString();
            ++plain;
        }
    }
    EXPECT_EQ(plain, 3);
}

TEST_F(SheetTest, ExpandBoxSitsAtTheLeftForEveryDepth)
{
    sheet->setColumns(QStringLiteral("A:2000,B:2000,C:2000,D:*"));
    sheet->setLeftMargin(300);
    sheet->AddItem(QStringLiteral("a"), QString(), 0, true);
    sheet->AddItem(QStringLiteral("b"), QString(), 1, false);
    sheet->AddItem(QStringLiteral("c"), QString(), 2, true);
    sheet->AddItem(QStringLiteral("d"), QString(), 0, true);
    sheet->Refresh();
    // Row 1 open (minus), row 2 collapsed (plus), row 4 a leaf (no box).
    const struct
    {
        qint32 pos;
        bool box;
        bool plus;
    } cases[] = {{1, true, false}, {2, true, true}, {4, false, false}};
    for (const auto& c : cases) {
        const qint32 top = sheet->ListItems(c.pos)->y1() + 30;
        EXPECT_EQ(pixel(50, top + 60) == rgb(128, 128, 128), c.box) << c.pos;
        EXPECT_EQ(pixel(110, top + 60) == rgb(0, 0, 0), c.box) << c.pos;
        EXPECT_EQ(pixel(110, top + 40) == rgb(0, 0, 0), c.plus) << c.pos;
    }
    // Scrolled right: no box.
    sheet->HScroll1()->setValue(2);
    EXPECT_NE(pixel(50, sheet->ListItems(1)->y1() + 90), rgb(128, 128, 128));
    EXPECT_NE(pixel(110, sheet->ListItems(1)->y1() + 90), rgb(0, 0, 0));
}

TEST_F(SheetTest, MarkUpWithRichText)
{
    sheet->setColumns(QStringLiteral("Text:5000,Rest:*"));
    sheet->setFlags(QStringLiteral("richtext"));
    const char* texts[] = {"^Fett",
                           "_Unter",
                           "^_Beide",
                           "a<B>b</B>c",
                           "a<TAB>2000</TAB>b",
                           "<I>w</I>",
                           "Pfad <BUTTON ADDPATH>Hinzu</BUTTON>",
                           "Zeile\n<BUTTON ZWEI>Mehr</BUTTON>",
                           // Positions from outside: far beyond any row, and before its start.
                           "x<TAB>999999999999999999999999</TAB>weit",
                           "x<TAB>-40</TAB>vorn"};
    for (const char* text : texts)
        sheet->AddItem(QString::fromLatin1(text));
    tracePrints();
    sheet->Refresh();

    auto find = [&](const QString& text) {
        for (const SheetPrint& p : prints) {
            if (p.text == text)
                return p;
        }
        ADD_FAILURE() << "not printed: " << text.toStdString();
        return SheetPrint();
    };
    const struct
    {
        const char* text;
        bool bold;
        bool underline;
    } styles[] = {{"Fett", true, false},
                  {"Unter", false, true},
                  {"Beide", true, true},
                  {"a", false, false},
                  {"b", true, false},
                  {"c", false, false}};
    for (const auto& s : styles) {
        const SheetPrint p = find(QString::fromLatin1(s.text));
        EXPECT_EQ(p.bold, s.bold) << s.text;
        EXPECT_EQ(p.underline, s.underline) << s.text;
    }
    EXPECT_EQ(printedInRow(5), QStringLiteral("ab"));
    SheetPrint tabbed;
    for (const SheetPrint& p : prints) {
        if (p.text == QLatin1String("b") && p.y >= sheet->ListItems(5)->y1())
            tabbed = p;
    }
    EXPECT_EQ(tabbed.x, 2000);
    EXPECT_EQ(find(QStringLiteral("weit")).x, 10000000);
    EXPECT_EQ(find(QStringLiteral("vorn")).x, 0);
    EXPECT_EQ(printedInRow(6), QStringLiteral("Iw/I"));

    // Buttons: a grey box around the label and a click area on the band top, also from a second line.
    const SheetRow buttonRow = sheet->ListItems(7);
    const SheetPrint label = find(QStringLiteral("Hinzu"));
    EXPECT_EQ(pixel(label.x - Px, (buttonRow->y1() + buttonRow->y2()) / 2), rgb(220, 220, 220));
    ASSERT_EQ(sheet->ClickAreas().size(), 2);
    const QStringList area = sheet->ClickAreas().first().split(QLatin1Char('/'));
    ASSERT_EQ(area.size(), 4);
    EXPECT_EQ(area[0].toInt(), label.x);
    EXPECT_EQ(area[1].toInt(), label.x + sheet->Picture1()->TextWidth(QStringLiteral("Hinzu")));
    EXPECT_EQ(area[2].toInt(), buttonRow->y1());
    EXPECT_EQ(area[3], QStringLiteral("ADDPATH"));
    EXPECT_EQ(sheet->ClickAreas().last().section(QLatin1Char('/'), 2),
              QString::number(sheet->ListItems(8)->y1()) + QStringLiteral("/ZWEI"));

    // Without "richtext" the marks are text.
    sheet->setFlags(QString());
    tracePrints();
    sheet->Refresh();
    EXPECT_EQ(printedInRow(1), QStringLiteral("^Fett"));
    EXPECT_EQ(printedInRow(4), QStringLiteral("a<B>b</B>c"));
    EXPECT_FALSE(find(QStringLiteral("^Fett")).bold);
    EXPECT_TRUE(sheet->ClickAreas().isEmpty());
}

TEST_F(SheetTest, ShorteningWithEllipsis)
{
    const qint32 dots = sheet->Picture1()->TextWidth(QStringLiteral("..."));
    const qint32 twoDots = sheet->Picture1()->TextWidth(QStringLiteral(".."));
    const qint32 oneDot = sheet->Picture1()->TextWidth(QStringLiteral("."));
    const QString longText = QStringLiteral("Ein sehr langer Dateiname.txt");
    const struct
    {
        const char* columns;
        qint32 width;
        QString text;
        qint16 format;
        QString printed;
    } cases[] = {
        {"", 1500, longText, 0, QString()},
        {"", 100 + dots - 1, QStringLiteral("Wort"), 0, QStringLiteral("..")},
        {"", 100 + twoDots, QStringLiteral("Wort"), 0, QStringLiteral("..")},
        {"", 100 + oneDot, QStringLiteral("Wort"), 0, QStringLiteral(".")},
        {"", 100 + oneDot - 1, QStringLiteral("Wort"), 0, QString()},
        {"", 1000, QStringLiteral("sehr langer Text\nzweite Zeile"), 0, QStringLiteral("sehr langer Textzweite Zeile")},
        {"", 1500, longText, 4, longText},
        {"r", 1500, longText, 4, QString()},
    };
    for (const auto& c : cases) {
        sheet->Clear();
        sheet->setColumns(QStringLiteral("Eins:500,Zwei:%1%2,Rest:*").arg(c.width).arg(QString::fromLatin1(c.columns)));
        const SheetRow row = sheet->AddItem(QStringLiteral("x\t") + c.text);
        row->Format = c.format;
        tracePrints();
        sheet->Refresh();
        QString printed;
        for (const SheetPrint& p : prints) {
            if (!p.header && p.x >= sheet->GetColumnData(2)->x1 && p.x < sheet->GetColumnData(3)->x1)
                printed += p.text;
        }
        SCOPED_TRACE(c.text.toStdString() + " in " + std::to_string(c.width));
        if (c.printed.isEmpty() && c.width == 1500) {
            // Too wide: a beginning of the text and "...", fitting the room.
            EXPECT_TRUE(printed.endsWith(QStringLiteral("...")));
            EXPECT_TRUE(longText.startsWith(printed.chopped(3)));
            EXPECT_LE(sheet->Picture1()->TextWidth(printed), c.width - 100);
            EXPECT_GT(sheet->Picture1()->TextWidth(longText.left(printed.size() - 2) + QStringLiteral("...")),
                      c.width - 100);
        } else {
            EXPECT_EQ(printed, c.printed);
        }
    }
}

TEST_F(SheetTest, DropDownArrowAfterTheFirstCell)
{
    sheet->setColumns(QStringLiteral("Name:2000,Info:*"));
    tracePrints();
    sheet->AddItem(QStringLiteral("Menü\tx"), QStringLiteral("##"));
    sheet->AddItem(QStringLiteral("normal\tx"));
    sheet->Refresh();
    EXPECT_TRUE(printedInRow(1).contains(QStringLiteral("\u25BC")));
    EXPECT_FALSE(printedInRow(2).contains(QStringLiteral("\u25BC")));
    // The arrow stands 2 pixels after the text of the first cell.
    qint32 textX = -1;
    qint32 arrowX = -1;
    for (const SheetPrint& p : prints) {
        if (p.text == QStringLiteral("Menü"))
            textX = p.x;
        if (p.text == QStringLiteral("\u25BC") && !p.header && arrowX < 0)
            arrowX = p.x;
    }
    EXPECT_EQ(arrowX, textX + sheet->Picture1()->TextWidth(QStringLiteral("Menü")) + 2 * Px);

    sheet->setFlags(QStringLiteral("dropdown nopulldown"));
    tracePrints();
    sheet->Refresh();
    EXPECT_TRUE(printedInRow(2).contains(QStringLiteral("\u25BC")));
    EXPECT_EQ(printedInRow(2).count(QStringLiteral("\u25BC")), 1);
    EXPECT_FALSE(printedIn(0, 100000, true).contains(QStringLiteral("\u25BC")));
}

} // namespace
