#include "SheetFixture.h"

#include "base/StdRegistry.h"
#include "controls/draw/OleColor.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr qint32 Px = 15;
const QString Down = QStringLiteral("\u25BC");
const QString Up = QStringLiteral("\u25B2");

class SheetHeaderTest : public SheetTest
{
protected:
    // Header point in pixels from twips.
    QPoint at(qint32 x, qint32 y = -1) const
    {
        return QPoint(SheetSurface::px(x), SheetSurface::px(y < 0 ? sheet->HeaderHeight() / 2 : y));
    }
    void hover(qint32 x) { QTest::mouseMove(sheet->P_Header(), at(x)); }
    // A move while the button pressed before is held.
    void drag(qint32 x) { QTest::mouseMove(sheet->P_Header(), at(x)); }
    void press(qint32 x) { QTest::mousePress(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(x)); }
    void release(qint32 x) { QTest::mouseRelease(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(x)); }
    void doubleClick(qint32 x)
    {
        QTest::mouseDClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(x));
        // The second click ends with its release, as a real one does.
        release(x);
    }
    // The header's texts in printing order.
    QString headerText() const { return printedIn(-100000, 100000, true); }

    // Chooses the menu entry with this text when the popup is shown; records what was offered.
    void chooseOnPopup(const QString& entry)
    {
        sheet->setPopupShower([this, entry](QMenu& menu, const QPoint&) {
            offered.clear();
            for (QAction* action : menu.actions()) {
                if (action->isSeparator()) {
                    offered << (action->isVisible() ? QStringLiteral("-") : QString());
                    continue;
                }
                offered << (action->isChecked() ? QStringLiteral("[x]") : QString()) + action->text();
            }
            offered.removeAll(QString());
            for (QAction* action : menu.actions()) {
                if (!entry.isEmpty() && action->text() == entry)
                    action->trigger();
            }
        });
    }
    QStringList offered;
};

TEST_F(SheetHeaderTest, CaptionsSortMarkerAndPullDown)
{
    sheet->setColumns(QStringLiteral("Name:1500,Größe:1200r,Datum:*"));
    sheet->SortSetMarker(2, -1);
    tracePrints();
    sheet->Refresh();
    EXPECT_EQ(headerText(), QStringLiteral("NameGröße ") + Up + QStringLiteral("Datum") + Down);
    // A column's own marker wins over the last sort.
    sheet->GetColumnData(3)->SortDirection = 1;
    tracePrints();
    sheet->Refresh();
    EXPECT_EQ(headerText(), QStringLiteral("NameGröße ") + Up + QStringLiteral("Datum ") + Down + Down);

    // The pull-down button (the last arrow): not with one column and no host entry, not with "nopulldown".
    const struct
    {
        const char* columns;
        const char* flags;
        bool hostEntry;
        bool pullDown;
    } cases[] = {
        {"Name:*", "", false, false},
        {"Name:*", "", true, true},
        {"Name:1000,Typ:*", "", false, true},
        {"Name:1000,Typ:*", "nopulldown", true, false},
    };
    for (const auto& c : cases) {
        sheet->ClearMenu();
        sheet->setColumns(QString::fromLatin1(c.columns));
        sheet->setFlags(QString::fromLatin1(c.flags));
        if (c.hostEntry)
            sheet->AddMenu(QStringLiteral("Eintrag"), QStringLiteral("x"));
        tracePrints();
        sheet->Refresh();
        EXPECT_EQ(headerText().endsWith(Down), c.pullDown) << c.columns << " " << c.flags << " " << c.hostEntry;
    }
}

