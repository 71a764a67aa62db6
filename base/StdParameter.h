#pragma once

#include <QList>
#include <QString>

// The process-wide table of the command line's switches and its bare word, and whole sections of
// ini-style files.
namespace StdParameter {

// The table holds at most this many entries, the bare word included.
constexpr int MaxParameters = 20;

// One word of a command line as the table takes it.
struct Word
{
    QString word;  // the token as written, quotes removed
    QString name;  // "" for a bare word (and for "-:value")
    QString value; // a bare word's text
    bool isSwitch = false;
    // The value is the word after "-name:" and a blank, not part of the switch's own word.
    bool afterColon = false;
    // What followed the value inside the switch's own word ("-name:a b" given as one word): not in the table.
    QString dropped;
};

// The words of a command line in their order: "-name value", "-name:value", "-name" before another
// switch or at the end (empty value), a bare word, and a lone "-" that makes the whole rest of the line one
// bare word. Every reader of a line splits it here, so that what is checked is what runs.
QList<Word> SplitCommandLine(const QString& commandLine);
// Empties the table and fills it with the words in their order (a later bare word or switch replaces
// an earlier one of the same name).
void SetParameters(const QList<Word>& words);
// SetParameters of SplitCommandLine.
void ParseCommandLine(const QString& commandLine);
// Stores or replaces one entry; names are compared exactly. A new name beyond the 20th is refused with
// a message box.
void SetParameter(const QString& name, const QString& value);
bool HasParameter(const QString& name);
// "" when the name is absent; the name "" gives the bare word.
QString GetParameter(const QString& name);
void ClearParameters();
// Number of entries in use.
int ParameterCount();

// Ini-style files as sections of lines: a line ends at CR LF or at a CR alone (an LF alone does not
// end it); a line beginning with "[" is a header.
//
// The lines of every occurrence of the section (header compared ignoring case), each followed by CR
// LF; runs of empty lines become one, empty lines at the section's end are dropped. "" when the file is
// missing, unreadable or has no such section.
QString ReadIniSection(const QString& file, const QString& section);
bool IniSectionExists(const QString& file, const QString& section);
// Replaces the lines after each header of the section (compared exactly) by the text and a CR LF,
// removes the section when the text is empty, appends it when absent, and creates the file when it is
// missing. A read-only or unreadable file is left alone. The file is replaced atomically.
void WriteIniSection(const QString& file, const QString& section, const QString& lines);

} // namespace StdParameter
