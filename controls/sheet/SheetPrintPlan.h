#pragma once

#include <QColor>
#include <QString>

#include <functional>

// One drawing step of a printed sheet, in twips of its page.
struct SheetPrintStep
{
    enum class Kind {
        Text,    // text with its top left at (x, y), in bold/underline as given
        Outline, // rectangle outline from (x, y) to (x2, y2)
        Fill,    // filled rectangle from (x, y) to (x2, y2)
        Line,    // line from (x, y) to (x2, y2)
        NewPage, // the following steps go on a new page
    };
    Kind kind = Kind::Text;
    int page = 1;
    double x = 0;
    double y = 0;
    double x2 = 0;
    double y2 = 0;
    QString text;
    bool bold = false;
    bool underline = false;
    QColor colour;
};

// What the plan needs to know of the printer, in twips.
struct SheetPrintMetrics
{
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
    double paperHeight = 0;
    // Height of a text line of the printing font.
    double textHeight = 0;
    std::function<double(const QString& text, bool bold, bool underline)> textWidth;
};
