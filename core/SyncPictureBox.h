#pragma once

#include <QString>

// A surface that prints text at a current position, in twips, as the hint box of the start page does.
// The window supplies the drawing; the core only lays out words on it. Print stays on the line: the
// current x moves on by the printed text's width.
class SyncPictureBox
{
public:
    virtual ~SyncPictureBox() = default;

    int CurrentX = 0;
    int CurrentY = 0;

    // Usable width of the surface.
    virtual int ScaleWidth() const = 0;
    // Width the text takes in the current font.
    virtual int TextWidth(const QString& text) const = 0;
    virtual void SetBold(bool bold) = 0;

    // Clears the surface; the current position goes back to the top left.
    void Cls()
    {
        Clear();
        CurrentX = 0;
        CurrentY = 0;
    }

    void Print(const QString& text)
    {
        DrawText(CurrentX, CurrentY, text);
        CurrentX += TextWidth(text);
    }

protected:
    virtual void Clear() = 0;
    // Draws the text with its top left at (x, y).
    virtual void DrawText(int x, int y, const QString& text) = 0;
};
