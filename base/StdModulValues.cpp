/*
 * Converts window positions, byte sizes and durations to text, reads positions back, and
 * implements the keyed collection with its sorted inserts. Collection entries lie in one ordered
 * list that key lookups scan from the front; Add asks HasKey first, and the sorted inserts search
 * for a 1-based position and hand it to Add. Both size formats share the same steps and differ
 * only in the locale, while SizesShown and RunLineShown rework text already written. The cursor
 * handler is process-wide state, and until one is set, cursor requests do nothing.
 */
#include "base/StdModulValues.h"
#include "base/ProfileFile.h"
#include "base/StdModulText.h"
#include "platform/UserAccount.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

namespace StdModul {

namespace {

// The function-local static is built on first use, so a handler can be installed even while other
// static objects are still being initialised.
std::function<void(bool)>& readyCursorHandler()
{
    static std::function<void(bool)> handler;
    return handler;
}

int numberField(const QString& field)
{
    // Fractions round to the nearest integer, halves away from zero; a number that ParseNumber
    // rejects counts as 0.
    return static_cast<int>(std::lround(ParseNumber(field).value_or(0.0)));
}

} // namespace

QString WindowPositionText(bool minimized, bool maximized, const QRect& twips)
{
    if (minimized)
        return QStringLiteral("Minimized");
    if (maximized)
        return QStringLiteral("Maximized");
    // QRect::right() is left + width - 1, so the edges are summed from the sizes instead; the
    // parser subtracts them again and gets the same rectangle.
    return QString::number(twips.left()) + u',' + QString::number(twips.left() + twips.width()) + u',' +
           QString::number(twips.top()) + u',' + QString::number(twips.top() + twips.height());
}

QString DefaultWindowPositionText(const QSize& screenTwips)
{
    const auto part = [](int total, double share) { return QString::number(std::lround(total * share)); };
    // Same field order as WindowPositionText: a screen of 19200 x 10800 gives "1920, 17280, 1080,
    // 9720".
    return part(screenTwips.width(), 0.1) + QStringLiteral(", ") + part(screenTwips.width(), 0.9) +
           QStringLiteral(", ") + part(screenTwips.height(), 0.1) + QStringLiteral(", ") +
           part(screenTwips.height(), 0.9);
}

WindowPositionKind ParseWindowPositionText(const QString& text, QRect& twips)
{
    if (text.isEmpty())
        return WindowPositionKind::None;
    if (text == QStringLiteral("Maximized"))
        return WindowPositionKind::Maximized;
    if (text == QStringLiteral("Minimized"))
        return WindowPositionKind::Minimized;
    // The order is left, right, top, bottom, so "100,500,200,400" becomes x 100, y 200, width 400,
    // height 200. The caller's rectangle is written only on this path; the other kinds leave it as
    // it was.
    const int left = numberField(NthField(text, QStringLiteral(","), 1));
    const int right = numberField(NthField(text, QStringLiteral(","), 2));
    const int top = numberField(NthField(text, QStringLiteral(","), 3));
    const int bottom = numberField(NthField(text, QStringLiteral(","), 4));
    twips = QRect(left, top, right - left, bottom - top);
    return WindowPositionKind::Normal;
}

void SetReadyCursor(bool ready)
{
    if (readyCursorHandler())
        readyCursorHandler()(ready);
}

void SetReadyCursorHandler(std::function<void(bool)> handler)
{
    readyCursorHandler() = std::move(handler);
}

QString NewGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString RandomHex(int digits)
{
    QString hex;
    // Each round adds exactly 16 digits, zero-padded so that small random numbers do not shorten
    // the text. For 20 digits two rounds give 32, which are then cut to 20.
    while (hex.size() < digits)
        hex += QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    return hex.left(digits);
}

QString UserName()
{
    return UserAccount::name();
}

QVariant Collection::Item(int position) const
{
    if (position < 1 || position > m_items.size())
        return QVariant();
    return m_items.at(position - 1).item;
}

QVariant Collection::Item(const QString& key) const
{
    // Items added without a key are stored with an empty one, so without this check an empty key
    // would find the first of them.
    if (key.isEmpty())
        return QVariant();
    for (const auto& entry : m_items) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return entry.item;
    }
    return QVariant();
}

QString Collection::Key(int position) const
{
    if (position < 1 || position > m_items.size())
        return QString();
    return m_items.at(position - 1).key;
}

