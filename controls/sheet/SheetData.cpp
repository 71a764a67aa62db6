#include "controls/sheet/SheetData.h"

#include <algorithm>

qint32 SheetData::CountLines(QStringView cell)
{
    if (cell.isEmpty())
        return 0;
    const qint32 breaks = static_cast<qint32>(cell.count(QLatin1Char('\n')));
    return cell.endsWith(QLatin1Char('\n')) ? breaks : breaks + 1;
}

void SheetData::setText(const QString& text)
{
    qint32 lines = 0;
    for (QStringView cell : QStringView(text).tokenize(QLatin1Char('\t')))
        lines = std::max(lines, CountLines(cell));
    m_lines = static_cast<qint16>(std::min(lines, 32767));
    m_text = text;
}

QString SheetData::GetSubText(qint16 col) const
{
    if (col < 1)
        return QString();
    qint16 n = 0;
    for (QStringView cell : QStringView(m_text).tokenize(QLatin1Char('\t'))) {
        if (++n == col)
            return cell.toString();
    }
    return QString();
}

void SheetData::SetSubText(qint16 col, const QString& txt)
{
    QStringView rest(m_text);
    QString taken;
    for (qint16 i = 1; i < col; ++i) {
        const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
        taken += (tab < 0 ? rest : rest.left(tab)) + QLatin1Char('\t');
        rest = tab < 0 ? QStringView() : rest.mid(tab + 1);
    }
    const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
    rest = tab < 0 ? QStringView() : rest.mid(tab + 1);
    setText(taken + txt + QLatin1Char('\t') + rest);
}
