// Printing the list as plain text. The page plan (what goes where on which page) is computed apart from the
// drawing, from the printer's measures, so it can be checked without paper.

#include "base/Prompter.h"
#include "base/StdModulText.h"
#include "controls/sheet/vuskSheet.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <memory>

namespace {

// The plan of one printout: the printer's font state and the steps so far.
class PrintPlanner
{
public:
    // Holds only a reference, so the metrics must outlive the planner.
    explicit PrintPlanner(const SheetPrintMetrics& metrics)
        : m(metrics)
    {}

    // Measures with the current bold and underline flags, the same ones text() stores in its step.
    // They must therefore be set before a text is measured and stay unchanged until it is added.
    double width(const QString& text) const { return m.textWidth(text, bold, underline); }
    void add(SheetPrintStep step)
    {
        step.page = page;
        steps.append(std::move(step));
    }
    // Serves outlines, fills and lines alike; (x, y) and (x2, y2) are opposite corners or the two
    // ends.
    void box(SheetPrintStep::Kind kind, double x, double y, double x2, double y2, const QColor& colour)
    {
        SheetPrintStep step;
        step.kind = kind;
        step.x = x;
        step.y = y;
        step.x2 = x2;
        step.y2 = y2;
        step.colour = colour;
        add(std::move(step));
    }
    void text(double x, double y, const QString& text)
    {
        SheetPrintStep step;
        step.kind = SheetPrintStep::Kind::Text;
        step.x = x;
        step.y = y;
        step.text = text;
        step.bold = bold;
        step.underline = underline;
        step.colour = Qt::black;
        add(std::move(step));
    }
    // The step itself still carries the number of the page it ends; later steps get the next one.
    void newPage()
    {
        SheetPrintStep step;
        step.kind = SheetPrintStep::Kind::NewPage;
        add(std::move(step));
        ++page;
    }

    const SheetPrintMetrics& m;
    QList<SheetPrintStep> steps;
    int page = 1;
    bool bold = false;
    bool underline = false;
};

} // namespace

// Works in twips with y as the top of a text line, and only reads the list. PrintOut carries out
// the steps in the order given here, so a fill has to come before the text that stands on it.
QList<SheetPrintStep> vuskSheet::PrintPlan(const SheetPrintMetrics& metrics) const
{
    PrintPlanner plan(metrics);
    const double pxX = metrics.twipsPerPixelX;
    const double pxY = metrics.twipsPerPixelY;
    const double th = metrics.textHeight;
    // Uses the usable width of the sheet on screen, not the paper's, so columns keep their screen
    // proportions.
    auto widthAt = [this](const SheetColumn& column, double x) {
        return column.WidthReal(static_cast<qint32>(m_usableWidth - x));
    };

    // Cells are shortened to their column, except a row's last left-aligned cell (rest empty); captions
    // pass "." as rest and are always shortened.
    auto printCell =
        [&](double x, double indent, double y, QString text, const SheetColumn& column, const QString& rest) {
            if (m_richText) {
                // The marks are read in this order: "^_Sum" prints bold and underlined, but
                // "_^Sum" is only underlined and keeps its "^".
                plan.bold = text.startsWith(QLatin1Char('^'));
                if (plan.bold)
                    text.remove(0, 1);
                plan.underline = text.startsWith(QLatin1Char('_'));
                if (plan.underline)
                    text.remove(0, 1);
            }
            const double w = widthAt(column, x);
            // Leaves 50 free on either side. With a width of 1000 and an indent of 300 the limit
            // is 600, so a left-aligned text starts at x + 350 and ends at x + 950 at most.
            const double limit = w - 100 - indent;
            const bool rightAligned = column.Alignment == -1;
            QString ell;
            // The dots join with the first character cut, so from then on the measured width
            // includes them.
            while (plan.width(text + ell) > limit && !text.isEmpty() && (rightAligned || !rest.isEmpty())) {
                ell = QStringLiteral("...");
                text.chop(1);
            }
            // Reached with no text left: in a very narrow column the dots themselves are
            // shortened.
            while (text.isEmpty() && !ell.isEmpty() && plan.width(ell) > limit)
                ell.chop(1);
            const double left = rightAligned ? x + indent + w - plan.width(text + ell) - 50 : x + indent + 50;
            plan.text(left, y, text + ell);
        };

    // A first pass over the columns just to find the right edge of the grey bands.
    double x = m_leftMargin;
    for (const auto& column : m_columns)
        x += widthAt(*column, x);
    const double bandRight = x + 2 * pxX;

    double y = th + 3 * pxY;
    plan.bold = false;
    x = m_leftMargin;
    for (const auto& column : m_columns) {
        if (column->Enabled)
            printCell(x, 0, 2 * pxY, column->caption, *column, QStringLiteral("."));
        x += widthAt(*column, x);
    }

    y += 50;
    // The depth at which rows are currently printed; it relies on children following their parent
    // in m_rows. An expanded row at depth 0 raises it to 1, so its children print, and the next
    // row at depth 0 lowers it again. After a collapsed row it stays 0 and the children are
    // skipped.
    qint16 level = 0;
    const int columns = static_cast<int>(m_columns.size());
    for (const SheetRow& row : m_rows) {
        const qint16 depth = row->level();
        if (depth < level)
            level = depth;
        // Inside a collapsed node.
        if (depth != level)
            continue;
        // Tested before the row is placed, so the last tenth of the page has room for a row begun
        // just above the limit. At a height of 15840, a row due at 14256 or lower moves to the
        // next page, where rows start at the top without captions.
        if (0.9 * metrics.paperHeight <= y) {
            plan.newPage();
            y = th + 3 * pxY;
        }
        plan.bold = false;
        if (HasChildren(*row)) {
            plan.box(SheetPrintStep::Kind::Outline, 50, y + 20, 170, y + 140, QColor(128, 128, 128));
            plan.box(SheetPrintStep::Kind::Line, 70, y + 80, 150, y + 80, Qt::black);
            if (!row->Expanded)
                plan.box(SheetPrintStep::Kind::Line, 110, y + 50, 110, y + 125, Qt::black);
        }
        x = m_leftMargin;
        double indent = depth * 300.0;
        if (depth % 2 == 1 && !row->Text().isEmpty())
            plan.box(SheetPrintStep::Kind::Fill, m_leftMargin, y - 10, bandRight, y - 10 + th, QColor(240, 240, 240));
        QString rest = row->Text();
        // As in PaintRow, the cells end with the text. rest is passed on after the cell was taken,
        // which is how printCell knows the last one.
        for (int col = 1; !rest.isEmpty() && col <= columns; ++col) {
            const QString cell = StdModul::GetToken(rest, QStringLiteral("\t"));
            const SheetColumn& column = *m_columns[col - 1];
            if (column.Enabled)
                printCell(x, indent, y, cell, column, rest);
            x += widthAt(column, x);
            indent = 0;
        }
        // Each row takes one text line on paper, whatever its height on screen.
        y += th;
        if (row->Expanded)
            ++level;
    }
    return plan.steps;
}

