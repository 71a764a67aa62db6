#pragma once

#include "controls/sheet/SheetSurface.h"
#include "controls/sheet/vuskSheet.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// A sheet on screen (offscreen) with the pinned test font, and small helpers the sheet tests share.
class SheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(8.25);
        QApplication::setFont(font);
        sheet = std::make_unique<vuskSheet>();
        sheet->resize(400, 300);
        // A popup nobody expected fails the test instead of waiting for a choice.
        sheet->setPopupShower([](QMenu&, const QPoint&) { ADD_FAILURE() << "unexpected popup menu"; });
        sheet->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override { sheet.reset(); }

    // Rows of the given depths, texts "r1", "r2", ...; all expanded.
    void addTree(std::initializer_list<qint16> indents, bool expanded = true)
    {
        int n = sheet->Count();
        for (qint16 indent : indents)
            sheet->AddItem(QStringLiteral("r%1").arg(++n), QString(), indent, expanded);
    }

    qint32 pos(const SheetRow& row) const { return row ? row->Index : 0; }

    // Twips of the rounded standard row height, as the sheet computes it.
    qint32 rowHeight(int lines = 1) const
    {
        return static_cast<qint32>(std::nearbyint(double(sheet->RowFactor()) * sheet->LineHeight() * lines));
    }

    // The row area's colour at a point given in twips.
    QColor pixel(qint32 x, qint32 y) const
    {
        return sheet->Picture1()->image().pixelColor(SheetSurface::px(x), SheetSurface::px(y));
    }
    QColor headerPixel(qint32 x, qint32 y) const
    {
        return sheet->P_Header()->image().pixelColor(SheetSurface::px(x), SheetSurface::px(y));
    }

    // Records what the sheet prints from now on.
    void tracePrints()
    {
        prints.clear();
        sheet->setPrintTrace([this](const SheetPrint& p) { prints.append(p); });
    }
    // The texts printed in the row area (or the header) between y1 and y2, joined in printing order.
    QString printedIn(qint32 y1, qint32 y2, bool header = false) const
    {
        QString out;
        for (const SheetPrint& p : prints) {
            if (p.header == header && p.y >= y1 && p.y < y2)
                out += p.text;
        }
        return out;
    }
    QString printedInRow(qint32 pos) const
    {
        const SheetRow row = sheet->ListItems(pos);
        return printedIn(row->y1(), row->y2());
    }

    std::unique_ptr<vuskSheet> sheet;
    QList<SheetPrint> prints;
};
