#pragma once

#include <QDialog>
#include <QString>

class vuskButton;
class vuskSheet;

// The choice among the configurations that share one file-manager action: one row per file, "Ok" takes the
// selected one. Tag is the answer: "*" for Ok, "" for Abbrechen (also Esc and the window's close).
class SyncTarget : public QDialog
{
    Q_OBJECT

public:
    explicit SyncTarget(QWidget* parent = nullptr);

    vuskSheet* vuskSheet1 = nullptr;
    vuskButton* vuskButton2 = nullptr; // Ok
    vuskButton* vuskButton1 = nullptr; // Abbrechen
    QString Tag;

    // Lists the files with row 1 selected, shows the dialog modally under the caption, and gives the chosen
    // file; "" when cancelled.
    static QString Choose(const QStringList& files, const QString& caption);
};
