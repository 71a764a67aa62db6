#pragma once

#include <QDialog>
#include <QPair>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The connection-failed dialog ("Verbindung") of a web request made with proxy prompting: it shows the HTTP
// proxy the request used, lets the user switch it on or off, edit server, port, user and password, keep the
// setting, and answer in Tag: "*" Wiederholen (Enter), "" Abbrechen (Esc), "-" Offline arbeiten. It holds
// no connection logic: the HTTP client fills it, shows it and acts on the answer (Install).
class StdProxy : public QDialog
{
    Q_OBJECT

public:
    explicit StdProxy(QWidget* parent = nullptr);

    // Fills the fields from a proxy text ([user ":" password "@"] server [":" port], user and password
    // scrambled or plain with backslash escapes, read as the HTTP client reads them); "" unticks
    // "Proxy-Server verwenden" and empties the fields.
    void setProxy(const QString& text);
    // "" while "Proxy-Server verwenden" is unticked; else the scrambled user ":" scrambled password "@" when
    // either is given, the server, and ":" port when a port is given (server and port trimmed).
    QString Proxy() const;
    // "Einstellung speichern" is ticked.
    bool SaveProxy() const;
    // Says why the request failed, under the headline: a proxy that wants a login (407), a refusal (403),
    // or a server that could not be reached (0, with the client's reason). A login wanted puts the cursor
    // into the login fields.
    void setReason(qint16 status, const QString& reason);

    // The answer after the dialog closed.
    QString Tag;

    QLabel* Picture1;
    QLabel* Label1;
    QLabel* Label6; // why the request failed
    QFrame* Frame1;
    QCheckBox* Check1; // "Proxy-Server verwenden"
    QLabel* Label2;
    QLineEdit* Text1; // server
    QLabel* Label3;
    QLineEdit* Text2; // port
    QLabel* Label4;
    QLineEdit* Text3; // user
    QLabel* Label5;
    QLineEdit* Text4;  // password
    QCheckBox* Check2; // "Einstellung speichern"
    QPushButton* C_Offline;
    QPushButton* Command1; // "Abbrechen"
    QPushButton* Command2; // "Wiederholen"

    // The system's proxy as server and port: host and port of an http_proxy value ("http://user:pw@host:3128/"
    // or "host:3128"); "" parts when the value gives none.
    static QPair<QString, QString> SystemProxy(const QString& environmentValue);

    // Makes this dialog the one the HTTP client shows when a request with proxy prompting fails.
    static void Install();

public Q_SLOTS:
    // Esc and the window manager's close answer "Abbrechen".
    void reject() override;

private:
    void Check1_Click();
    // Gives the reason the lines it needs, moving what lies below it down.
    void fitReason();
    void answer(const QString& tag);
    void loadCaptions();
};
