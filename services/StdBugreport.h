#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>

class HttpClient;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class ReportArchive;
class SyncDocument;
class vuskButton;
class vuskSheet;

// The problem report ("Problem-Bericht senden"): a short and a detailed description, the address the
// support answers to and, optionally, the program's files with a dump of its registry keys as "report.zip",
// posted as a form to the support server. The server answers "OK" and a case ID, which is kept under
// HKEY_CURRENT_USER "Software\KAVOR AG\Cases\<ID>" ("Titel", "EMail"), so that a later report can add to the
// case. The caller creates the form, calls Init and shows it modally.
//
// Success is status 200, a first line "OK" and a case ID of letters, digits, ".", "_" and "-" (at most 64).
// A failed post leaves everything typed in place for another try. The archive is built once per opening,
// in a private folder that goes when the form closes; its copies carry no password, key, proxy setting or
// key-test record. Reports go only over https, and only after the user saw everything they carry
// (ReportPreview) and clicked "Senden".
class StdBugreport : public QDialog
{
    Q_OBJECT

public:
    explicit StdBugreport(QWidget* parent = nullptr);
    ~StdBugreport() override;

    // Keeps the product name and the files; offers "Log-Dateien des Programms mitsenden" (ticked) and
    // "Info" exactly when there is a file.
    void Init(const QString& productName, const QStringList& files);

    // Where reports go: the ini file's [Global] "SupportUrl"; "" when none is set.
    static QString SupportAddress();
    // What the main window sends: with a configuration open its file, log and the index copies "1.dat" and
    // "2.dat", then the ini file (made absolute), whether or not they exist.
    static QStringList ProgramFiles(const SyncDocument& open);
    // The main window's command "Problem-Bericht senden...": the form over owner for the product "Tandrel"
    // and ProgramFiles; without a support address a message says how to set one.
    static void ShowReport(QWidget* owner, const SyncDocument& open);

    QString ProductName;
    QStringList Files;
    QString CaseId;    // the case being continued, "" for a new one; the server's ID after success
    QString ReportZip; // the archive once built
    QString Address;   // the post's target; SupportAddress() when the form is made
    std::unique_ptr<HttpClient> http;

    // Case-list page.
    QWidget* Picture3;
    QLabel* Label7;
    vuskSheet* vuskSheet1;
    vuskButton* vuskButton4; // "Abbrechen"
    vuskButton* vuskButton3; // "Weiter >>"
    // Report page.
    QWidget* Picture2;
    QLabel* Label1;
    QLineEdit* Text1; // short description
    QLabel* Label2;
    QPlainTextEdit* Text2; // detailed description
    QLabel* Label3;
    QLineEdit* Text3; // e-mail address
    QLabel* Label4;
    QCheckBox* Check2;       // "Diesen Bericht als Kopie erhalten"
    QCheckBox* Check1;       // "Log-Dateien des Programms mitsenden"
    vuskButton* vuskButton2; // "Info"
    vuskButton* vuskButton5; // "Abbrechen"
    vuskButton* vuskButton1; // "Bericht jetzt absenden"
    QLabel* Picture1;        // progress strip of the post

    // A case ID the form accepts (it becomes a registry key name).
    static bool ValidCaseId(const QString& id);
    // Reports go only over https: the address starts with "https://".
    static bool SecureAddress(const QString& address);
    static QString NotSecureText(const QString& address);

public Q_SLOTS:
    // Closing in any way ends a running post and removes the archive.
    void done(int result) override;

private:
    void loadCaptions();
    void loadCases();
    void showReportPage();
    void vuskButton3_Click();
    void vuskSheet1_DblClick(qint32 row, qint16 col);
    void vuskButton2_Click();
    void vuskButton1_Click();
    bool BuildReportZip();
    void http_Progress(qint64 bytes, qint64 bytestotal);
    void clearStrip();
    bool refuse(const QString& text);

    std::unique_ptr<ReportArchive> m_archive;
    QImage m_strip;
    bool m_posting = false;
    bool m_closed = false;
};
