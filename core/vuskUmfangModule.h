#pragma once

#include <QDate>
#include <QString>

// Scope rules: which files and folders take part in a configuration.
//
// A rule list holds one rule per line; a rule holds conditions joined by "|", each a keyword, a blank
// and an argument: "file"/"doc" name patterns joined by ";", "path"/"par" one folder-name pattern,
// "size" and "age" with an operator, "attr" with "+" or "-" and a letter. Patterns use "*", "?", "#"
// (a digit), "[list]" and "[!list]", and ignore case. Rules are compiled once and kept for reuse, so
// testing many files against the same lists costs no parsing per file.
namespace vuskUmfangModule {

// kind 0: item is the full path of a file; kind 1: item is the path of a folder.
constexpr qint16 KindFile = 0;
constexpr qint16 KindFolder = 1;

// True when no exclude rule matches the item and either the include list is empty or an include rule
// matches it. Empty lines in a list are no rules.
bool IsIncluded(qint16 kind, const QString& item, const QString& include, const QString& exclude);

// Every rule applies to files; to folders only a rule with a condition whose keyword is contained in
// the word "path".
bool RuleApplies(qint16 kind, const QString& rule);

// True when all tested conditions of the rule hold for the item. A missing file matches no rule.
bool RuleMatches(qint16 kind, const QString& item, const QString& rule);

// A relative age ("3 T", "2 W", "1 M", "1 J" ...) as the day "dd.mm.yyyy" that lies that far back from
// today (or from the given day); a text without a unit letter is returned unchanged.
QString AgeToDate(const QString& text);
QString AgeToDate(const QString& text, const QDate& today);

// The German one-line description of a rule.
QString RuleText(const QString& rule);

} // namespace vuskUmfangModule
