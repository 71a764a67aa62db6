#pragma once

#include "base/StdParameter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The switches of the program's command line: what a line may hold, what "-h" says of it, and what is wrong
// with one before anything runs. One table serves all three.
namespace SyncCommandLine {

struct Switch
{
    enum Kind {
        Flag,  // stands alone: a word after it is taken as its value all the same, and is the configuration
        Value, // takes the next word as its value
    };
    enum Use {
        Run,      // with a configuration, in the help's first part
        Task,     // a task of its own, in the help's second part
        InTask,   // named in a task's line of the help
        Internal, // the program starts itself or a file manager starts it with it; not in the help
    };

    const char* name;
    Kind kind;
    Use use;
    // The help's line: the switch as written there and what it does; no text shares the next line.
    const char* usage = nullptr;
    const char* text = nullptr;
    // What an empty value lacks; such a switch without a value is refused.
    const char* needs = nullptr;
    // It asks for something that needs nobody at the screen.
    bool work = false;
    // It opens a quick configuration on the folder its value names.
    bool quick = false;
};

// Every switch the program knows, in the order of the help.
const QList<Switch>& Switches();
// The switch of that name, nullptr when there is none.
const Switch* Find(const QString& name);

// The help of "-h" and "--help", as UTF-8.
QByteArray HelpText();

// Each wrong word of the line (as StdParameter splits it), as a line for stderr: an unknown switch, two
// configurations, a switch that needs a value without one, a value of the wrong form. Empty when the line
// may run.
QStringList Problems(const QList<StdParameter::Word>& line);

// The configurations a line names: its bare words and the words a switch without a value took.
QStringList Configurations(const QList<StdParameter::Word>& line);

} // namespace SyncCommandLine
