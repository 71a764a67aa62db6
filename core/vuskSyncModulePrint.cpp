/*
 * Lays out text word by word, moving CurrentX and CurrentY itself where a line wraps or a
 * paragraph ends. PrintTitledText turns real line breaks into the two-character mark that
 * PrintWrapped splits at.
 */
#include "core/vuskSyncModulePrint.h"

#include "base/StdModulText.h"
#include "core/SyncPictureBox.h"

namespace vuskSyncModule {

namespace {

constexpr int LineHeight = 220;
constexpr int RightMargin = 100;
const QString BreakMark = QStringLiteral("\\n");

} // namespace

void PrintWrapped(SyncPictureBox& box, const QString& text, qint16 x, qint16 y)
{
    box.CurrentY = y;
    QString rest = text;
    while (!rest.isEmpty()) {
        QString paragraph = StdModul::GetToken(rest, BreakMark);
        // Takes 55 off in advance, so the 220 added below leaves 165 for an empty paragraph.
        if (paragraph.isEmpty())
            box.CurrentY -= LineHeight / 4;
        box.CurrentX = x;
        while (!paragraph.isEmpty()) {
            const QString word = StdModul::GetTrimmedToken(paragraph, QStringLiteral(" "));
            // A word wider than a line moves down and runs past the margin unsplit.
            if (box.ScaleWidth() - RightMargin < box.CurrentX + box.TextWidth(word)) {
                box.CurrentX = x;
                box.CurrentY += LineHeight;
            }
            box.Print(word + QLatin1Char(' '));
        }
        box.CurrentY += LineHeight;
    }
}

void PrintTitledText(SyncPictureBox& box,
                     const QString& title,
                     const QString& text,
                     qint16 titleX,
                     qint16 titleY,
                     qint16 textX,
                     qint16 textY)
{
    box.Cls();
    box.SetBold(true);
    PrintWrapped(box, title, titleX, titleY);
    box.SetBold(false);
    QString body = text;
    // Removed first, so a CR LF pair yields just the one mark.
    body.remove(QLatin1Char('\r'));
    body.replace(QLatin1Char('\n'), BreakMark);
    PrintWrapped(box, body, textX, textY);
}

} // namespace vuskSyncModule
