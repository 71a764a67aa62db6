#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The names of local folders compared ignoring case: a file whose name changed only in case is found under
// its new name. Each folder is listed once and the listing kept until forget(), so a run that looks up many
// missing files lists each folder once.
class FolderCase
{
public:
    struct Found
    {
        // The path as the folders hold it.
        QString path;
        // A missing name had more than one name of its folder that differs from it only in case.
        bool ambiguous = false;
    };

    // path (local, "/" separated) with each of its last `names` names that is missing taken as its folder
    // holds it, where exactly one name of the folder differs from it only in case. A name that is missing
    // in every case ends the look-up: the rest stays as given. With missing, the caller has just found path
    // missing as given, and it is not looked at again. The folder held (with its "/" at the end) and those
    // above it are there as named: the caller holds it open, walked to.
    Found resolve(const QString& path, int names, bool missing = false, const QString& held = {});
    // The listing of folder (with its "/" at the end) is read again at the next look-up.
    void forget(const QString& folder);

private:
    // Lower-case (folded) name -> the names of the folder.
    const QHash<QString, QStringList>& namesOf(const QString& folder);
    QHash<QString, QHash<QString, QStringList>> m_folders;
};