TEST_F(SheetHeaderTest, CaptionPlacesAndLastFullColumn)
{
    sheet->setLeftMargin(300);
    sheet->setColumns(QStringLiteral("Name:1500,Größe:1500,Datum:1500,Typ:1500,Art:*"));
    tracePrints();
    sheet->Refresh();
    ASSERT_FALSE(prints.isEmpty());
    EXPECT_EQ(prints.first().x, 300 + 50);
    EXPECT_EQ(prints.first().y, 2 * Px);
    // 300 + 4 x 1500 reaches past 6000 twips: the fourth column is the first that does not fit.
    EXPECT_EQ(sheet->LastFullColumn(), 3);

    sheet->setFlags(QStringLiteral("headerleft background"));
    tracePrints();
    sheet->Refresh();
    EXPECT_EQ(prints.first().x, 50);
    EXPECT_EQ(headerPixel(1200, sheet->HeaderHeight() / 2), OleColor(OleColors::ButtonFace));
    EXPECT_EQ(headerPixel(1200, 0), QColor(255, 255, 255));
    EXPECT_EQ(headerPixel(1200, sheet->HeaderHeight()), QColor(0, 0, 0));

    // Marks in a caption: a button is drawn as its label and records no click area.
    sheet->setFlags(QStringLiteral("richtext"));
    sheet->setColumns(QStringLiteral("<BUTTON X>Knopf</BUTTON>:2000,Rest:*"));
    tracePrints();
    sheet->Refresh();
    EXPECT_TRUE(headerText().startsWith(QStringLiteral("Knopf")));
    EXPECT_TRUE(sheet->ClickAreas().isEmpty());
}

