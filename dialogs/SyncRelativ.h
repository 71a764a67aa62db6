#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class SyncDocument;
class vuskButton;
class vuskFileSelect;
class vuskMenuBar;
class vuskSheet;

// The add-file dialog: the user picks one file (kind "File") or one folder (kind "Path") and decides how
// its name is stored, as an absolute path or relative to a directory variable ("$" and a key standing for
// a base folder). Every ancestor folder of the choice is offered as a base, with the variable of the
// configuration that names exactly that folder, else a free key made of the folder's name.
//
// The dialog changes nothing itself. The caller sets Sync (or leaves it null: no variables are looked up),
// calls Init, shows the form modally and, on Tag "*", reads
//   LabelResult     the name to store: the absolute path without trailing separator, or "$", the key and
//                   the rest below the base folder with "\" between the names ("$Projekt\plan.doc")
//   LabelVarResult  "$", the key, "=" and the base folder without trailing separator, "" for an absolute
//                   name; the key never holds "=", so the first "=" ends it.
// Ok sets LastAddFolder; Abbrechen and the close box leave it.
class SyncRelativ : public QDialog
{
    Q_OBJECT

public:
    explicit SyncRelativ(QWidget* owner = nullptr);
    ~SyncRelativ() override;

    // The start folder of a dialog opened without a file, for the whole process: the main window sets it to
    // the current folder when it starts; Ok sets it to the accepted folder. Empty: the current folder.
    static QString LastAddFolder;

    // kind "Path" opens in folder mode, any other kind in file mode. A non-empty file is selected in the
    // browser; an empty one is replaced by what the browser selects for LastAddFolder.
    void Init(const QString& kind, const QString& file);

    bool isFile = true;
    SyncDocument* Sync = nullptr;
    QString Tag;

    vuskMenuBar* vuskMenuBar1;
    QWidget* Picture1;
    QLabel* LabelCaption;
    QLineEdit* T_Name;
    vuskFileSelect* vuskFileSelect1;
    QWidget* Picture2;
    QRadioButton* Option1; // absolute
    QRadioButton* Option2; // relative
    QLabel* Label3;
    QLabel* Label1;
    vuskSheet* vuskSheet1; // the candidate base folders
    QLabel* Label2;
    QLineEdit* TextVar;
    QStringList List1; // the proposed reference of each candidate row
    QLabel* Label4;
    QLabel* LabelResult;
    QLabel* LabelVar;
    QLabel* LabelVarResult;
    vuskButton* vuskButton1; // Abbrechen
    vuskButton* vuskButton2; // Ok

    // The key a folder name proposes: its letters, digits and "_"; "Verzeichnis" when none is left.
    static QString KeyProposal(const QString& folderName);
    // True for "$" followed by letters, digits and "_" only.
    static bool IsVariableReference(const QString& reference);

    void reject() override;

private:
    void ListBaseFolders();
    void UpdateResult();
    void setName(const QString& path);
    void nameChanged();
    void nameTyped(const QString& text);
    void baseChosen();
    void absoluteChosen(bool absolute);
    void pickerClicked(const QString& file);
    void okClicked();

    bool m_pickerLinked = true;
};
