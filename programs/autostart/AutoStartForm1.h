#pragma once

#include <QAbstractButton>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;

// A square button that shows a drawn symbol on the face colour of the window "Windows beenden".
class PictureButton : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Symbol { Logoff, Shutdown, Reboot };

    PictureButton(Symbol symbol, QWidget* parent);
    QSize sizeHint() const override { return QSize(41, 41); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol;
};

// The window "Windows beenden": the user chooses how the session ends after the shutdown list, and may
// store the choice as the default. It stays until the session ends; "Abbrechen" (also Esc) closes it and
// the session goes on.
class AutoStartForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit AutoStartForm1(QWidget* owner);

    PictureButton* Command1; // log off
    PictureButton* Command2; // shut down
    PictureButton* Command3; // restart
    QPushButton* Command4;   // "Abbrechen"
    QCheckBox* Check1;       // store the choice
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;

Q_SIGNALS:
    // "logoff", "shutdown" or "reboot"; stored first when Check1 is ticked.
    void chosen(const QString& choice);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void choose(const QString& choice);
};
