#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class vuskButton;

// The proxy of a location: server, port, user and password (echoed as dots). Both buttons hide the form;
// Tag is "*" after Ok and "" after Abbrechen, Esc or closing.
class SyncProxy : public QDialog
{
    Q_OBJECT

public:
    explicit SyncProxy(QWidget* owner = nullptr);

    QLabel* Label1;
    QLineEdit* T_Server;
    QLabel* Label2;
    QLineEdit* T_Port;
    QLabel* Label3;
    QLineEdit* T_User;
    QLabel* Label4;
    QLineEdit* T_Passwd;
    vuskButton* vuskButton1; // Abbrechen
    vuskButton* vuskButton2; // Ok
    QString Tag;

    void reject() override;
};
