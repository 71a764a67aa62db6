#pragma once

#include <QString>
#include <QStringList>

// The action file of the uninstaller as it is read: the program name shown in the boxes and the lines of
// the "[actions]" sections in file order.
//
// Each line is trimmed of blanks, then read as: a comment ("#" or "'" first), a section header ("[...]";
// the name lower-cased, not trimmed, so "[ actions ]" is another section), an empty line, an action line
// (inside "actions"), or else a key and value split at the first "=" (only "name" is used; a line without
// "=" is a key with an empty value). There are no other comments: a line beginning with ";" is an action.
struct UninstallIni
{
    QString name;
    QStringList actions;

    static UninstallIni Parse(const QString& text);
};

// One action line: the verb (lower-cased, up to the first blank), the option "/iflastservice" (any case,
// lower-cased) and the argument, the trimmed rest. Any other word starting with "/" is a path and stays
// in the argument.
struct UninstallAction
{
    QString verb;
    QString option;
    QString argument;

    static UninstallAction Split(const QString& line);
};
