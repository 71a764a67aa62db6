/*
 * Runs UninstallModule::Main inside the test process on a scratch folder and checks the boxes it
 * opens, the files it deletes and the lines it logs. Main takes just the path of the action file;
 * the answers reach it through a ScriptedPrompter that must be filled before the call and holds
 * the boxes shown afterwards. Registry location, log sink and current folder belong to the whole
 * process, so the tests set them before Main and put them back afterwards.
 */
#include "platform/EventLog.h"
#include "platform/RegistryStore.h"
#include "programs/uninstall/UninstallModule.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Answer = Prompter::Answer;
using Buttons = Prompter::Buttons;
using Icon = Prompter::Icon;

// An expected box, compared with a recorded Prompter::Message through the describe overloads. A
// case that leaves defaultButton out expects 0, so that field is checked for reports and errors
// too.
struct Box
{
    QString text;
    QString title;
    Buttons buttons;
    Icon icon;
    int defaultButton = 0; // 2: "Nein" for the question whose "Ja" removes
};

// Turns each box into one line of text, so that a single EXPECT_EQ compares number, order and
// content and prints a readable difference. Title and text go in through one arg call, which keeps
// a marker inside the title from being filled with the text.
QStringList describe(const QList<Prompter::Message>& messages)
{
    QStringList lines;
    for (const Prompter::Message& m : messages)
        lines << QStringLiteral("%1 | %2 | %3 | %4 | %5")
                     .arg(m.title, m.text)
                     .arg(int(m.buttons))
                     .arg(int(m.icon))
                     .arg(m.defaultButton);
    return lines;
}

// Must keep the same field order and format as the overload above, or equal boxes would compare as
// different.
QStringList describe(const QList<Box>& boxes)
{
    QStringList lines;
    for (const Box& b : boxes)
        lines << QStringLiteral("%1 | %2 | %3 | %4 | %5")
                     .arg(b.title, b.text)
                     .arg(int(b.buttons))
                     .arg(int(b.icon))
                     .arg(b.defaultButton);
    return lines;
}

} // namespace

