/*
 * Translates column specs into fields and back, and works out the width a column takes. Init and
 * ToString share one letter table, so what one writes the other reads; Init and Merge share
 * readWidth, so both limit widths alike. Merge finds its entry by caption, so Init or the owner
 * must have set that first.
 */
#include "controls/sheet/SheetColumn.h"

#include "base/StdModulText.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint16 clamp16(double value)
{
    return static_cast<qint16>(std::clamp(value, -32768.0, 32767.0));
}

struct KindLetter
{
    QChar letter;
    qint16 bit;
};

// Letters must be lower case, as Init compares them with lowered text, and must differ from "r",
// which sets the alignment.
constexpr KindLetter kindLetters[] = {
    {u'e', SheetColumn::Rating},
    {u'q', SheetColumn::ValueBar},
    {u'c', SheetColumn::RedNegative},
    {u'b', SheetColumn::CheckBox},
    {u'i', SheetColumn::IconCell},
    {u'%', SheetColumn::Percentage},
    {u'l', SheetColumn::LabelList},
};

} // namespace

qint16 SheetColumn::WidthReal(qint32 W) const
{
    if (!Enabled)
        return 0;
    // A room of -50 gives 0, and 40000 gives 32767.
    if (Width == -1)
        return clamp16(std::max(W, 0));
    return Width;
}

void SheetColumn::readWidth(const QString& remainder)
{
    // Wider specs than 16 bits hold are clamped, never wrapped into another width.
    Width = remainder.startsWith(QLatin1Char('*')) ? qint16(-1)
                                                   : clamp16(std::nearbyint(StdModul::LeadingNumber(remainder)));
}

void SheetColumn::Init(QString a)
{
    Enabled = !a.startsWith(QLatin1Char('!'));
    if (!Enabled)
        a.remove(0, 1);
    const qsizetype colon = a.indexOf(QLatin1Char(':'));
    caption = colon < 0 ? a : a.left(colon);
    const QString remainder = colon < 0 ? QString() : a.mid(colon + 1);
    readWidth(remainder);
    const QString lower = remainder.toLower();
    Alignment = lower.contains(QLatin1Char('r')) ? -1 : 0;
    Special = 0;
    // Kinds add up: "qb" gives 2 | 8 = 10.
    for (const KindLetter& kind : kindLetters) {
        if (lower.contains(kind.letter))
            Special = static_cast<qint16>(Special | kind.bit);
    }
}

QString SheetColumn::ToString() const
{
    QString spec = Enabled ? QString() : QStringLiteral("!");
    spec += caption + QLatin1Char(':');
    spec += Width == -1 ? QStringLiteral("*") : QString::number(Width);
    if (Alignment == -1)
        spec += QLatin1Char('R');
    for (const KindLetter& kind : kindLetters) {
        if (Special & kind.bit)
            spec += kind.letter;
    }
    return spec;
}

bool SheetColumn::IsValue() const
{
    // Compared whole, not bit by bit: 10 (value bar and check box) does not count as a value by
    // its kind.
    return Alignment == -1 || Special == Rating || Special == ValueBar || Special == RedNegative ||
           Special == Percentage;
}

void SheetColumn::Merge(QString reg)
{
    // The added comma lets the first column match like the others, and stops "Size" from matching
    // inside "FileSize:".
    reg.prepend(QLatin1Char(','));
    qsizetype found = reg.indexOf(QLatin1Char(',') + caption + QLatin1Char(':'));
    qsizetype after = 0;
    if (found >= 0) {
        Enabled = true;
        after = found + caption.size() + 2;
    } else {
        found = reg.indexOf(QStringLiteral(",!") + caption + QLatin1Char(':'));
        if (found < 0)
            return;
        Enabled = false;
        // Skips the caption and the three characters ",!:". For "Size" in ",Name:100,!Size:900R",
        // found is 9 and after is 16, where "900R" begins.
        after = found + caption.size() + 3;
    }
    QString rest = reg.mid(after);
    readWidth(StdModul::GetToken(rest, QStringLiteral(",")));
}
