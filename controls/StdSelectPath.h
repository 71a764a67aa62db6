#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QObject;
class vuskButton;
class vuskFileSelect;

// The modal folder chooser: a text box with the path above a folders-only browser that also lists the
// Outlook folders. The box and the tree follow each other: typing walks the tree as far as the typed folders
// exist, a click on a folder writes its path into the box. The answer is the box's text as it stands, not
// checked for existence; "" when the user cancels (also by closing the window).
class StdSelectPath : public QDialog
{
    Q_OBJECT

public:
    explicit StdSelectPath(QWidget* parent = nullptr);

    // Shows the chooser modally over frm (none when null) with the caption cap ("" keeps its own), the path
    // pfd and the browser flags flg after "onlypath " ("shellfolders" adds the special folders). Returns
    // the chosen path, "" when cancelled.
    static QString SelectPath(QObject* frm, const QString& cap, const QString& pfd, const QString& flg = QString());
    // Answers a browser's Extension for a location outside the local file system (the Outlook root): the
    // folder names of pfd into lstpaths and, when lstfiles is given, its item names; nothing when it
    // cannot be reached.
    static void listOutlook(const QString& pfd, QStringList* lstfiles, QStringList& lstpaths);

    QLabel* LabelVar;
    QLineEdit* Text1;
    vuskFileSelect* vuskFileSelect1;
    vuskButton* vuskButton1; // "Abbrechen"
    vuskButton* vuskButton2; // "Ok"
    // "*" after Ok, "" otherwise.
    QString Tag;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void textChanged(const QString& text);
    void folderClicked(const QString& path);

    // False while the tree is moved to the box's text, so the tree's selection does not write back.
    bool m_sync = true;
};
