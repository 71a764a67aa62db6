#pragma once

#include <QDialog>

class QLabel;
class vuskButton;

// The about box: the program's name with its version ("Tandrel, Version 3.0"), the build number with five
// digits ("Build 00004") and a link to the maker's page, which opens in the browser. "Ok" closes it.
class SyncHelp : public QDialog
{
    Q_OBJECT

public:
    // The version is the application's "major.minor.revision".
    explicit SyncHelp(QWidget* owner = nullptr);

    // The maker's page; the link is hidden while it is empty.
    static inline QString MakerAddress;

    QLabel* Label1;
    QLabel* Label4;
    QLabel* Label3;
    vuskButton* vuskButton1;
};