bool Collection::HasKey(const QString& key) const
{
    // An empty key never counts as used; this is what lets Add take any number of items without a
    // key.
    if (key.isEmpty())
        return false;
    for (const auto& entry : m_items) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool Collection::Add(const QVariant& item, const QString& key, int before)
{
    if (HasKey(key))
        return false;
    // Positions are 1-based but list indexes 0-based: before = 2 inserts at index 1. Zero,
    // negative values and positions past the end append.
    if (before >= 1 && before <= m_items.size())
        m_items.insert(before - 1, Entry{item, key});
    else
        m_items.append(Entry{item, key});
    return true;
}

void Collection::Remove(int position)
{
    if (position >= 1 && position <= m_items.size())
        m_items.removeAt(position - 1);
}

void Collection::Clear()
{
    m_items.clear();
}

QStringList Collection::Texts() const
{
    QStringList texts;
    texts.reserve(m_items.size());
    for (const auto& entry : m_items)
        texts.append(entry.item.toString());
    return texts;
}

bool CollectionHasKey(const Collection& collection, const QString& key)
{
    const QVariant item = collection.Item(key);
    // Stricter than HasKey: an entry holding an invalid QVariant, or one that cannot become a
    // string, gives false although its key is in use.
    return item.isValid() && item.canConvert<QString>();
}

void AddSortedUnique(Collection& collection, const QString& text, const QString& key)
{
    for (int i = 1; i <= collection.Count(); ++i) {
        const QString item = collection.Item(i).toString();
        if (item.compare(text, Qt::CaseInsensitive) == 0)
            return;
        // Position i belongs to the first greater item, so inserting before it puts the text
        // directly in front. Add still refuses a key already in use, and then the list stays
        // unchanged.
        if (item > text) {
            collection.Add(text, key, i);
            return;
        }
    }
    collection.Add(text, key);
}

void AddSorted(Collection& collection, const QString& text, const QString& key)
{
    const QString lower = text.toLower();
    for (int i = 1; i <= collection.Count(); ++i) {
        // The strict comparison passes over equal texts, so a new one lands behind them. With "a",
        // "C" in the list, "B" stops at "C" and goes in before position 2.
        if (collection.Item(i).toString().toLower() > lower) {
            collection.Add(text, key, i);
            return;
        }
    }
    collection.Add(text, key);
}

namespace {

QString formatBytes(double size, const QLocale& locale)
{
    if (size < 1024.0)
        return locale.toString(size, 'g', 15) + QStringLiteral(" Bytes");
    if (size < 1048576.0)
        return locale.toString(size / 1024.0, 'f', 1) + QStringLiteral(" KB");
    if (size < 1073741824.0)
        return locale.toString(size / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    // The last step has no upper limit: 2048 times 1073741824 bytes gives "2048.00 GB" in the C
    // locale.
    return locale.toString(size / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

} // namespace

QString FormatBytes(double size)
{
    return formatBytes(size, QLocale::c());
}

QString FormatBytesShown(double size)
{
    // Without group separators: "1023,9 KB" beside "1023 Bytes", never "1.023".
    static const QLocale german = [] {
        QLocale locale(QLocale::German);
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale;
    }();
    return formatBytes(size, german);
}

QString SizesShown(const QString& text)
{
    // A number with one or two decimals before a unit of FormatBytes, not part of a longer word or number.
    static const QRegularExpression size(QStringLiteral("(?<![\\w.,])(\\d+)\\.(\\d{1,2}) ([KMG]B)\\b"));
    // The check before the digits leaves "1.234.5 KB" as it is, because "234.5" follows a point.
    // In "1.9 KB/s" the slash ends the unit, so it becomes "1,9 KB/s". Text that already has
    // commas does not match, so a second pass changes nothing.
    QString shown = text;
    return shown.replace(size, QStringLiteral("\\1,\\2 \\3"));
}

QString RunLineShown(const QString& line)
{
    const qsizetype tab = line.indexOf(u'\t');
    const qsizetype end = tab < 0 ? line.size() : tab;
    const QStringView cell = QStringView(line).first(end);
    const qsizetype close = cell.lastIndexOf(u')');
    // The bracket must close the cell, with at most white space behind it; otherwise it is part of
    // a name or sentence and the line is returned untouched.
    if (close < 0 || !cell.sliced(close + 1).trimmed().isEmpty())
        return line;
    const qsizetype open = cell.first(close).lastIndexOf(u'(');
    if (open < 0)
        return line;
    // The cell starts where the line starts, so its indexes also fit the line. "a 1.5 KB (1.5 KB)"
    // becomes "a 1.5 KB (1,5 KB)", and everything from the tab on is copied as it is.
    return line.first(open) + SizesShown(line.sliced(open, close + 1 - open)) + line.sliced(close + 1);
}

QString FormatDuration(double seconds)
{
    // Adding 0.999 before rounding down lifts fractions to the next second: 3725.2 becomes 3726,
    // shown as "1:02:06". Hours are not padded and may pass 24.
    const auto s = static_cast<long long>(std::floor(seconds + 0.999));
    const long long hours = s / 3600;
    const long long minutes = (s - hours * 3600) / 60;
    const long long rest = s % 60;
    return QString::number(hours) + u':' + QString::number(minutes).rightJustified(2, u'0') + u':' +
           QString::number(rest).rightJustified(2, u'0');
}

QString ReadIniValue(const QString& file, const QString& section, const QString& key, const QString& defaultValue)
{
    // The cut applies to the default as well as to a value that was read.
    return ProfileFile::ReadString(file, section, key, defaultValue).left(999);
}

} // namespace StdModul
