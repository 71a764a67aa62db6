#pragma once

#include <QString>

class QObject;

// The controls of the per-file question that the core fills before the modal show and reads afterwards.
struct vuskSyncMsgBoxFields
{
    struct OptionButton
    {
        QString Caption;
        bool Enabled = true;
        bool Value = false; // selected
    };

    QString Caption;
    QString Frame1Caption; // the file's situation
    OptionButton Option1;  // first offered action
    OptionButton Option2;  // second offered action
    OptionButton Option3;  // "keine Aktion"
    // The small button that fetches the file to another place; it stands beside Option1 or Option2.
    bool Command_SaveAsVisible = false;
    qint16 Command_SaveAsOption = 1;
    QString Command_SaveAsTag; // "" = the file's own place, else the alternative target picked
    bool Check1 = false;       // "alle weiteren Aktionen genauso"
    bool Check2 = false;       // "alle weiteren Aktionen IMMER genauso"
    bool vuskButton_DiffEnabled = false;
    QString Info;     // shown by "weitere Infos"
    QString filename; // the file's own place
    // After the show: "" Ok, "*" Abbrechen, "retry" Wiederholen, "diff" Differenz zeigen.
    QString Tag;
    // The option a run that nobody can be asked takes: 3 "keine Aktion", or 1 or 2 where leaving the file
    // alone would let a deletion on the other side win over a change made here.
    qint16 UnattendedOption = 3;
};

// The controls of the item dialog when it asks for the folder of a directory variable.
struct SyncEditItemFields
{
    QString LabelFile;
    bool TextVarEnabled = true;
    QString TextVar; // the dialog's Init with this path before the show; the entered folder afterwards
    QString Label1;
    bool Label2Visible = true;
    bool LabelVersion0Visible = true;
    QString LabelVar;
    bool vuskButton1Visible = true; // the cancel button
    int vuskFileSelect1Height = 0;  // twips; 0 keeps the dialog's own height
    QString Tag;                    // after the show: "*" OK, "" otherwise
};

// The key dialog: the key field is emptied before the show.
struct SyncKeyFields
{
    QString T_Key;              // at most 16 characters
    bool Label2Visible = false; // "falscher Schlüssel!"
    QString Tag;                // after the show: "*" OK, "" cancel
};

// The login dialog "Authentifizierung": only an OK button; both boxes are read afterwards.
struct SyncAuthFields
{
    QString T_User;
    QString T_Passwd;
};

// The modal dialogs that the core shows while it works. The program installs its real dialogs at start;
// tests install a scripted implementation; without either, SyncDialogsUnattended answers.
// Every call shows its dialog modally and returns when it is closed; a closed window counts as cancel.
class SyncDialogs
{
public:
    virtual ~SyncDialogs() = default;

    // The per-file question; fields.Tag and the controls hold the answer afterwards.
    virtual void ShowMsgBox(vuskSyncMsgBoxFields& fields) = 0;
    // The item dialog asking for a folder; fields.Tag and fields.TextVar hold the answer afterwards.
    virtual void ShowEditItem(SyncEditItemFields& fields) = 0;
    // The key prompt; fields.Tag and fields.T_Key hold the answer afterwards.
    virtual void ShowKey(SyncKeyFields& fields) = 0;
    // The login prompt; fields.T_User and fields.T_Passwd hold the answer afterwards.
    virtual void ShowAuth(SyncAuthFields& fields) = 0;
    // The folder dialog over owner (none when null) with the caption ("" keeps the dialog's own), the start
    // path and the browser flags after "onlypath "; the chosen path, or "" when cancelled.
    virtual QString
    SelectPath(QObject* owner, const QString& caption, const QString& startPath, const QString& flags) = 0;

    // The installed dialogs, or the unattended answers when none are installed.
    static SyncDialogs& Current();
    // Installs dialogs for the whole process (not owned); nullptr goes back to the unattended answers.
    static void Install(SyncDialogs* dialogs);
    // True while no dialogs are installed: nobody answers, every question gets its unattended answer.
    static bool Unattended();
};

// Answers for runs without anyone at the screen: every question gets its cancel answer, and the per-file
// question "keine Aktion" for that file, so nothing is changed without a person's consent and the run goes
// on. Each answer is written to the log as a warning.
class SyncDialogsUnattended : public SyncDialogs
{
public:
    void ShowMsgBox(vuskSyncMsgBoxFields& fields) override;
    void ShowEditItem(SyncEditItemFields& fields) override;
    void ShowKey(SyncKeyFields& fields) override;
    // Keeps what the boxes were filled with (OK is the only answer), so a "?" stays unanswered.
    void ShowAuth(SyncAuthFields& fields) override;
    QString SelectPath(QObject* owner, const QString& caption, const QString& startPath, const QString& flags) override;
};