TEST_F(SheetHeaderTest, SizingColumnsWithTheMouse)
{
    // Widths that keep the borders on whole pixels, so mouse positions are exact.
    sheet->setColumns(QStringLiteral("Name:1500,Größe:1300,Datum:*"));
    // Enough rows for the vertical bar, so the last border lies left of the pull-down button.
    for (int i = 0; i < 30; ++i)
        sheet->AddItem(QStringLiteral("Eintrag mit einem langen Namen %1\tx\tletzte Spalte mit Text").arg(i));
    ASSERT_TRUE(sheet->VScroll1()->isVisible());
    int changed = 0;
    QObject::connect(sheet.get(), &vuskSheet::SetColumnWidth, [&] { ++changed; });
    const qint32 border = sheet->GetColumnData(2)->x2;

    // Hovering near a border shows the sizing arrow; further away it goes.
    hover(border + 90);
    EXPECT_EQ(sheet->P_Header()->cursor().shape(), Qt::SizeHorCursor);
    hover(border + 200);
    EXPECT_NE(sheet->P_Header()->cursor().shape(), Qt::SizeHorCursor);

    // Dragging left stops at 100 twips, and the next move counts from there.
    hover(border);
    press(border);
    drag(border - 300);
    EXPECT_EQ(sheet->GetColumnData(2)->Width, 1000);
    drag(border - 3000);
    EXPECT_EQ(sheet->GetColumnData(2)->Width, 100);
    const qint32 stopped = sheet->GetColumnData(2)->x2;
    drag(stopped + 150);
    EXPECT_EQ(sheet->GetColumnData(2)->Width, 250);
    EXPECT_EQ(sheet->GetColumnData(2)->x2, stopped + 150);
    release(stopped + 150);
    EXPECT_EQ(changed, 3);

    // A "*" column shows the arrow but does not follow; a double click on its border fits it to its texts.
    const qint32 starBorder = sheet->GetColumnData(3)->x2;
    hover(starBorder - 50);
    EXPECT_EQ(sheet->P_Header()->cursor().shape(), Qt::SizeHorCursor);
    press(starBorder - 50);
    drag(starBorder - 1000);
    EXPECT_EQ(sheet->GetColumnData(3)->Width, -1);
    release(starBorder - 1000);
    hover(starBorder - 50);
    doubleClick(starBorder - 50);
    EXPECT_EQ(sheet->GetColumnData(3)->Width,
              sheet->Picture1()->TextWidth(QStringLiteral("letzte Spalte mit Text")) + 200);

    // Column 1's fit counts the depth and starts from the left margin.
    sheet->AddItem(QStringLiteral("tief"), QString(), 3);
    hover(sheet->GetColumnData(1)->x2);
    doubleClick(sheet->GetColumnData(1)->x2);
    qint32 widest = sheet->Picture1()->TextWidth(QStringLiteral("tief")) + 3 * 300;
    for (qint32 i = 1; i <= 30; ++i)
        widest = std::max(widest, sheet->Picture1()->TextWidth(sheet->ListItems(i)->GetSubText(1)));
    EXPECT_EQ(sheet->GetColumnData(1)->Width, widest + 200);

    // With "fixedcolsize" no border is taken.
    sheet->setFlags(QStringLiteral("fixedcolsize"));
    hover(sheet->GetColumnData(2)->x2);
    EXPECT_NE(sheet->P_Header()->cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(SheetHeaderTest, LayoutGoesToTheRegistryAndComesBack)
{
    const QString place = QStringLiteral("Software\\vusk\\Test\\Spalten");
    sheet->ColumnsRegistry = place;
    sheet->setColumns(QStringLiteral("Name:1500,Größe:1200,Datum:*"));
    const qint32 border = sheet->GetColumnData(1)->x2;
    hover(border);
    press(border);
    drag(border + 600);
    release(border + 600);
    const QString stored = StdRegistry::ReadValue(
        StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk\\Test"), QStringLiteral("Spalten"));
    EXPECT_EQ(stored, QStringLiteral("Name:2100,Größe:1200,Datum:*"));

    vuskSheet other;
    other.ColumnsRegistry = place;
    other.setColumns(QStringLiteral("Name:1500,Größe:1200,Datum:*"));
    EXPECT_EQ(other.Columns(), stored);
    StdRegistry::DeleteKey(StdRegistry::HKEY_CURRENT_USER, QStringLiteral("Software\\vusk\\Test"));
}

// Opening every row at once with a host that fills each folder when it opens (its placeholder out, its files
// in, painting off and on around it, as the file list does): the rows end in tree order, each folder reports
// once, a folder the host removed meanwhile does not report, and the sheet is laid out once, not per folder.
TEST_F(SheetHeaderTest, OpeningEveryRowLaysOutOnce)
{
    sheet->setColumns(QStringLiteral("Name:*"));
    for (const char* name : {"A", "B", "C", "D"}) {
        sheet->AddItem(QString::fromLatin1(name));
        sheet->AddItem(QStringLiteral("..."), QString(), 1);
    }
    QList<QString> reported;
    QObject::connect(sheet.get(), &vuskSheet::expand, [&](qint32 row) {
        const QString name = sheet->ListItems(row)->Text();
        reported << name;
        sheet->setRedraw(false);
        sheet->RemoveItem(row + 1);
        if (name == QLatin1String("A"))
            sheet->RemoveItems(row + 1, 2); // B and its placeholder go
        for (int i = 1; i <= 3; ++i)
            sheet->AddItem(name + QString::number(i), QString(), 1, false, row + i);
        sheet->setRedraw(true);
    });
    int layouts = 0;
    QObject::connect(sheet.get(), &vuskSheet::Refreshed, [&layouts] { ++layouts; });
    QTest::mouseClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(20));
    EXPECT_EQ(reported, (QList<QString>{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
    EXPECT_EQ(layouts, 1);
    QStringList texts;
    for (qint32 i = 1; i <= sheet->Count(); ++i)
        texts << sheet->ListItems(i)->Text();
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("A"),
                           QStringLiteral("A1"),
                           QStringLiteral("A2"),
                           QStringLiteral("A3"),
                           QStringLiteral("C"),
                           QStringLiteral("C1"),
                           QStringLiteral("C2"),
                           QStringLiteral("C3"),
                           QStringLiteral("D"),
                           QStringLiteral("D1"),
                           QStringLiteral("D2"),
                           QStringLiteral("D3")}));
    for (qint32 i = 1; i <= sheet->Count(); ++i) {
        EXPECT_EQ(sheet->ListItems(i)->Index, i);
        EXPECT_TRUE(sheet->ListItems(i)->Visible) << i;
    }
    EXPECT_EQ(sheet->ListItems(5)->FirstChild(), sheet->ListItems(6));
    // Each shown row has its band from that one layout.
    EXPECT_EQ(sheet->RowAtY(sheet->ListItems(7)->y1() + 1), 7);
}

TEST_F(SheetHeaderTest, PressesOnTheHeader)
{
    sheet->setLeftMargin(300);
    sheet->setColumns(QStringLiteral("Name:1500,Größe:1200,Datum:*"));
    sheet->AddItem(QStringLiteral("a"), QString(), 0, false);
    sheet->AddItem(QStringLiteral("b"), QString(), 1, false);
    sheet->AddItem(QStringLiteral("c"), QString(), 0, true);
    sheet->AddItem(QStringLiteral("d"), QString(), 1, false);
    QList<qint16> clicked;
    QList<qint32> expanded;
    QObject::connect(sheet.get(), &vuskSheet::ColumnClick, [&](qint16 col) { clicked << col; });
    QObject::connect(sheet.get(), &vuskSheet::expand, [&](qint32 row) { expanded << row; });
    chooseOnPopup(QString());

    hover(2500);
    QTest::mouseClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(2500));
    hover(3500);
    QTest::mouseClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(3500));
    EXPECT_EQ(clicked, (QList<qint16>{2, 3}));

    // Left of the margin: no caption; one row is expanded, so every row collapses, and the next press
    // expands them all. Only rows with children report.
    hover(100);
    QTest::mouseClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(100));
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_EQ(expanded, (QList<qint32>{3}));
    EXPECT_FALSE(sheet->ListItems(3)->Expanded);
    EXPECT_FALSE(sheet->ListItems(4)->Visible);
    QTest::mouseClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, at(100));
    EXPECT_EQ(expanded, (QList<qint32>{3, 1, 3}));
    for (qint32 i = 1; i <= 4; ++i)
        EXPECT_TRUE(sheet->ListItems(i)->Expanded) << i;

    // The strip at the right edge opens the popup and is never a caption.
    offered.clear();
    QTest::mouseClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, QPoint(sheet->width() - 3, 5));
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_EQ(offered.size(), 3);
    sheet->setFlags(QStringLiteral("nopulldown"));
    offered.clear();
    QTest::mouseClick(sheet->P_Header(), Qt::LeftButton, Qt::NoModifier, QPoint(sheet->width() - 3, 5));
    EXPECT_TRUE(offered.isEmpty());
    // The right button always shows it.
    QTest::mouseClick(sheet->P_Header(), Qt::RightButton, Qt::NoModifier, at(2500));
    EXPECT_EQ(offered.size(), 3);
}

