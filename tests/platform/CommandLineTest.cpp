/*
 * Pins down how a command line string becomes a list of arguments and back, on plain strings with
 * no process started. A table fixes what split makes of given lines; join and quote are then
 * checked by feeding their output to split and splitArguments, so the writing side has to follow
 * the reading side.
 */
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, SplitsByTheWindowsRules)
{
    struct Case
    {
        const char* line;
        QStringList expected;
    };
    // Backslashes count only before a quote: a pair gives one, an odd one left over makes the
    // quote literal. So a\\"b c" becomes a\b c, while a\\\"b becomes a\"b. Shell signs such as $(
    // and | stay ordinary text.
    const Case cases[] = {
        {"", {}},
        {"prog", {"prog"}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"\"/opt/my tools/run\" x", {"/opt/my tools/run", "x"}},
        {"\"/opt/a b/run\"x", {"/opt/a b/run", "x"}},
        {"C:\\Tools\\\"odd run x", {"C:\\Tools\\\"odd", "run", "x"}}, // backslashes plain in the name
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        {"p \"\"", {"p", ""}},
        {"p \"unclosed arg", {"p", "unclosed arg"}},
        {"p \"C:\\Ziel\\\\\"", {"p", "C:\\Ziel\\"}},
        {"p $(rm -rf x) ; `id` | y", {"p", "$(rm", "-rf", "x)", ";", "`id`", "|", "y"}},
        {"p   ", {"p"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLine::split(QString::fromUtf8(c.line)), c.expected) << c.line;
}

TEST(CommandLine, JoinIsReadBackBySplit)
{
    const QList<QStringList> cases = {
        {"prog"},
        {"/opt/my tools/run", "x"},
        {"p", "a b", ""},
        {"p", "say \"hi\"", "tab\there"},
        {"p", "C:\\Ziel\\", "C:\\Ziel mit Blank\\", "a\\\\\"b"},
        {"p", "100%", "$(id)", "`id`", "Grüße"},
    };
    for (const QStringList& args : cases) {
        const QString line = CommandLine::join(args);
        EXPECT_EQ(CommandLine::split(line), args) << line.toStdString();
    }
    EXPECT_EQ(CommandLine::join({"/opt/my tools/run", "-x", "a b"}), QString("\"/opt/my tools/run\" -x \"a b\""));
}

TEST(CommandLine, QuotedArgumentsSplitBackUnchanged)
{
    const QStringList hostile = {
        QStringLiteral(""),
        QStringLiteral("/home/u/Büro.sync"),
        QStringLiteral("/tmp/a b/\"quoted\" it's 100% $HOME.sync"),
        QStringLiteral("back\\slash\\"),
        QStringLiteral("before\\\"quote"),
        QStringLiteral("\\\\\""),
    };
    // Each quoted argument is followed by a blank, and the empty one must still come back as an
    // argument of its own.
    QString line;
    for (const QString& arg : hostile)
        line += CommandLine::quote(arg) + QLatin1Char(' ');
    EXPECT_EQ(CommandLine::splitArguments(line), hostile);
    EXPECT_EQ(CommandLine::quote(QStringLiteral("/home/u/a b.sync")), QStringLiteral("\"/home/u/a b.sync\""));
}
