/*
 * Splits the log into lines, judges each by age and indent level, and rewrites the file only when
 * the result differs. A line that cannot be dated counts as written today and so survives.
 */
#include "core/vuskSyncModuleLog.h"

#include "base/TextFile.h"

#include <QFileInfo>

namespace vuskSyncModule {

namespace {

// Where the text of a log line starts: after "dd.mm.yyyy hh:mm:ss" and two blanks.
constexpr qsizetype TextStart = 21;

int levelOf(const QString& line)
{
    const QLatin1String indent("   ");
    int level = 0;
    // Reading past the end yields an empty view, so a short line ends the loop at level 0. Six
    // blanks from position 21 give level 2.
    for (qsizetype at = TextStart; QStringView(line).mid(at, 3) == indent; at += 3)
        ++level;
    return level;
}

qint64 ageOf(const QString& line, const QDate& today)
{
    const QDate written = QDate::fromString(line.left(10), QStringLiteral("dd.MM.yyyy"));
    return written.isValid() ? written.daysTo(today) : 0;
}

bool keep(const QString& line, const QDate& today)
{
    if (line.isEmpty() || line.startsWith(QLatin1Char('-')))
        return true;
    const qint64 age = ageOf(line, today);
    const int level = levelOf(line);
    // Also true for dates in the future, whose age is negative.
    if (age < 3)
        return true;
    if (age < 14)
        return level <= 2;
    if (age < 28)
        return level <= 1;
    return level == 0;
}

} // namespace

void ThinHistory(const QString& path)
{
    ThinHistory(path, QDate::currentDate());
}

void ThinHistory(const QString& path, const QDate& today)
{
    if (!QFileInfo(path).isFile())
        return;
    QString text;
    if (!TextFile::read(path, text))
        return;

    if (text.isEmpty())
        return;
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line end leaves no further line.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    QString kept;
    kept.reserve(text.size());
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (keep(line, today))
            kept += line + QLatin1String("\r\n");
    }
    // Every kept line now ends in CR LF, so a file with bare LF is rewritten even if no line was
    // dropped.
    if (kept != text)
        TextFile::write(path, kept);
}

} // namespace vuskSyncModule
