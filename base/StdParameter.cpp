/*
 * Splits a command line into words, keeps their names and values in one process-wide table, and
 * reads or rewrites whole sections of ini-style text files. ParseCommandLine runs SplitCommandLine
 * and hands the words to SetParameters, which clears the table and stores them one by one through
 * SetParameter; the lookups search the same table. The section functions do not touch that table:
 * they load a file as lines, follow its headers and, when writing, build the complete new text
 * before replacing the file.
 */
#include "base/StdParameter.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/TextFile.h"

#include <QStringList>

namespace StdParameter {

namespace {

// names[i] belongs to values[i], and the slots below count are in use. Slots from count on may
// still hold old text.
struct ParameterTable
{
    QString names[MaxParameters];
    QString values[MaxParameters];
    int count = 0;
};

ParameterTable& table()
{
    static ParameterTable instance;
    return instance;
}

// Returns the slot of an exactly equal name, or -1. Stopping at count keeps leftovers of a cleared
// table from matching.
int find(const QString& name)
{
    const ParameterTable& t = table();
    for (int i = 0; i < t.count; ++i) {
        if (t.names[i] == name)
            return i;
    }
    return -1;
}

const QString CrLf = QStringLiteral("\r\n");

// Lines end at CR LF or a CR alone; a text ending with its terminator has no empty line after it.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            lines.append(line);
            line.clear();
            // The LF of a CR LF pair is stepped over, or it would begin the next line: "a\r\nb\rc"
            // gives a, b and c.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

bool isHeader(const QString& line)
{
    return line.startsWith(u'[');
}

// Leaves lines untouched when the file cannot be read.
bool readLines(const QString& file, QStringList& lines)
{
    QString text;
    if (!TextFile::read(file, text))
        return false;
    lines = splitLines(text);
    return true;
}

} // namespace

// Each pass must shorten rest, or the loop would not end. For "-a:1 -b 2 file" the entries are a
// with 1, b with 2, and the bare word file under the empty name.
QList<Word> SplitCommandLine(const QString& commandLine)
{
    QList<Word> words;
    QString rest = commandLine;
    while (!rest.isEmpty()) {
        Word entry;
        entry.word = StdModul::GetQuotedToken(rest);
        rest = StdModul::TrimBlanks(rest);
        if (entry.word == u"-") {
            entry.value = rest;
            words << entry;
            break;
        }
        if (!entry.word.startsWith(u'-')) {
            entry.value = entry.word;
            words << entry;
            continue;
        }
        entry.isSwitch = true;
        QString part = entry.word.mid(1);
        entry.name = StdModul::GetToken(part, QStringLiteral(":"));
        // Both "-name" and "-name:" arrive here. The next word becomes the value unless it begins
        // with a dash, so "-n -5" gives two switches while "-n:-5" gives n the value -5.
        if (part.isEmpty()) {
            if (!rest.startsWith(u'-')) {
                // Has to be worked out before the next token is taken from rest.
                entry.afterColon = entry.word.endsWith(u':') && !rest.isEmpty();
                entry.value = StdModul::GetQuotedToken(rest);
                rest = StdModul::TrimBlanks(rest);
            }
        } else {
            entry.value = StdModul::GetQuotedToken(part);
            entry.dropped = part;
        }
        words << entry;
    }
    return words;
}

// Clearing first keeps entries of an earlier line from surviving. Just name and value reach the
// table.
void SetParameters(const QList<Word>& words)
{
    ClearParameters();
    for (const Word& entry : words)
        SetParameter(entry.name, entry.value);
}

void ParseCommandLine(const QString& commandLine)
{
    SetParameters(SplitCommandLine(commandLine));
}

void SetParameter(const QString& name, const QString& value)
{
    ParameterTable& t = table();
    const int index = find(name);
    // Replacing comes before the check for a full table, so a known name can still be changed when
    // all slots are taken.
    if (index >= 0) {
        t.values[index] = value;
        return;
    }
    if (t.count == MaxParameters) {
        Prompter::MsgBox(QStringLiteral("Maximale Anzahl der Parameter erreicht!"));
        return;
    }
    t.names[t.count] = name;
    t.values[t.count] = value;
    ++t.count;
}

bool HasParameter(const QString& name)
{
    return find(name) >= 0;
}

// An absent name and a stored empty value both give ""; HasParameter tells them apart.
QString GetParameter(const QString& name)
{
    const int index = find(name);
    return index >= 0 ? table().values[index] : QString();
}

void ClearParameters()
{
    table().count = 0;
}

int ParameterCount()
{
    return table().count;
}

QString ReadIniSection(const QString& file, const QString& section)
{
    QStringList lines;
    if (!StdModul::FileExists(file) || !readLines(file, lines))
        return QString();
    const QString header = (u'[' + section + u']').toLower();
    QString result;
    bool inSection = false;
    bool pendingEmpty = false;
    for (const QString& line : std::as_const(lines)) {
        if (isHeader(line)) {
            inSection = line.toLower() == header;
            continue;
        }
        if (!inSection)
            continue;
        // An empty line is held back until another line of the section follows: a, two empty
        // lines, b and a last empty line give a, one empty line and b.
        if (line.isEmpty()) {
            pendingEmpty = true;
            continue;
        }
        if (pendingEmpty) {
            result += CrLf;
            pendingEmpty = false;
        }
        result += line + CrLf;
    }
    return result;
}

bool IniSectionExists(const QString& file, const QString& section)
{
    QStringList lines;
    if (!StdModul::FileExists(file) || !readLines(file, lines))
        return false;
    const QString header = (u'[' + section + u']').toLower();
    for (const QString& line : std::as_const(lines)) {
        if (isHeader(line) && line.toLower() == header)
            return true;
    }
    return false;
}

// The header is matched ignoring case and keeps its existing spelling. Every occurrence of the
// section receives the new text, and copied lines that ended in a lone CR now end in CR LF.
void WriteIniSection(const QString& file, const QString& section, const QString& lines)
{
    QStringList old;
    if (StdModul::FileExists(file)) {
        const int attributes = StdModul::GetAttributes(file);
        if (attributes == -1 || (attributes & 1))
            return;
        // A file that cannot be read would otherwise be replaced by the new section alone.
        if (!readLines(file, old))
            return;
    }
    const QString header = u'[' + section + u']';
    QString result;
    bool inSection = false;
    bool found = false;
    for (const QString& line : std::as_const(old)) {
        if (isHeader(line)) {
            inSection = line.compare(header, Qt::CaseInsensitive) == 0;
            if (inSection) {
                found = true;
                if (!lines.isEmpty())
                    result += line + CrLf + lines + CrLf;
            } else {
                result += line + CrLf;
            }
            continue;
        }
        if (!inSection)
            result += line + CrLf;
    }
    if (!lines.isEmpty() && !found)
        result += header + CrLf + lines + CrLf;
    TextFile::write(file, result);
}

} // namespace StdParameter
