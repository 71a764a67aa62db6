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

private:
    QTemporaryDir dir_;
};