TEST(UninstallMain, AsksOnceAndReportsAsTheActionFileSays)
{
    struct Case
    {
        const char* what;
        QByteArray ini; // "" = no action file at all
        // One answer for each expected box, in the order the boxes open.
        QList<Answer> answers;
        QList<Box> boxes; // "%APP%" stands for the action file's folder
        // Names relative to the folder, spelled as in the two file lists of the loop below; a name
        // outside those lists would not be checked.
        QStringList gone; // files of the folder that are deleted
    };
    const QString confirm = "Wollen Sie das Programm 'Firma' wirklich entfernen?";
    const Box ask{confirm, "Firma entfernen", Buttons::YesNo, Icon::Question, 2};
    const Box done{"Das Programm 'Firma' wurde entfernt.", "Firma entfernen", Buttons::Ok, Icon::Information};
    // In the last case "%apppath%" in lower case is no variable, so the b.txt in a folder of
    // literally that name goes and the b.txt beside the action file stays. The unknown verb is
    // shown in lower case, without its option and with %APPPATH% filled in, while "-" opens no
    // box. c.txt survives because "[ actions ]" opens another section.
    const Case cases[] = {
        {"no action file",
         "",
         {Answer::Ok},
         {{"Konfigurationsdatei existiert nicht:\n\n%APP%/uninstall.ini",
           "Programm entfernen",
           Buttons::Ok,
           Icon::Critical}},
         {}},
        {"no deletes nothing and shows nothing more",
         "name=Firma\r\n[actions]\r\ndeletefile a.txt\r\n",
         {Answer::No},
         {ask},
         {}},
        {"without a name",
         "[actions]\r\ndeletefile a.txt\r\n",
         {Answer::Yes, Answer::Ok},
         {{"Wollen Sie das Programm '' wirklich entfernen?", " entfernen", Buttons::YesNo, Icon::Question, 2},
          {"Das Programm '' wurde entfernt.", " entfernen", Buttons::Ok, Icon::Information}},
         {"a.txt"}},
        {"no actions", "name=Firma\r\n", {Answer::Yes, Answer::Ok}, {ask, done}, {}},
        {"verbs in any case, variables only in theirs, unknown verbs",
         "name=Firma\r\n[ACTIONS]\r\n; Kommentar\r\nDeleteFile a.txt\r\n-\r\ndeletefile %apppath%\\b.txt\r\n"
         "Loeschen /iflastservice %APPPATH%\\c.txt\r\n[ actions ]\r\ndeletefile c.txt\r\n[actions]\r\n"
         "DELETEFILE sub\\d.txt\r\n",
         {Answer::Yes, Answer::Ok, Answer::Ok, Answer::Ok},
         {ask,
          {"Unbekannter Befehl:\n\n; Kommentar", "Firma entfernen", Buttons::Ok, Icon::Exclamation},
          {"Unbekannter Befehl:\n\nloeschen %APP%\\c.txt", "Firma entfernen", Buttons::Ok, Icon::Exclamation},
          done},
         {"a.txt", "sub/d.txt", "%apppath%/b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that what one case deletes is there again for the next.
        TempDir dir;
        RegistryStore::instance().setLocation(dir.file("registry.txt"));
        for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/d.txt", "%apppath%/b.txt"})
            dir.write(QString("app/") + name, "x");
        if (!c.ini.isEmpty())
            dir.write("app/uninstall.ini", c.ini);
        ScriptedPrompter prompter;
        for (Answer answer : c.answers)
            prompter.answer(answer);
        UninstallModule::Main({dir.file("app/uninstall.ini")});
        // The folder's path is known only now, so "%APP%" is filled into a copy of the case's
        // boxes.
        QList<Box> expected = c.boxes;
        for (Box& box : expected)
            box.text.replace("%APP%", dir.file("app"));
        EXPECT_EQ(describe(prompter.messages), describe(expected));
        // Checks both directions: a file listed in gone must be missing, and one not listed must
        // still exist.
        for (const char* name : {"a.txt", "b.txt", "c.txt", "sub/d.txt", "%apppath%/b.txt"})
            EXPECT_EQ(QFileInfo::exists(dir.file(QString("app/") + name)), !c.gone.contains(name)) << name;
        RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
    }
}

TEST(UninstallMain, AVariableWithoutValueSkipsThePathAction)
{
    // An action file given without a folder is found in the current folder; %APPPATH% has no value then,
    // and "%APPPATH%\x" must not become "\x", a path from the root.
    TempDir dir;
    RegistryStore::instance().setLocation(dir.file("registry.txt"));
    dir.write("here/uninstall.ini", "name=Firma\r\n[actions]\r\ndeletefile %APPPATH%\\x.txt\r\ndeletefile y.txt\r\n");
    dir.write("here/x.txt", "x");
    dir.write("here/y.txt", "y");
    QStringList log;
    // The sink refers to the local log, so it has to be cleared before this test returns.
    EventLog::setSink([&](const QString& source, EventLog::Kind, const QString& text) { log << source + ": " + text; });
    const QString before = QDir::currentPath();
    // The action file is given below as a bare name, which is looked up in this folder.
    QDir::setCurrent(dir.file("here"));
    ScriptedPrompter prompter;
    prompter.answer(Answer::Yes).answer(Answer::Ok);
    UninstallModule::Main({"uninstall.ini"});
    QDir::setCurrent(before);
    EventLog::setSink({});
    EXPECT_TRUE(QFileInfo::exists(dir.file("here/x.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("here/y.txt")));
    // The skipped line is logged as written, with its variable unfilled. The deletion after it
    // shows that the run goes on, and names the full path and then the action line.
    EXPECT_EQ(log,
              QStringList({"uninstall: Übersprungen, %APPPATH% hat keinen Wert: deletefile %APPPATH%\\x.txt",
                           "uninstall: Gelöscht: " + dir.file("here/y.txt") + " (deletefile y.txt)"}));
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
}