TEST_F(SheetHeaderTest, PopupMenuOfColumnsAndHostEntries)
{
    sheet->setColumns(QStringLiteral("Name:1500,Größe:1200,Datum:*"));
    QStringList menus;
    QObject::connect(sheet.get(), &vuskSheet::Menu, [&](const QString& cmd) { menus << cmd; });
    int changed = 0;
    QObject::connect(sheet.get(), &vuskSheet::SetColumnWidth, [&] { ++changed; });

    chooseOnPopup(QStringLiteral("Größe"));
    QTest::mouseClick(sheet->P_Header(), Qt::RightButton, Qt::NoModifier, at(2000));
    EXPECT_EQ(offered, (QStringList{"[x]Name", "[x]Größe", "[x]Datum"}));
    EXPECT_FALSE(sheet->GetColumnData(2)->Enabled);
    EXPECT_EQ(sheet->Columns(), QStringLiteral("Name:1500,!Größe:1200,Datum:*"));
    EXPECT_EQ(changed, 1);
    QTest::mouseClick(sheet->P_Header(), Qt::RightButton, Qt::NoModifier, at(2000));
    EXPECT_EQ(offered, (QStringList{"[x]Name", "Größe", "[x]Datum"}));
    EXPECT_TRUE(sheet->GetColumnData(2)->Enabled);

    sheet->AddMenu(QStringLiteral("checked:Schlüsselwörter"), QStringLiteral("Keywd"));
    sheet->AddMenu(QStringLiteral("Neu laden"), QStringLiteral("Reload"));
    chooseOnPopup(QStringLiteral("Schlüsselwörter"));
    QTest::mouseClick(sheet->P_Header(), Qt::RightButton, Qt::NoModifier, at(2000));
    EXPECT_EQ(offered, (QStringList{"[x]Name", "[x]Größe", "[x]Datum", "-", "[x]Schlüsselwörter", "Neu laden"}));
    EXPECT_EQ(menus, QStringList{QStringLiteral("Keywd")});

    sheet->RemoveMenu(QStringLiteral("Keywd"));
    sheet->RemoveMenu(QStringLiteral("keywd"));
    QTest::mouseClick(sheet->P_Header(), Qt::RightButton, Qt::NoModifier, at(2000));
    EXPECT_EQ(offered, (QStringList{"[x]Name", "[x]Größe", "[x]Datum", "-", "Neu laden"}));
    sheet->RemoveMenu(QStringLiteral("Reload"));
    QTest::mouseClick(sheet->P_Header(), Qt::RightButton, Qt::NoModifier, at(2000));
    EXPECT_EQ(offered, (QStringList{"[x]Name", "[x]Größe", "[x]Datum"}));

    // Every column hidden: the header keeps its face, edges and pull-down button, and no caption.
    for (const char* name : {"Name", "Größe", "Datum"}) {
        chooseOnPopup(QString::fromUtf8(name));
        QTest::mouseClick(sheet->P_Header(), Qt::RightButton, Qt::NoModifier, at(2000));
    }
    tracePrints();
    sheet->Refresh();
    EXPECT_EQ(headerText(), Down);
    EXPECT_EQ(headerPixel(2000, sheet->HeaderHeight() / 2), OleColor(OleColors::ButtonFace));
    EXPECT_EQ(headerPixel(2000, 0), QColor(255, 255, 255));
}

