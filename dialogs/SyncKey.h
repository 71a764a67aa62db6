#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class vuskButton;

// The key prompt: up to 16 characters, echoed as dots. Ok stays disabled while the box is empty. A
// button sets Tag ("*" Ok, "" Abbrechen) and hides the form without clearing it, so a caller can show it
// again with the entered key and the red "falscher Schlüssel!" line. Esc and closing are Abbrechen.
class SyncKey : public QDialog
{
    Q_OBJECT

public:
    explicit SyncKey(QWidget* owner = nullptr);

    QLabel* Label1;
    QLineEdit* T_Key;
    QLabel* Label2;          // "falscher Schlüssel!", hidden at first
    vuskButton* vuskButton2; // Abbrechen
    vuskButton* vuskButton1; // Ok
    QString Tag;

    void reject() override;
};
