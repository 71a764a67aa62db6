/*
 * Turns filter texts into description and pattern pairs and runs the file dialog through the
 * current Prompter. The filter goes through BuildFilter to its long form and through FilterPairs
 * into the list that the Prompter receives. FileDialog does the work for the open and save
 * variants, which differ only in the mode they pass. Its folder argument is both input and output,
 * and whether it came in empty decides the form of the result.
 */
#include "base/StdDialoge.h"

#include "base/Prompter.h"
#include "base/StdModulText.h"

#include <QDir>
#include <QStringList>

namespace StdDialoge {

namespace {

// Descriptions by extension, as name=value pairs separated by "|". They are only the front part of
// the shown text; BuildFilter appends "-Dateien".
const QString ExtensionTable = QStringLiteral(
    "doc=Word|xls=Excel|ppt=Powerpoint|html=Web|mht=Webarchiv|bmp=Bitmap|jpg=Jpeg|csv=CSV|log=Log|"
    "quesmar=Quesmar|mdb=Access-Datenbank|ini=Ini|txt=Text|exe=Anwendungs|dat=Quesmar-Daten|kelv=Klimbar|"
    "tree=Sorvath Baum|sorvath=Sorvath");

} // namespace

// "#doc#*" becomes "Word-Dateien|*.doc|Alle Dateien|*.*". An extension for which the table gives
// no description stands for itself, so "xyz" would show as "xyz-Dateien".
QString BuildFilter(const QString& filter)
{
    if (!filter.startsWith(u'#'))
        return filter;
    QStringList parts;
    const QStringList extensions = filter.mid(1).split(u'#');
    for (const QString& extension : extensions) {
        if (extension == u"*") {
            parts << QStringLiteral("Alle Dateien") << QStringLiteral("*.*");
            continue;
        }
        QString description = StdModul::GetPropertyValue(ExtensionTable, extension);
        if (description.isEmpty())
            description = extension;
        parts << description + QStringLiteral("-Dateien") << QStringLiteral("*.") + extension;
    }
    return parts.join(u'|');
}

QList<QPair<QString, QString>> FilterPairs(const QString& filter)
{
    QList<QPair<QString, QString>> pairs;
    const QStringList parts = BuildFilter(filter).split(u'|');
    // Steps over whole pairs, so a last part without a partner is dropped. An empty filter splits
    // into one empty part and gives no pairs.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts.at(i).isEmpty() && parts.at(i + 1).isEmpty())
            continue;
        pairs.append({parts.at(i), parts.at(i + 1)});
    }
    return pairs;
}

QString FileDialog(QObject* owner,
                   const QString& title,
                   QString& folder,
                   const QString& file,
                   const QString& filter,
                   const QString& defaultExtension,
                   int mode)
{
    // Taken before the dialog and set again right after it, ahead of the return for a cancelled
    // choice, so that the current folder is restored on both ways out.
    const QString current = QDir::currentPath();
    Prompter::FileChoice choice;
    choice.mode = mode == 0   ? Prompter::FileMode::Open
                  : mode == 1 ? Prompter::FileMode::Save
                              : Prompter::FileMode::SaveWithoutOverwriteQuestion;
    choice.owner = owner;
    choice.title = title;
    // The fallback goes into choice only. The folder argument must stay empty, because it is
    // tested again below to choose between the full path and the bare name.
    choice.folder = folder.isEmpty() ? current : folder;
    choice.file = file;
    choice.filter = FilterPairs(filter);
    choice.defaultExtension = defaultExtension;
    const QString chosen = Prompter::current().chooseFile(choice);
    QDir::setCurrent(current);
    if (chosen.isEmpty())
        return QString();
    if (folder.isEmpty())
        return chosen;
    // "/data/plans/a.txt" has its last slash at 11: folder becomes "/data/plans/" and "a.txt" is
    // returned. On a cancelled dialog folder keeps its old value.
    const qsizetype cut = chosen.lastIndexOf(u'/');
    folder = chosen.left(cut + 1);
    return chosen.mid(cut + 1);
}

QString OpenFileDialog(QObject* owner,
                       const QString& title,
                       QString& folder,
                       const QString& file,
                       const QString& filter,
                       const QString& defaultExtension)
{
    return FileDialog(owner, title, folder, file, filter, defaultExtension, 0);
}

QString SaveFileDialog(QObject* owner,
                       const QString& title,
                       QString& folder,
                       const QString& file,
                       const QString& filter,
                       const QString& defaultExtension)
{
    // Mode 2, saving without the overwrite question, is reached only by calling FileDialog
    // directly.
    return FileDialog(owner, title, folder, file, filter, defaultExtension, 1);
}

} // namespace StdDialoge
