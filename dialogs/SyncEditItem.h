#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class vuskButton;
class vuskFileSelect;

// One layout for two uses: the properties of a configuration's item (name, ID, up to three version lines)
// and the question for the folder of a directory variable. The caller fills the labels, calls Init, shows
// the form and reads Tag ("*" Ok, "" Abbrechen, Esc or closing) and TextVar. Ok refuses an empty folder
// while the folder box is shown, and empties the box when it is hidden, so the caller defines nothing.
class SyncEditItem : public QDialog
{
    Q_OBJECT

public:
    explicit SyncEditItem(QWidget* owner = nullptr);

    QLabel* Label1;
    QLabel* LabelFile;
    QLabel* LabelVar;
    QLineEdit* TextVar;
    vuskFileSelect* vuskFileSelect1; // folders only
    QLabel* Label2;
    QLabel* LabelID;
    std::array<QLabel*, 4> LabelVersion; // 0 the heading, 1 to 3 the lines
    vuskButton* vuskButton1;             // Abbrechen
    vuskButton* vuskButton2;             // Ok
    QString Tag;

    // Puts the path into the folder box and opens the browser down to it.
    void Init(const QString& path);
    // The browser's height in twips (the callers without ID and versions give it 4600).
    void SetBrowserHeight(int twips);

    // A version line: the date, the size, the checksum when known and the state's name.
    static QString VersionLine(const QString& date, qint64 size, const QString& crc, const QString& state);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void okClicked();
    // A typed local folder that is not there: made when the user says so; false to stay in the dialog.
    bool makeMissingFolder();

    bool m_pickerLinked = true;
};
