#pragma once

#include "dialogs/PagedDialog.h"

#include <QString>

#include <array>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class vuskButton;

// The program-wide settings on six pages chosen from a list: Explorer registrations, the difference
// program, the HTTP proxy, the Sync-ID, the loading of the index and the scans, and the language. The form
// only switches pages, lays itself out, picks a program file and opens a web link; SyncOptionsSettings fills
// it from the stores and writes it back after "Ok".
class SyncOptions : public PagedDialog
{
    Q_OBJECT

public:
    explicit SyncOptions(QWidget* owner = nullptr);

    // The Sync-ID as filled: the folder that a new ID renames.
    QString ShownId;

    // Page 1, "Registry-Verknüpfungen" (three states: grey = leave as it is).
    QFrame* Picture2;
    QCheckBox* Check_ExtSync;
    QCheckBox* Check_ExtCrypt;
    QLabel* Label10;
    // Page 2, "Externe Programme".
    QFrame* Picture5;
    QLabel* Label6;
    QLineEdit* T_Diff;
    vuskButton* vuskButton3; // "..."
    QLabel* Label1;
    QLabel* Label8;
    QLabel* Label7; // web address of the recommended program, opened on click
    // Page 3, "Proxies".
    QFrame* Picture6;
    QCheckBox* Check_HTTPProxy;
    QLabel* Label11;
    QLineEdit* T_Server;
    QLabel* Label15;
    QLineEdit* T_Port;
    QLabel* Label14;
    QLineEdit* T_User;
    QLabel* Label13;
    QLineEdit* T_Passwd;
    // Page 4, "Sync-ID".
    QFrame* Picture7;
    QLabel* Label12;
    QLineEdit* T_ID;
    QLabel* Label16;
    // Page 5, "Cache".
    QFrame* Picture8;
    QGroupBox* Frame1;
    std::array<QRadioButton*, 2> Option1;
    QGroupBox* Frame2;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    // Page 6, "Sprache".
    QFrame* Picture9;
    QLabel* Label18;
    QListWidget* ListSprache;

    // The four proxy fields follow the box.
    void Check_HTTPProxy_Click();

protected:
    void layoutPages(int panelWidth, int panelHeight) override;

private:
    void pickDiffProgram();
};
