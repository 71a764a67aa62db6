#pragma once

#include <QString>

class SyncPictureBox;

// vuskSyncModule: hint texts laid out on a picture box, in twips.
namespace vuskSyncModule {

// Clears the box, prints the title in bold at (titleX, titleY) and the text at (textX, textY). Line
// breaks of the text count like the two-character mark "\n" of the language texts.
void PrintTitledText(SyncPictureBox& box,
                     const QString& title,
                     const QString& text,
                     qint16 titleX,
                     qint16 titleY,
                     qint16 textX,
                     qint16 textY);

// Prints the text word-wrapped from (x, y) on: paragraphs end at the mark "\n", lines are 220 high and
// wrap 100 before the box's right edge; an empty paragraph adds three quarters of a line.
void PrintWrapped(SyncPictureBox& box, const QString& text, qint16 x, qint16 y);

} // namespace vuskSyncModule
