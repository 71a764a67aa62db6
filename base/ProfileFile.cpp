/*
 * Reads and changes single values of ini files by working on the whole file as a list of lines.
 * Nothing is kept between calls: each one reads the file anew, and a change writes all lines back.
 * Reading and writing stop at the first section of the name, while deleting goes through all of
 * them. Written files end each line with CR LF, whatever they had before.
 */
#include "base/ProfileFile.h"

#include "base/TextFile.h"

#include <QFile>
#include <QStringList>

namespace ProfileFile {

namespace {

// Text after the bracket is ignored, and without a closing bracket the rest of the line is the
// name: "[ Main ] x" and "[Main" both give "Main".
QString sectionName(const QString& trimmedLine)
{
    const qsizetype close = trimmedLine.indexOf(u']');
    return trimmedLine.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

bool isKeyLine(const QString& trimmedLine, const QString& key)
{
    if (trimmedLine.startsWith(u';'))
        return false;
    const qsizetype eq = trimmedLine.indexOf(u'=');
    return eq >= 0 && trimmedLine.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

QStringList splitLines(const QString& content)
{
    QStringList lines = content.split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // The line end of the last line leaves an empty entry behind. Without dropping it, each
    // rewrite would add a blank line to the file.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

} // namespace

QString ReadString(const QString& file, const QString& section, const QString& key, const QString& defaultValue)
{
    QString content;
    if (!TextFile::read(file, content))
        return defaultValue;
    bool inSection = false;
    bool sectionSeen = false;
    for (const QString& raw : splitLines(content)) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            // The next header ends the search even if it repeats the name, so a key found only in
            // a second section of that name yields the default.
            if (sectionSeen && inSection)
                return defaultValue;
            inSection = sectionName(line).compare(section, Qt::CaseInsensitive) == 0;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection || !isKeyLine(line, key))
            continue;
        QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
        // Two characters are needed, so a single quote mark stays a value. The marks must match,
        // and only one pair goes.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return defaultValue;
}

bool WriteString(const QString& file, const QString& section, const QString& key, const QString& value)
{
    // A line break would start a new line that a later reader takes for a key or section of its own.
    const QString trimmedKey = key.trimmed();
    // Such keys would not be found again: isKeyLine cuts at the first "=", and a line starting
    // with "[" or ";" counts as header or comment. A "]" would end the section name early.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || trimmedKey.isEmpty() ||
        trimmedKey.contains(u'=') || trimmedKey.startsWith(u'[') || trimmedKey.startsWith(u';') ||
        section.contains(u']'))
        return false;

    QString content;
    // A missing file starts out empty, but one that exists and cannot be read stops the write, or
    // its other contents would be lost.
    if (QFile::exists(file) && !TextFile::read(file, content))
        return false;
    QStringList lines = splitLines(content);
    const QString entry = trimmedKey + u'=' + value;

    qsizetype sectionStart = -1;  // line of the header
    qsizetype lastInSection = -1; // last non-empty line of the section
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'[')) {
            if (sectionStart >= 0)
                break;
            // The header counts as the section's last line at first, so a new key in an empty
            // section lands right below it.
            if (sectionName(line).compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = lastInSection = i;
            continue;
        }
        if (sectionStart < 0)
            continue;
        if (isKeyLine(line, trimmedKey)) {
            lines[i] = entry;
            return TextFile::write(file, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        }
        if (!line.isEmpty())
            lastInSection = i;
    }
    if (sectionStart >= 0) {
        lines.insert(lastInSection + 1, entry);
    } else {
        lines.append(u'[' + section + u']');
        lines.append(entry);
    }
    return TextFile::write(file, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

bool DeleteKey(const QString& file, const QString& section, const QString& key)
{
    QString content;
    if (!QFile::exists(file))
        return true;
    if (!TextFile::read(file, content))
        return false;
    const QString trimmedKey = key.trimmed();
    QStringList lines = splitLines(content);
    bool inSection = false;
    bool removed = false;
    for (qsizetype i = 0; i < lines.size();) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(u'['))
            inSection = sectionName(line).compare(section, Qt::CaseInsensitive) == 0;
        else if (inSection && isKeyLine(line, trimmedKey)) {
            lines.removeAt(i);
            removed = true;
            // The next line has moved to index i, so i must not advance.
            continue;
        }
        ++i;
    }
    // Without a hit the file is not written at all, so its line ends stay as they were.
    return !removed || TextFile::write(file, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

} // namespace ProfileFile
