#pragma once

#include <QString>
#include <QStringList>

class SyncDocument;

// Whether a configuration can do what a run asks of it, judged before anything runs: a kind the program
// knows, no line at the top level that the reader passes over (a misspelt "SynFolder=" would leave the
// exchange folder to the default, the configuration's own folder), and a folder for every variable its items
// name. Each problem names the file, the line and what to write instead.
namespace ConfigurationCheck {

// The problems of the configuration as its last Load read it, one text each; none when it can run. Without
// a person to ask (canAsk false), a variable no folder stands for is one too; in the window the run asks.
QStringList Problems(const SyncDocument& doc, bool canAsk);

// The word of known closest to word (ignoring case, a letter left out, added, changed or two swapped count
// one each), when it is close enough to be a typing error; "" otherwise.
QString Closest(const QString& word, const QStringList& known);

} // namespace ConfigurationCheck
