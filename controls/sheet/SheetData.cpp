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
    // The cells before col as they are (with empty cells for those the text lacks), txt and a tab, then the cells
    // after col; made in one string (a status cell is set for every row a folder shows).
    qsizetype start = 0;
    qint32 tabsShort = 0;
    for (qint16 i = 1; i < col; ++i) {
        const qsizetype tab = m_text.indexOf(QLatin1Char('\t'), start);
        if (tab < 0) {
            tabsShort = col - i;
            break;
        }
        start = tab + 1;
    }
    QString text;
    if (tabsShort > 0) {
        text.reserve(m_text.size() + tabsShort + txt.size() + 1);
        text.append(m_text);
        for (qint32 i = 0; i < tabsShort; ++i)
            text.append(QLatin1Char('\t'));
        text.append(txt).append(QLatin1Char('\t'));
    } else {
        const qsizetype tab = m_text.indexOf(QLatin1Char('\t'), start);
        const QStringView after = tab < 0 ? QStringView() : QStringView(m_text).sliced(tab + 1);
        text.reserve(start + txt.size() + 1 + after.size());
        text.append(QStringView(m_text).first(start)).append(txt).append(QLatin1Char('\t')).append(after);
    }
    setText(text);
}
