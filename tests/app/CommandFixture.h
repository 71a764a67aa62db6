#pragma once

#include "AppFixture.h"

#include "core/CommandAllowances.h"

// A command that appends its word to the marker file, through the shell.
inline QString marking(const QString& word, const QString& marker)
{
    return QStringLiteral("/bin/sh -c \"echo %1 >> '%2'\"").arg(word, marker);
}

// A configuration "NAME.sync" in folder, its documents in an empty folder beside it: a run has nothing to
// transfer. extra goes into its header.
inline QString
emptyConfiguration(const QString& folder, const QString& name, const QString& exchange, const QString& extra)
{
    const QString docs = folder + QStringLiteral("/") + name + QStringLiteral("-daten");
    QDir().mkpath(docs);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".sync");
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(TextFile::encode(QStringLiteral("Name=") + name + QStringLiteral("\r\nType=pellvar\r\nSyncFolder=") +
                               exchange + QStringLiteral("\r\nReconnect=1/0\r\n") + extra +
                               QStringLiteral("\r\n$Docs=") + docs + QStringLiteral("\r\n\r\nPath=$Docs, scan\r\n")));
    return file;
}

// A configuration in folder whose ScriptPre appends its name to the marker.
inline QString marked(const TempDir& root, const QString& folder, const QString& name, const QString& marker)
{
    return emptyConfiguration(folder,
                              name,
                              root.file(name + QStringLiteral("-austausch")) + QLatin1Char('/'),
                              QStringLiteral("ScriptPre=") + marking(name, marker) + QStringLiteral("\r\n"));
}

// The store of the program started with this home: the user's own settings.
inline QString usersStore(const QString& home)
{
    return home + QStringLiteral("/xdg_config_home/vusk/registry.txt");
}

// Allows a command in a store file, as the options would in the program that keeps it.
inline void allowInStore(const QString& store, const QString& configuration, const QString& command)
{
    RegistryStore::instance().setLocation(store);
    CommandAllowances::Allow(configuration, command);
    RegistryStore::instance().setLocation(RegistryStore::defaultLocation());
}

// Allows a command in the settings of the program started with this home.
inline void allowIn(const QString& home, const QString& configuration, const QString& command)
{
    allowInStore(usersStore(home), configuration, command);
}

// The user's own installation of the program started with this home: the real program, without its
// debugging data, in the home's "bin", which nobody else may change (so it may register).
inline QString usersProgram(const QString& home)
{
    const QString folder = home + QStringLiteral("/home/bin");
    QDir().mkpath(folder);
    for (const QString& mine : QStringList{home + QStringLiteral("/home"), folder})
        QFile::setPermissions(mine, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString program = folder + QStringLiteral("/sync");
    copyStripped(QStringLiteral(SYNC_PROGRAM), program);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}
