#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The command line of a small program: a word it does not know runs nothing, rather than something else
// than was asked.
namespace CommandWords {

// The status of a refused command line: a wrong word, not a failed run.
inline constexpr int RefusedStatus = 2;

// The problem with a word that is none of the program's: a switch it does not know, or a word too many.
inline QString Unknown(const QString& word)
{
    return word.startsWith(u'-') ? QStringLiteral("Unbekannter Schalter: ") + word
                                 : QStringLiteral("Unbekanntes Argument: ") + word;
}

// Names each problem on stderr and what to do; the status to end with.
inline int Refuse(const char* program, const QStringList& problems)
{
    for (const QString& problem : problems)
        std::fprintf(stderr, "%s: %s\n", program, qUtf8Printable(problem));
    std::fprintf(stderr, "%s: Nichts ausgeführt; %s -h zeigt die Schalter.\n", program, program);
    return RefusedStatus;
}

// The problems of a command line that may hold at most one of the switches `known` and nothing else.
inline QStringList AtMostOneOf(const QStringList& arguments, const QStringList& known)
{
    QStringList problems;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (i == 0 && known.contains(arguments.at(i)))
            continue;
        problems << Unknown(arguments.at(i));
    }
    return problems;
}

} // namespace CommandWords