TEST_F(SheetHeaderTest, ScreenshotOfAFullSheet)
{
    sheet->resize(640, 300);
    sheet->setColumns(
        QStringLiteral("Name:2400,Ok:500b,Bewertung:1000e,Wert:1100q,Anteil:1400%,Geändert:1600r,Aktion:*"));
    sheet->setFlags(QStringLiteral("zebra richtext singleselect"));
    sheet->SortSetMarker(6, 1);
    sheet->setLeftMargin(250);
    sheet->setRedraw(false);
    sheet->AddItem(
        QStringLiteral("^Dokumente\t\t\t\t\t12.03.2005\t"), QStringLiteral("path"), 0, true, -1, QString(), 2);
    const char* rows[] = {
        "Brief.doc\t2\t60\t90\t25\t01.02.2005\t<BUTTON OPEN>Öffnen</BUTTON>",
        "Tabelle.xls\t\t80/40\t250\t70\t03.02.2005\t",
        "Notizen.txt\t12\t20\t12\t100\t04.02.2005\t",
        "Ein Bericht mit einem sehr langen Namen.pdf\t2\t100\t300\t5\t05.02.2005\t",
    };
    const char* icons[] = {"editfile", "excel", "text", "file"};
    for (int i = 0; i < 4; ++i)
        sheet->AddItem(QString::fromUtf8(rows[i]), QString::fromLatin1(icons[i]), 1, false, -1, QString(), 1);
    sheet->AddItem(QStringLiteral("Bilder"), QStringLiteral("path"), 0, false);
    sheet->AddItem(QStringLiteral("urlaub.jpg"), QStringLiteral("file"), 1);
    sheet->setRedraw(true);
    sheet->setSelectedIndex(3);
    EXPECT_FALSE(SaveScreenshot(sheet.get(), QStringLiteral("sheet-cells")).isEmpty());
}

} // namespace
