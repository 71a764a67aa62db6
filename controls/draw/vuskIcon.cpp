/*
 * Keeps numbered 16x16 pictures side by side in two strips and paints them by number. IconNr turns
 * a name into the number Paint takes, and IconString goes back from number to name. The place of a
 * cell is computed from its number alone, so AddIcon has to extend the name text, the count and
 * the second strip together. Paint composes turned and greyed pictures in two work surfaces that
 * belong to the object, so calls on one object must not overlap.
 */
#include "controls/draw/vuskIcon.h"

#include "base/StdModulText.h"
#include "controls/draw/DrawSurface.h"
#include "controls/draw/IconArt.h"
#include "controls/draw/StdImage.h"

#include <QPainter>
#include <cmath>

namespace {

constexpr int Strip1Count = 68;
constexpr int WorkSide = 20;

QImage whiteSurface()
{
    // The work surfaces start white, so the row and column a turned picture leaves out draw as nothing.
    QImage image(WorkSide, WorkSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Built-in name lookup shared by IconNr and GetIcon: a leading number, "location", a name of the list.
int builtInNumber(const QString& ico)
{
    // A leading number that rounds to 0, such as 0.4, falls through to the name list. The range is
    // tested before the cast to int.
    const double number = std::nearbyint(StdModul::LeadingNumber(ico));
    if (number != 0)
        return number >= -32768 && number <= 32767 ? int(number) : 0;
    const QString name = ico == QLatin1String("location") ? QStringLiteral("db") : ico;
    const QStringList& names = IconArt::Names();
    const qsizetype index = names.indexOf(name);
    return index >= 0 ? int(index) + 1 : 0;
}

} // namespace

vuskIcon::vuskIcon()
    : m_strip1(IconArt::Strip1())
    , m_strip2(IconArt::Strip2())
    , Picture1(whiteSurface())
    , Picture2(whiteSurface())
{}

// Number 68 is the last cell of the first strip, at 67 * 16 = 1072; 69 starts the second strip at
// 0, and the first added picture, 90, lies at 336. On false, strip and left are left untouched.
bool vuskIcon::cellOf(int ico, const QImage*& strip, int& left) const
{
    if (ico >= 1 && ico <= Strip1Count) {
        strip = &m_strip1;
        left = (ico - 1) * CellSize;
        return true;
    }
    if (ico > Strip1Count && ico <= BuiltInCount + m_addedCount) {
        strip = &m_strip2;
        left = (ico - Strip1Count - 1) * CellSize;
        return true;
    }
    return false;
}

void vuskIcon::Paint(QImage& dst, int x, int y, int ico, int state)
{
    DrawSurface surface(dst);
    Paint(surface, x, y, ico, state);
}

void vuskIcon::Paint(DrawSurface& dst, int x, int y, int ico, int state)
{
    const int mode = state & 3;
    const QImage* strip = nullptr;
    int left = 0;
    if (mode == 3 || !cellOf(ico, strip, left))
        return;

    const QImage* source = strip;
    QRect cell(left, 0, CellSize, CellSize);
    if (state & 4) {
        {
            // The inner block ends the painter before DrawRotated reads Picture1. Source mode
            // overwrites the picture left by an earlier call.
            QPainter painter(&Picture1);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QPoint(0, 0), *strip, cell);
        }
        // With these arguments pixel (x, y) of Picture2 comes from (14 - y, x) of Picture1, for x
        // and y from 0 to 14. Row and column 15 are not drawn and keep their white.
        StdImage::DrawRotated(Picture2, 90, 8, 7, CellSize, CellSize, Picture1, 15, 1, 1);
        source = &Picture2;
        cell = QRect(0, 0, CellSize, CellSize);
    }

    switch (mode) {
    case 0:
        dst.Blit(*source, cell, x, y, DrawSurface::RasterOp::Copy);
        break;
    case 1:
        // White has all bits set, so AND keeps the destination there, while black gives black.
        dst.Blit(*source, cell, x, y, DrawSurface::RasterOp::And);
        break;
    case 2: {
        {
            // Picture1 is free for reuse here: a turned source is already in Picture2, an unturned
            // one is read from its strip. OR over 128 turns black into 128 and keeps white at 255,
            // ready for the AND below.
            DrawSurface grey(Picture1);
            grey.FillBox(0, 0, WorkSide - 1, WorkSide - 1, QColor(128, 128, 128));
            grey.Blit(*source, cell, 0, 0, DrawSurface::RasterOp::Or);
        }
        dst.Blit(Picture1, QRect(0, 0, CellSize, CellSize), x, y, DrawSurface::RasterOp::And);
        break;
    }
    }
}

QStringList vuskIcon::addedNames() const
{
    QStringList names = m_added.split(QLatin1Char(','));
    // Splitting an empty text still yields one empty entry, so there is an entry to remove even
    // before the first AddIcon.
    names.removeLast(); // the text ends with ","
    return names;
}

QString vuskIcon::IconString(int ico) const
{
    if (ico > BuiltInCount)
        return addedNames().value(ico - BuiltInCount - 1);
    if (ico >= 1)
        return IconArt::Names().at(ico - 1);
    return QString();
}

int vuskIcon::IconNr(const QString& ico) const
{
    if (ico == QLatin1String("#"))
        return -1;
    if (ico == QLatin1String("##"))
        return -2;
    if (ico == QLatin1String("~"))
        return -3;
    // cellOf finds no cell for 199 until 110 pictures have been added.
    if (ico == QLatin1String("-"))
        return 199;
    // The first match wins, so a name added twice keeps giving the number of its first picture.
    const qsizetype added = addedNames().indexOf(ico);
    if (added >= 0)
        return BuiltInCount + int(added) + 1;
    return builtInNumber(ico);
}

void vuskIcon::AddIcon(const QString& icona, const QImage& picbox)
{
    if (BuiltInCount + m_addedCount >= 32767)
        return;
    // The name must not contain a comma, since addedNames would split it in two and shift the
    // numbers after it.
    m_added += icona + QLatin1Char(',');
    ++m_addedCount;

    QImage wider(m_strip2.width() + CellSize, m_strip2.height(), QImage::Format_RGB32);
    wider.fill(Qt::white);
    QPainter painter(&wider);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_strip2);
    // The count is already raised, so this is the offset cellOf computes for the new number.
    const int left = (BuiltInCount + m_addedCount - Strip1Count - 1) * CellSize;
    painter.drawImage(QPoint(left, 0), picbox.convertToFormat(QImage::Format_RGB32), QRect(0, 0, CellSize, CellSize));
    painter.end();
    m_strip2 = wider;
}

QImage vuskIcon::GetIcon(const QString& ico)
{
    QImage picture(CellSize, CellSize, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const int number = builtInNumber(ico);
    const QImage* strip = nullptr;
    int left = 0;
    if (cellOf(number, strip, left)) {
        QPainter painter(&picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), *strip, QRect(left, 0, CellSize, CellSize));
    }
    return picture;
}
