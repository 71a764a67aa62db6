#pragma once

#include "dialogs/PagedDialog.h"

#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QRadioButton;
class PromptPage;
class SyncDocument;
class vuskButton;
class vuskSync_Flags;
class vuskUmfang;

// What the configuration wizard hands to its special options: its working configuration and parsed flags,
// and the state of its data-option boxes.
struct SyncWizardExContext
{
    SyncDocument* syncdoc = nullptr;
    vuskSync_Flags* Flags = nullptr;
    bool readonly = false;   // "Nur lesender Zugriff auf den Sync-Folder"
    bool writeonly = false;  // "Nur schreibender Zugriff auf den Sync-Folder"
    bool versioning = false; // "Versionierung" ticked
    qint16 Mode = 0;         // the wizard's mode, 1 to 5
};

// The less common settings of a configuration on nine pages: the run's questions, extra stored
// information, deleting and the change test, reconnecting and dial-up, the scope rules, the data files'
// name pattern, DeltaSync, the retention of versions and the scripts around a run. It keeps no data: Edit
// copies the wizard's values in, shows it and copies them back after "Ok".
class SyncWizardEx : public PagedDialog
{
    Q_OBJECT

public:
    explicit SyncWizardEx(QWidget* owner = nullptr);

    // The opening handler: fills the dialog from the context, shows it modally over owner and, after
    // "Ok", writes the controls back into the configuration and the flags. Returns Tag.
    static QString Edit(QWidget* owner, SyncWizardExContext& context);
    // Whether the wizard's "Verschlüsselung der Daten" may be enabled afterwards.
    static bool EncryptionAllowed(const SyncDocument& syncdoc);
    // The number a text begins with (blanks skipped, a sign and a decimal point taken; 0 when none).
    static double LeadingNumber(const QString& text);

    QFrame* Picture1; // "Nachfrage": the prompt settings, with the code being edited
    PromptPage* Prompts;
    QFrame* Picture2a; // "Umfang"
    QLabel* Label10;
    QCheckBox* Check_Version;
    QCheckBox* Check_Attribute;
    QLabel* Label11;
    QCheckBox* Check_Admin;
    QLabel* Label16;
    QCheckBox* Check_RegisterOcx;
    QLabel* Label18;
    QLabel* Label19;
    QLineEdit* T_Encrypt;
    QFrame* Picture2b; // "Beim Abgleich"
    QLabel* Label9;
    std::array<QRadioButton*, 3> OptionDelete;
    QLineEdit* T_Delete;
    vuskButton* vuskButton7;
    QCheckBox* Check_DelVerz;
    QLabel* Label5;
    QCheckBox* Check_Date;
    QCheckBox* Check_Len;
    QCheckBox* Check_CRC;
    QLabel* Label13;
    QCheckBox* Check_ResetArchivBitUpload;
    QCheckBox* Check_ResetArchivBitDownload;
    QFrame* Picture2c; // "Verbindung"
    QCheckBox* Check_Reconnect;
    QLineEdit* T_ReconnectRetries;
    QLabel* Label3;
    QLineEdit* T_ReconnectWait;
    QLabel* Label4;
    QCheckBox* Check_PPPConnect;
    QLabel* Label8;
    QComboBox* ComboPPP;
    QCheckBox* Check_PPPDisconnect;
    QFrame* Picture3; // "Filter": the scope-rule lists
    vuskUmfang* vuskUmfang1;
    QFrame* Picture4; // "Dateinamen"
    QLabel* Label6;
    std::array<QRadioButton*, 5> Option2; // 1 to 4 used
    QLabel* LabelHelpCombo1;
    QLabel* Label17;
    QLineEdit* T_FilePattern;
    vuskButton* vuskButton6;
    QFrame* Picture5; // "Delta Sync"
    QCheckBox* Check_MemStick;
    QLabel* Label_Mem;
    QFrame* Picture6b;                          // "Versionierung"
    std::array<QLabel*, 3> LabelSonstiges;      // 1 and 2 used
    std::array<QLineEdit*, 3> T_Sonstiges;      // 1 and 2 used
    std::array<QLabel*, 3> LabelDescrSonstiges; // 1 and 2 used
    QFrame* Picture7;                           // "Skripte"
    QLabel* Label14;
    QLineEdit* T_ScriptPre;
    vuskButton* vuskButton4;
    QLabel* Label15;
    QLineEdit* T_ScriptPost;
    vuskButton* vuskButton5;

    // The retention boxes: enabled with their label and given the text.
    void SetSonstiges(int index, const QString& text);
    QString GetSonstiges(int index) const;

    // Each time the dialog becomes the active window again (shown, or back from the folder chooser or the
    // rule editor): the selected storage option writes its pattern, the prompt list is built anew.
    void Activate();

protected:
    void layoutPages(int panelWidth, int panelHeight) override;
    void showEvent(QShowEvent* event) override;

private:
    // The pages with the options of their kind, built in the order of the list, then their signals.
    void buildScopePage();
    void buildRunPage();
    void buildConnectionPage();
    void buildFileNamePage();
    void buildDeltaSyncPage();
    void buildVersionPage();
    void buildScriptPage();
    void connectPages();
    void reconnectClicked();
    void deleteOptionClicked(int index);
    void pickDeleteFolder();
    void filePatternChanged(const QString& text);
    void storageOptionClicked();
    void showVariables();
    void pickScript(QLabel* label, QLineEdit* box);
    void fill(SyncWizardExContext& context);
    void store(SyncWizardExContext& context) const;

    QString m_standardCode; // the answer code's standard when the dialog opened
};