// Without a printer the default one is used at high resolution and released on return; a printer
// passed in stays the caller's. Returns true only if the whole job went through.
bool vuskSheet::PrintOut(QPrinter* printer)
{
    // Declared before the painter so that it is destroyed after it; a paint device must outlive
    // its painter.
    std::unique_ptr<QPrinter> defaultPrinter;
    if (!printer) {
        defaultPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = defaultPrinter.get();
    }
    QPainter painter;
    // A job that cannot go on is cancelled, not ended as if complete, and the user hears why.
    auto fail = [&] {
        // If begin failed there is no job to abort, and only the message is shown.
        if (painter.isActive()) {
            printer->abort();
            painter.end();
        }
        const QString name = printer->outputFileName().isEmpty() ? printer->printerName() : printer->outputFileName();
        Prompter::MsgBox(QStringLiteral("Die Liste konnte nicht gedruckt werden: der Drucker \u201E%1\u201C ist "
                                        "nicht bereit.")
                             .arg(name),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation);
        return false;
    };
    if (!painter.begin(printer))
        return fail();

    // "Arial" 8 pt; Liberation Sans has its measures.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    // A twip is 1/1440 inch, so at 600 dpi a device dot is 2.4 twips. The plan is made in twips,
    // and the loop below divides by these factors to get back to dots.
    const double tppX = 1440.0 / printer->logicalDpiX();
    const double tppY = 1440.0 / printer->logicalDpiY();
    auto fontFor = [&font](bool bold, bool underline) {
        QFont f = font;
        f.setBold(bold);
        f.setUnderline(underline);
        return f;
    };
    SheetPrintMetrics metrics;
    metrics.twipsPerPixelX = tppX;
    metrics.twipsPerPixelY = tppY;
    metrics.paperHeight = printer->height() * tppY;
    metrics.textHeight = QFontMetricsF(font, printer).height() * tppY;
    metrics.textWidth = [&](const QString& text, bool bold, bool underline) {
        return QFontMetricsF(fontFor(bold, underline), printer).horizontalAdvance(text) * tppX;
    };

    for (const SheetPrintStep& step : PrintPlan(metrics)) {
        const QPointF from(step.x / tppX, step.y / tppY);
        const QPointF to(step.x2 / tppX, step.y2 / tppY);
        switch (step.kind) {
        case SheetPrintStep::Kind::NewPage:
            // Pages already sent do not count as success: fail aborts the whole job.
            if (!printer->newPage())
                return fail();
            break;
        case SheetPrintStep::Kind::Text: {
            const QFont f = fontFor(step.bold, step.underline);
            painter.setFont(f);
            painter.setPen(step.colour);
            // A line break in a cell takes no room of its own.
            QString text = step.text;
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            // drawText expects the base line while the plan gives the top of the line, hence the
            // ascent, which is in device dots like from.
            painter.drawText(from + QPointF(0, QFontMetricsF(f, printer).ascent()), text);
            break;
        }
        case SheetPrintStep::Kind::Outline:
            painter.setPen(step.colour);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(from, to));
            break;
        case SheetPrintStep::Kind::Fill:
            painter.fillRect(QRectF(from, to), step.colour);
            break;
        case SheetPrintStep::Kind::Line:
            painter.setPen(step.colour);
            painter.drawLine(from, to);
            break;
        }
    }
    // Finishing the job can fail too, so success is reported only after end() has returned true.
    if (!painter.end())
        return fail();
    return true;
}
