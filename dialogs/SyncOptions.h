#pragma once

#include <QDialog>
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
class vuskSheet;

// The program-wide settings on six pages chosen from a list: Explorer registrations, the difference
// program, the HTTP proxy, the Sync-ID, the loading of the index and the scans, and the language. The form
// only switches pages, lays itself out, picks a program file and opens a web link; SyncOptionsSettings fills
// it from the stores and writes it back after "Ok". Tag: "*" after "Ok", "" after "Abbrechen"; both hide it.
// It has no close box.
class SyncOptions : public QDialog
{
    Q_OBJECT

public:
    explicit SyncOptions(QWidget* owner = nullptr);

    QString Tag;
    // The Sync-ID as filled: the folder that a new ID renames.
    QString ShownId;

    vuskSheet* vuskSheet1;   // the page list
    QLabel* LabelKopf;       // the header
    vuskButton* vuskButton1; // Ok
    vuskButton* vuskButton2; // Abbrechen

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

    // The six panels in list order.
    std::array<QFrame*, 6> pages() const { return {Picture2, Picture5, Picture6, Picture7, Picture8, Picture9}; }
    // The visible page (1 to 6), 0 when none.
    int currentPage() const;
    // The four proxy fields follow the box.
    void Check_HTTPProxy_Click();

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pageChosen();
    void pickDiffProgram();
    void answer(const QString& tag);
};
