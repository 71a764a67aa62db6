#include "SheetFixture.h"

#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QFile>
#include <QPrinter>
#include <QRegularExpression>

namespace {

// A printer whose font is 100 twips a character and 200 high, on paper 2000 twips high.
SheetPrintMetrics evenMetrics()
{
    SheetPrintMetrics m;
    m.paperHeight = 2000;
    m.textHeight = 200;
    m.textWidth = [](const QString& text, bool, bool) { return 100.0 * text.size(); };
    return m;
}

QStringList textsOf(const QList<SheetPrintStep>& plan)
{
    QStringList out;
    for (const SheetPrintStep& step : plan) {
        if (step.kind == SheetPrintStep::Kind::Text)
            out << QStringLiteral("%1:%2:%3").arg(step.page).arg(step.y).arg(step.text);
    }
    return out;
}

int countOf(const QList<SheetPrintStep>& plan, SheetPrintStep::Kind kind)
{
    return static_cast<int>(
        std::count_if(plan.begin(), plan.end(), [kind](const SheetPrintStep& s) { return s.kind == kind; }));
}

TEST_F(SheetTest, PrintPlanOfTheShownRows)
{
    sheet->setColumns(QStringLiteral("Name:1500,Bewertung:1000e,Rest:*"));
    sheet->AddItem(QStringLiteral("Ordner\t60/50\tA"), QString(), 0, false);
    sheet->AddItem(QStringLiteral("versteckt"), QString(), 1, true);
    sheet->AddItem(QStringLiteral("tief"), QString(), 2, true);
    sheet->AddItem(QStringLiteral("Offen"), QString(), 0, true);
    sheet->AddItem(QStringLiteral("Kind"), QString(), 1, false);
    sheet->AddItem(QStringLiteral("Datei mit langem Namen\t20/50\tletzte Spalte mit sehr langem Text"));
    for (int i = 1; i <= 6; ++i)
        sheet->AddItem(QStringLiteral("z%1").arg(i));

    const QList<SheetPrintStep> plan = sheet->PrintPlan(evenMetrics());
    // Captions on page 1 only; collapsed children left out, the later shallower rows printed; rating cells
    // as their text; a name shortened to its column, the row's last cell not; a new page at 0.9 x 2000.
    EXPECT_EQ(textsOf(plan).join(QLatin1Char('|')),
              QStringLiteral("1:30:Name|1:30:Bewertung|1:30:Rest|1:295:Ordner|1:295:60/50|1:295:A|1:495:Offen|"
                             "1:695:Kind|1:895:Datei mit l...|1:895:20/50|1:895:letzte Spalte mit sehr langem Text|"
                             "1:1095:z1|1:1295:z2|1:1495:z3|1:1695:z4|2:245:z5|2:445:z6"));
    EXPECT_EQ(countOf(plan, SheetPrintStep::Kind::NewPage), 1);
    // Expand boxes of the two parents (a plus only on the collapsed one) and the band under the odd row.
    EXPECT_EQ(countOf(plan, SheetPrintStep::Kind::Outline), 2);
    EXPECT_EQ(countOf(plan, SheetPrintStep::Kind::Line), 3);
    ASSERT_EQ(countOf(plan, SheetPrintStep::Kind::Fill), 1);
    const auto fill = *std::find_if(
        plan.begin(), plan.end(), [](const SheetPrintStep& s) { return s.kind == SheetPrintStep::Kind::Fill; });
    EXPECT_EQ(fill.y, 685);
    EXPECT_EQ(fill.colour, QColor(240, 240, 240));
    // The child's text starts one depth in.
    for (const SheetPrintStep& step : plan) {
        if (step.text == QLatin1String("Kind")) {
            EXPECT_EQ(step.x, 50 + 300 + 50);
        }
    }
}

TEST_F(SheetTest, PrintPlanOfCellKinds)
{
    sheet->setFlags(QStringLiteral("richtext"));
    sheet->setColumns(QStringLiteral("A:1200,!Versteckt:1000,Wert:1000r,B:1200"));
    sheet->AddItem(QStringLiteral("^Fett\tweg\t12\t_unter\tjenseits"));
    sheet->AddItem(QStringLiteral("<B>roh</B>\tweg\t1234567890"));
    QStringList texts;
    for (const SheetPrintStep& step : sheet->PrintPlan(evenMetrics())) {
        if (step.kind == SheetPrintStep::Kind::Text && step.page == 1 && step.y > 30)
            texts << QStringLiteral("%1@%2%3%4")
                         .arg(step.text)
                         .arg(step.x)
                         .arg(step.bold ? QLatin1String("b") : QLatin1String())
                         .arg(step.underline ? QLatin1String("u") : QLatin1String());
    }
    // Hidden columns and cells past the last column are not printed; a right-aligned cell ends 50 twips
    // before its column's end and is shortened even as the last cell.
    const qint32 wertEnd = 50 + 1200 + 1000;
    EXPECT_EQ(texts.join(QLatin1Char('|')),
              QStringLiteral("Fett@100b|12@%1|unter@%2u|<B>roh</B>@100|123456...@%3")
                  .arg(wertEnd - 50 - 200)
                  .arg(wertEnd + 50)
                  .arg(wertEnd - 50 - 900));
}

TEST_F(SheetTest, PrintOutWritesAPdfAndReportsAFailingPrinter)
{
    sheet->setColumns(QStringLiteral("Name:2000,Größe:1000r,Datum:*"));
    sheet->setRedraw(false);
    for (int i = 1; i <= 200; ++i)
        sheet->AddItem(QStringLiteral("Datei %1.txt\t%2\t01.02.2005").arg(i).arg(i * 1000));
    sheet->setRedraw(true);
    TempDir dir;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dir.path() + QStringLiteral("/liste.pdf"));
    ASSERT_TRUE(sheet->PrintOut(&pdf));
    QFile file(pdf.outputFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    const auto pages = QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]")));
    EXPECT_GE(pages, 2);

    ScriptedPrompter prompter;
    prompter.answer(Prompter::Answer::Ok);
    QPrinter broken(QPrinter::HighResolution);
    broken.setOutputFormat(QPrinter::PdfFormat);
    broken.setOutputFileName(dir.path() + QStringLiteral("/fehlt/liste.pdf"));
    EXPECT_FALSE(sheet->PrintOut(&broken));
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_TRUE(prompter.messages.first().text.contains(QStringLiteral("nicht gedruckt")));
}

} // namespace
