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

    std::unique_ptr<vuskSheet> sheet;
};
