#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class vuskButton;

// The login prompt for a location whose user or password is "?". It has no answer of its own: the caller
// reads both boxes however the form was closed. The password is echoed as dots.
class SyncAuth : public QDialog
{
    Q_OBJECT

public:
    explicit SyncAuth(QWidget* owner = nullptr);

    QLabel* Label1;
    QLineEdit* T_User;
    QLabel* Label2;
    QLineEdit* T_Passwd;
    vuskButton* vuskButton1; // Ok

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
};
