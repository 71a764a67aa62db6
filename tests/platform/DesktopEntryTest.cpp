/*
 * Covers the text forms of a desktop entry: the Exec value built from arguments and parsed back,
 * and whole files written and read. Exec quoting and the escaping of values in the file are
 * separate layers. The Exec tests work on the unescaped value, and the file test calls unescape
 * itself on what read returns.
 */
#include "platform/DesktopEntry.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(DesktopEntry, ExecLineQuotesReservedCharacters)
{
    struct Case
    {
        QStringList args;
        const char* exec; // unescaped Exec value
    };
    // A percent sign is doubled because a single one would start a field code. Inside quotes, the
    // quote, dollar, backtick and backslash each get a backslash, while an apostrophe or semicolon
    // just needs the quotes around it.
    const Case cases[] = {
        {{"/usr/bin/tamrix"}, "/usr/bin/tamrix"},
        {{"/x/my bin/tamrix"}, "\"/x/my bin/tamrix\""},
        {{"/p", "-systray", "100%"}, "/p -systray 100%%"},
        {{"/p", "a\"b", "$HOME", "`id`", "back\\slash"}, "/p \"a\\\"b\" \"\\$HOME\" \"\\`id\\`\" \"back\\\\slash\""},
        {{"/p", "", "it's", "a;b|c&d"}, "/p \"\" \"it's\" \"a;b|c&d\""},
        {{"/p", "50% mehr"}, "/p \"50%% mehr\""},
    };
    for (const Case& c : cases) {
        const QString exec = DesktopEntry::execLine(c.args);
        EXPECT_EQ(exec, QString::fromUtf8(c.exec));
        EXPECT_EQ(DesktopEntry::execArguments(exec), c.args) << c.exec;
    }
}

TEST(DesktopEntry, ExecArgumentsOfOtherProgramsDropFieldCodes)
{
    struct Case
    {
        const char* exec;
        QStringList args;
    };
    // An unquoted field code vanishes, with its word if nothing else is in it: "--file=%f" leaves
    // "--file=", while "%u" leaves no argument. "%%" becomes one percent sign, and "%f" in quotes
    // stays as text.
    const Case cases[] = {
        {"firefox %u", {"firefox"}},
        {"gimp-2.10 %U --new", {"gimp-2.10", "--new"}},
        {"app --file=%f %%done", {"app", "--file=", "%done"}},
        {"\"/opt/a b/app\"  \"%f\"", {"/opt/a b/app", "%f"}},
        {"sh -c \"echo \\\"x\\\"\"", {"sh", "-c", "echo \"x\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntry::execArguments(QString::fromUtf8(c.exec)), c.args) << c.exec;
}

TEST(DesktopEntry, WritesAndReadsBackEscapedValues)
{
    TempDir dir;
    const QString file = dir.file("x.desktop");
    const QString tricky = QStringLiteral(" leading blank, back\\slash, tab\tand\nnew line, Grüße");
    ASSERT_TRUE(DesktopEntry::write(file, {{"Type", "Application"}, {"Name", tricky}, {"Exec", "/bin/true"}}));
    const auto keys = DesktopEntry::read(file);
    EXPECT_EQ(DesktopEntry::unescape(keys.value("Name")), tricky);
    EXPECT_EQ(keys.value("Type"), QString("Application"));
    // Qt also reports the current user's own rights in separate flags; the mask drops them so that
    // the comparison sees just the mode, 0644.
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                     QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                     QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & all,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    // Other groups and comments are skipped; the first occurrence of a key counts.
    dir.write("y.desktop",
              "# comment\n[Desktop Action new]\nExec=wrong\n[Desktop Entry]\nExec = right \nExec=later\nName[de]=Ja\n");
    // Blanks around the equals sign and at the line's end are dropped, so "Exec = right " reads as
    // "right".
    const auto other = DesktopEntry::read(dir.file("y.desktop"));
    EXPECT_EQ(other.value("Exec"), QString("right"));
    EXPECT_EQ(other.value("Name[de]"), QString("Ja"));
    EXPECT_TRUE(DesktopEntry::read(dir.file("missing.desktop")).isEmpty());
}
