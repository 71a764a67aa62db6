#pragma once

#include "AppFixture.h"
#include "CommandFixture.h"

#include "support/TimerFiles.h"

// A crontab line of the user's that starts the program with the configuration at night.
inline QByteArray nightly(const QString& program, const QString& configuration)
{
    return "30 2 * * * " + QFile::encodeName(program) + " '" + QFile::encodeName(configuration) + "' -sync -exit\n";
}

// The user's own program, stand-ins of the timer tools (the user's crontab among them) and the marker the
// configurations' commands write to.
struct UsersCrontab
{
    const UsersUmask umask;
    TempDir root;
    const TimerFiles::FakeTools tools{root.file(QStringLiteral("tools"))};
    const Computer user{root, QStringLiteral("user"), root.file(QStringLiteral("exchange"))};
    const QString program = usersProgram(user.home);
    const QString documents = user.home + QStringLiteral("/home/Dokumente");
    const QString marker = root.file(QStringLiteral("lief"));

    void write(const QByteArray& table) const { writeFileAt(tools.folder + QStringLiteral("/crontab.table"), table); }
};
