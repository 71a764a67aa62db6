#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for one test, removed afterwards, with small helpers to lay out files.
class TempDir
{
public:
    TempDir();

    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const;

    // Writes bytes to a file below the folder, creating its parent folders.
    QString write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

    // An entry below the folder that is there, is no folder, and that nobody can open, root included: the
    // node of a Unix socket (open gives ENXIO). Empty when it cannot be made.
    QString unopenable(const QString& relative) const;

private:
    QTemporaryDir dir_;
};
