#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QObject;

// The open and save dialogs, through the installed Prompter.
namespace StdDialoge {

// The filter as "description|pattern|description|pattern": a ready list stays as it is; "#" followed
// by extensions separated by "#" gives one pair per extension, "Word-Dateien" with "*.doc" and so on,
// "*" giving "Alle Dateien" with "*.*".
QString BuildFilter(const QString& filter);
// The pairs of a filter in either form.
QList<QPair<QString, QString>> FilterPairs(const QString& filter);

// Mode 0 open (the file must exist), 1 save (asks before overwriting), 2 save without that question.
// Starts in folder, or in the current folder when it is empty, proposing the file name. The chosen
// file, "" when cancelled: with a non-empty folder argument only the file's name, and folder receives
// the chosen file's folder with its trailing separator; with an empty one the whole path. The current
// folder is the same afterwards.
QString FileDialog(QObject* owner,
                   const QString& title,
                   QString& folder,
                   const QString& file,
                   const QString& filter,
                   const QString& defaultExtension,
                   int mode);
QString OpenFileDialog(QObject* owner,
                       const QString& title,
                       QString& folder,
                       const QString& file,
                       const QString& filter,
                       const QString& defaultExtension);
QString SaveFileDialog(QObject* owner,
                       const QString& title,
                       QString& folder,
                       const QString& file,
                       const QString& filter,
                       const QString& defaultExtension);

} // namespace StdDialoge
