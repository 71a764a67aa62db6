#include "programs/uninstall/UninstallIni.h"

#include <gtest/gtest.h>

TEST(UninstallIni, ReadsTheNameAndTheActionsInFileOrder)
{
    struct Case
    {
        const char* text;
        const char* name;
        QStringList actions;
    };
    const Case cases[] = {
        {"", "", {}},
        {"name=Firma Sync\r\n[actions]\r\ndeletefile a\r\n", "Firma Sync", {"deletefile a"}},
        // Comments, empty lines and blanks around lines; ";" is no comment.
        {"# c\r\n' c\r\n  name = Firma  \r\n\r\n[Actions]\r\n  # c\r\n; not a comment\r\n\r\n  terminate x  \r\n",
         "Firma",
         {"; not a comment", "terminate x"}},
        // "[ACTIONS]" opens the actions, "[ actions ]" another section whose lines are keys and values.
        {"[ACTIONS]\r\na\r\n[ actions ]\r\nb\r\nname=Zwei\r\n[actions]\r\nc\r\n", "Zwei", {"a", "c"}},
        // A later name replaces an earlier one; "name" alone sets an empty name; other keys are ignored.
        {"name=Eins\r\n[x]\r\nName=Zwei\r\nother=Drei\r\n", "Zwei", {}},
        {"name=Eins\nname\n", "", {}},
        {"name=a=b\n", "a=b", {}},
        // Lines before the first header are keys too; LF alone ends a line as well.
        {"deletefile a\n[actions]\ndeletefile b\n", "", {"deletefile b"}},
    };
    for (const Case& c : cases) {
        const UninstallIni ini = UninstallIni::Parse(QString::fromUtf8(c.text));
        EXPECT_EQ(ini.name, QString::fromUtf8(c.name)) << c.text;
        EXPECT_EQ(ini.actions, c.actions) << c.text;
    }
}

TEST(UninstallIni, SplitsActionLines)
{
    struct Case
    {
        const char* line;
        const char* verb;
        const char* option;
        const char* argument;
    };
    const Case cases[] = {
        {"deletefile %APPPATH%\\a b.txt", "deletefile", "", "%APPPATH%\\a b.txt"},
        {"UninstallService   /IfLastService   Firma Agent ", "uninstallservice", "/iflastservice", "Firma Agent"},
        {"deletepath", "deletepath", "", ""},
        // a word starting with "/" is a path, not an option
        {"uninstallservice /other x", "uninstallservice", "", "/other x"},
        {"deletefile /abs/datei.txt", "deletefile", "", "/abs/datei.txt"},
        {"deletepath /tmp", "deletepath", "", "/tmp"},
        {"deletepath /", "deletepath", "", "/"},
        {"-", "-", "", ""},
        {"; x y", ";", "", "x y"},
    };
    for (const Case& c : cases) {
        const UninstallAction action = UninstallAction::Split(QString::fromUtf8(c.line));
        EXPECT_EQ(action.verb, QString::fromUtf8(c.verb)) << c.line;
        EXPECT_EQ(action.option, QString::fromUtf8(c.option)) << c.line;
        EXPECT_EQ(action.argument, QString::fromUtf8(c.argument)) << c.line;
    }
}
