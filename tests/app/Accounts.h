#pragma once

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <unistd.h>

// Accounts of one test, made with groupadd and useradd and removed with it.
struct Accounts
{
    QStringList users;
    QStringList groups;
    QString error;

    Accounts() = default;
    Accounts(const Accounts&) = delete;
    Accounts& operator=(const Accounts&) = delete;
    ~Accounts()
    {
        for (const QString& user : std::as_const(users))
            quietly(QStringLiteral("userdel"), {user});
        for (const QString& group : std::as_const(groups))
            quietly(QStringLiteral("groupdel"), {group});
    }
    static void quietly(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.start(program, args);
        process.waitForFinished(60000);
    }
    bool run(const QString& program, const QStringList& args)
    {
        QProcess process;
        process.start(program, args);
        if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
            return true;
        error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    // A user with a private group of the same name (as desktop distributions make them).
    bool addUser(const QString& name)
    {
        quietly(QStringLiteral("userdel"), {name});
        quietly(QStringLiteral("groupdel"), {name});
        if (!run(QStringLiteral("useradd"), {QStringLiteral("-U"), QStringLiteral("-M"), name}))
            return false;
        users << name;
        groups << name;
        return true;
    }
    // A user whose primary group is group, which other users have as theirs too (useradd -g users, as many
    // systems make every user).
    bool addUserIn(const QString& name, const QString& group)
    {
        quietly(QStringLiteral("userdel"), {name});
        if (!run(QStringLiteral("useradd"), {QStringLiteral("-g"), group, QStringLiteral("-M"), name}))
            return false;
        users << name;
        return true;
    }
    // The stranger vuskfremd and the team vusktrteam of root (who runs the tests, as the user) and the stranger.
    bool addStrangersTeam()
    {
        return addUser(QStringLiteral("vuskfremd")) &&
               addGroup(QStringLiteral("vusktrteam"), {QStringLiteral("root"), QStringLiteral("vuskfremd")});
    }
    // The user vuskeigen, a colleague, and the team group of the two.
    bool addTeam()
    {
        return addUser(QStringLiteral("vuskeigen")) && addUser(QStringLiteral("vuskkollege")) &&
               addGroup(QStringLiteral("vuskteam"), {QStringLiteral("vuskeigen"), QStringLiteral("vuskkollege")});
    }
    bool addGroup(const QString& name, const QStringList& members)
    {
        quietly(QStringLiteral("groupdel"), {name});
        if (!run(QStringLiteral("groupadd"), {name}))
            return false;
        groups << name;
        return members.isEmpty() ||
               run(QStringLiteral("gpasswd"), {QStringLiteral("-M"), members.join(QLatin1Char(',')), name});
    }
    static uint idOf(const QString& name, bool group)
    {
        QProcess id;
        id.start(QStringLiteral("id"), {group ? QStringLiteral("-g") : QStringLiteral("-u"), name});
        id.waitForFinished();
        return QString::fromLatin1(id.readAllStandardOutput()).trimmed().toUInt();
    }
    static uint gidOfGroup(const QString& name)
    {
        QProcess get;
        get.start(QStringLiteral("getent"), {QStringLiteral("group"), name});
        get.waitForFinished();
        return QString::fromLatin1(get.readAllStandardOutput()).section(QLatin1Char(':'), 2, 2).toUInt();
    }
};

// Gives the user and group what lies below folder, folder itself too.
inline void chownTree(const QString& folder, uint user, uint group)
{
    const auto own = [&](const QString& path) { ::lchown(QFile::encodeName(path).constData(), user, group); };
    own(folder);
    QDirIterator it(
        folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        own(it.next());
}
