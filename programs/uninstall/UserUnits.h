#pragma once

#include <QList>
#include <QString>

// The units this system wrote into users' own unit folders (the runner's "vusk-autostart.service"), seen by
// root: root's own manager does not know them, yet a unit left enabled there runs the removed program at
// the end of every session of its user. Users come from the password database ($VUSK_PASSWD names
// another file in its format).
namespace UserUnits {

struct Unit
{
    QString user;
    uint uid = 0;
    uint gid = 0;
    QString home;
    QString file;    // <home>/.config/systemd/user/<unit> as its real path, inside the real home
    QByteArray text; // the unit as it was found: deleted only while it still is that file with that text
    quint64 device = 0;
    quint64 inode = 0;
};

// Every user's unit of that name that this system wrote (its first line is the mark) and whose
// ExecStart= or ExecStop= runs a program in folder.
QList<Unit> ofInstallation(const QString& unit, const QString& folder);

// Stops the unit through its user's manager (as that user; a user without a running manager has nothing
// running), disables it and deletes its file. "" when done, else what failed.
QString remove(const Unit& unit);

} // namespace UserUnits
