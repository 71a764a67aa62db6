/*
 * Sends a problem report to the configured server over https and remembers the resulting case, so
 * that a later report can add to it. ShowReport checks the address, creates the form and passes it
 * the files through Init. The form opens on the list of known cases or, without any, directly on
 * the report page. The send handler checks the entries, builds the archive, shows a preview, posts
 * and stores the case ID from the answer. It shares m_posting, m_closed and m_archive with done,
 * which can run while the post is still going on.
 */
#include "services/StdBugreport.h"

#include "base/Prompter.h"
#include "base/StdFile.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "controls/draw/OleColor.h"
#include "controls/draw/vuskIcon.h"
#include "controls/sheet/SheetData.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"
#include "services/ReportArchive.h"
#include "services/ReportPreview.h"
#include "transport/HttpClient.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Also the title of the messages ShowReport gives before a form exists; the form's own messages
// take its window title, which may be translated.
const QString Caption = QStringLiteral("Problem-Bericht senden");
// Holds one subkey per case, named by the case ID, with the values "Titel" and "EMail". The send
// handler writes them; loadCases and vuskButton3_Click read them.
const QString CasesKey = QStringLiteral("Software\\KAVOR AG\\Cases");
const QString NewReport = QStringLiteral("neuer Problem-Bericht");

// Places are given in twips, 15 to the pixel.
QRect twips(int left, int top, int width, int height)
{
    // Whole-number division: 8205 by 6645 twips give a client area of 547 by 443 pixels.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// Major, minor and revision of the program's file version ("3.0.0.4" gives "3.0.4").
QString versionText()
{
    const QStringList parts = StdFile::OwnFileVersion().split(QLatin1Char('.'));
    // value() gives an empty text for a part that is not there, so a short version such as "3.0"
    // ends in a dot instead of failing.
    return parts.value(0) + QLatin1Char('.') + parts.value(1) + QLatin1Char('.') + parts.value(3);
}

// A text as one plain cell of a sheet row: no cell or line break of its own, no mark-up.
QString cell(const QString& text)
{
    QString plain = text;
    // A tab would start the next column of the row. A line break of carriage return and line feed
    // becomes two spaces.
    for (const QChar c : {QChar(u'\t'), QChar(u'\r'), QChar(u'\n')})
        plain.replace(c, QLatin1Char(' '));
    // "a<b" becomes "a<<>b", so that the sheet shows the sign instead of reading mark-up.
    plain.replace(QLatin1Char('<'), QLatin1String("<<>"));
    return plain;
}

} // namespace

// Picture3 is the page with the case list, Picture2 the report page. Their controls are their
// children, so hiding a page hides all that is on it. Address is taken from the settings once,
// here, and the send handler uses this copy.
StdBugreport::StdBugreport(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , Address(SupportAddress())
    , Picture3(new QWidget(this))
    , Label7(new QLabel(QStringLiteral("Wählen Sie einen bestehenden Problem-Bericht, um neuen Informationen zu "
                                       "ergänzen, oder wählen Sie \"neuer Bericht\", um ein neues Problem zu melden:"),
                        Picture3))
    , vuskSheet1(new vuskSheet(Picture3))
    , vuskButton4(new vuskButton(Picture3))
    , vuskButton3(new vuskButton(Picture3))
    , Picture2(new QWidget(this))
    , Label1(new QLabel(QStringLiteral("Kurzbeschreibung des Problems:"), Picture2))
    , Text1(new QLineEdit(Picture2))
    , Label2(new QLabel(QStringLiteral("ausführliche Beschreibung des Problems:"), Picture2))
    , Text2(new QPlainTextEdit(Picture2))
    , Label3(new QLabel(QStringLiteral("Antworten des Supports an folgende EMail-Adresse senden:"), Picture2))
    , Text3(new QLineEdit(Picture2))
    , Label4(new QLabel(QStringLiteral("Hinweis: Sie erhalten nur EMails auf diese Adresse, die dieses Problem "
                                       "betreffen; keine Werbung und keine Newsletter!"),
                        Picture2))
    , Check2(new QCheckBox(QStringLiteral("Diesen Bericht als Kopie erhalten"), Picture2))
    , Check1(new QCheckBox(QStringLiteral("Log-Dateien des Programms mitsenden"), Picture2))
    , vuskButton2(new vuskButton(Picture2))
    , vuskButton5(new vuskButton(Picture2))
    , vuskButton1(new vuskButton(Picture2))
    , Picture1(new QLabel(Picture2))
{
    setWindowTitle(Caption);
    vuskIcon icons;
    setWindowIcon(QIcon(QPixmap::fromImage(icons.GetIcon(QStringLiteral("sendmail")))));
    const QRect client = twips(0, 0, 8205, 6645);
    setFixedSize(client.size());
    // Both pages fill the client area; one is visible.
    Picture3->setGeometry(client);
    Picture2->setGeometry(client);

    Label7->setGeometry(twips(180, 150, 7845, 660));
    Label7->setWordWrap(true);
    vuskSheet1->setGeometry(twips(180, 900, 7845, 4875));
    vuskButton4->setGeometry(twips(4530, 5985, 1680, 420));
    vuskButton4->setCaption(QStringLiteral("Abbrechen"));
    vuskButton4->setIcon(QStringLiteral("error"));
    vuskButton3->setGeometry(twips(6345, 5985, 1680, 420));
    vuskButton3->setCaption(QStringLiteral("Weiter >>"));
    vuskButton3->setIcon(QStringLiteral("right"));

    Label1->setGeometry(twips(180, 150, 7845, 270));
    Text1->setGeometry(twips(180, 420, 7845, 330));
    Label2->setGeometry(twips(180, 870, 7845, 270));
    Text2->setGeometry(twips(180, 1140, 7845, 2550));
    // Tab moves on to the next field instead of being typed into the description, otherwise the
    // keyboard would get stuck in it.
    Text2->setTabChangesFocus(true);
    Label3->setGeometry(twips(180, 3810, 7845, 270));
    Text3->setGeometry(twips(180, 4080, 7845, 330));
    Label4->setGeometry(twips(180, 4440, 7845, 450));
    Label4->setWordWrap(true);
    Check2->setGeometry(twips(180, 4980, 5400, 300));
    Check2->setChecked(true);
    Check1->setGeometry(twips(180, 5310, 5400, 300));
    vuskButton2->setGeometry(twips(180, 5895, 1200, 420));
    vuskButton2->setCaption(QStringLiteral("Info"));
    vuskButton2->setIcon(QStringLiteral("info"));
    vuskButton5->setGeometry(twips(3510, 5895, 1680, 420));
    vuskButton5->setCaption(QStringLiteral("Abbrechen"));
    vuskButton5->setIcon(QStringLiteral("error"));
    vuskButton1->setGeometry(twips(5325, 5895, 2700, 420));
    vuskButton1->setCaption(QStringLiteral("Bericht jetzt absenden"));
    vuskButton1->setIcon(QStringLiteral("ok"));
    // The strip along the bottom edge, scaled 1 by 1: a fraction of its width is a fraction of the post.
    Picture1->setGeometry(0, client.height() - 8, client.width(), 8);
    m_strip = QImage(Picture1->size(), QImage::Format_RGB32);
    // Also gives the label its first picture.
    clearStrip();

    setTabOrder(vuskSheet1, vuskButton4);
    setTabOrder(vuskButton4, vuskButton3);
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Check2);
    setTabOrder(Check2, Check1);
    setTabOrder(Check1, vuskButton2);
    setTabOrder(vuskButton2, vuskButton5);
    setTabOrder(vuskButton5, vuskButton1);

    loadCaptions();
    connect(vuskButton4, &vuskButton::Click, this, [this] { reject(); });
    connect(vuskButton5, &vuskButton::Click, this, [this] { reject(); });
    connect(vuskButton3, &vuskButton::Click, this, &StdBugreport::vuskButton3_Click);
    connect(vuskSheet1, &vuskSheet::DblClick, this, &StdBugreport::vuskSheet1_DblClick);
    connect(vuskButton2, &vuskButton::Click, this, &StdBugreport::vuskButton2_Click);
    connect(vuskButton1, &vuskButton::Click, this, &StdBugreport::vuskButton1_Click);
    loadCases();
}

StdBugreport::~StdBugreport() = default;

// Replaces the German captions set by the constructor, so it has to run after them; without
// translation they stay.
void StdBugreport::loadCaptions()
{
    if (!StdRes::TranslationOn())
        return;
    setWindowTitle(StdRes::GetText(9047));
    vuskButton2->setCaption(StdRes::GetText(1045));
    vuskButton4->setCaption(StdRes::GetText(2007));
    vuskButton5->setCaption(StdRes::GetText(2007));
    vuskButton1->setCaption(StdRes::GetText(9068));
    Check2->setText(StdRes::GetText(9069));
    Check1->setText(StdRes::GetText(9070));
    Label4->setText(StdRes::GetText(9071));
    Label3->setText(StdRes::GetText(9072) + QLatin1Char(':'));
    Label2->setText(StdRes::GetText(9073) + QLatin1Char(':'));
    Label1->setText(StdRes::GetText(9074) + QLatin1Char(':'));
    vuskButton3->setCaption(StdRes::GetText(9053) + QStringLiteral(" >>"));
}

void StdBugreport::loadCases()
{
    const QStringList cases = StdRegistry::ListSubkeys(StdRegistry::HKEY_CURRENT_USER, CasesKey);
    // With no earlier case there is nothing to choose, so the list page is skipped and CaseId
    // stays empty.
    if (cases.isEmpty()) {
        Picture3->hide();
        showReportPage();
        return;
    }
    Picture2->hide();
    vuskButton3->setDefault(true);
    vuskButton4->setCancel(true);
    vuskSheet1->setColumns(QStringLiteral("Fall-Nummer:1400,Titel:*"));
    vuskSheet1->setFlags(QStringLiteral("singleselect alwaysselect"));
    for (const QString& id : cases) {
        const QString title = StdRegistry::ReadValue(
            StdRegistry::HKEY_CURRENT_USER, CasesKey + QLatin1Char('\\') + id, QStringLiteral("Titel"));
        // The row's tag keeps the ID as stored; the cell shows it.
        vuskSheet1->AddItem(cell(id) + QLatin1Char('\t') + cell(title), QStringLiteral("file"), 0, false, -1, id);
    }
    // Has to stay the last row: vuskButton3_Click knows it by its position, not by a tag.
    const SheetRow last = vuskSheet1->AddItem(NewReport, QStringLiteral("newfile"));
    last->Format = 4;
    // Rows count from 1, so Count() is the last row and a new report is the choice offered first.
    vuskSheet1->setSelectedIndex(vuskSheet1->Count());
    vuskSheet1->EnsureVisible(vuskSheet1->Count());
    vuskSheet1->Refresh();
}

// May run more than once. The client is kept, and the unique connection prevents progress from
// being drawn twice for each signal. Forgetting the archive makes the next send build one from the
// new files.
void StdBugreport::Init(const QString& productName, const QStringList& files)
{
    ProductName = productName;
    Files = files;
    if (!http)
        http = std::make_unique<HttpClient>();
    connect(http.get(), &HttpClient::Progress, this, &StdBugreport::http_Progress, Qt::UniqueConnection);
    const bool withFiles = !files.isEmpty();
    Check1->setVisible(withFiles);
    // Without files the box is off as well as hidden, because the send handler goes by its check
    // mark alone when it decides whether to build and attach an archive.
    Check1->setChecked(withFiles);
    vuskButton2->setVisible(withFiles);
    ReportZip.clear();
    m_archive.reset();
}

QString StdBugreport::SupportAddress()
{
    return vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("SupportUrl"), QString());
}

QStringList StdBugreport::ProgramFiles(const SyncDocument& open)
{
    QStringList files;
    // A document without a name has no file to send, so its log and backups are left out too.
    if (!open.filename().isEmpty())
        files << open.filename() << open.LogFile() << open.BackupDatFile1() << open.BackupDatFile2();
    if (!IniFilePath.isEmpty())
        files << StdModul::CombinePath(QDir::currentPath(), IniFilePath);
    return files;
}

bool StdBugreport::SecureAddress(const QString& address)
{
    return address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString StdBugreport::NotSecureText(const QString& address)
{
    return QStringLiteral("Problem-Berichte werden nur verschlüsselt über https verschickt. Die Adresse des "
                          "Servers für Problem-Berichte beginnt nicht mit \"https://\":\n\n") +
           StdHttp::MaskCredentials(address);
}

void StdBugreport::ShowReport(QWidget* owner, const SyncDocument& open)
{
    // SecureAddress is false for an empty address too; without the first condition a missing
    // setting would be reported as an unencrypted one.
    if (!SupportAddress().isEmpty() && !SecureAddress(SupportAddress())) {
        Prompter::MsgBox(NotSecureText(SupportAddress()) + QStringLiteral("\n\n(") + IniFilePath +
                             QStringLiteral(", Abschnitt [Global], \"SupportUrl=\")"),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         Caption);
        return;
    }
    if (SupportAddress().isEmpty()) {
        Prompter::MsgBox(QStringLiteral("Es ist kein Server für Problem-Berichte eingestellt.\n\nTragen Sie seine "
                                        "Adresse in der Datei ") +
                             IniFilePath + QStringLiteral(" im Abschnitt [Global] als \"SupportUrl=\" ein."),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         Caption);
        return;
    }
    StdBugreport form(owner);
    form.Init(QStringLiteral("Tandrel"), ProgramFiles(open));
    form.exec();
}

bool StdBugreport::ValidCaseId(const QString& id)
{
    // The ID becomes part of a registry path. A backslash is not among the characters allowed, so
    // an ID cannot reach into a deeper key.
    static const QRegularExpression Id(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return Id.match(id).hasMatch();
}

// Reached from loadCases when there are no cases and from vuskButton3_Click otherwise. The list
// page is not shown again afterwards, so the choice of a case is final for this form.
void StdBugreport::showReportPage()
{
    Picture3->hide();
    Picture2->show();
    // Enter stays with the texts on this page (the detailed description takes line breaks); Esc cancels.
    vuskButton3->setDefault(false);
    vuskButton5->setCancel(true);
    Text1->setFocus();
}

void StdBugreport::vuskButton3_Click()
{
    showReportPage();
    const qint32 selected = vuskSheet1->SelectedIndex();
    // The last row is the new report: with three cases Count() is 4, and rows 1 to 3 are cases. No
    // selection counts as a new report too.
    if (selected < 1 || selected >= vuskSheet1->Count()) {
        CaseId.clear();
        return;
    }
    CaseId = vuskSheet1->ListItems(selected)->Tag;
    const QString key = CasesKey + QLatin1Char('\\') + CaseId;
    Text1->setText(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("Titel")));
    // The title belongs to the case and stays fixed, while the mail address is only a suggestion
    // the user can change.
    Text1->setReadOnly(true);
    Text3->setText(StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("EMail")));
    // showReportPage put the focus on the title, which cannot be edited here, so it moves to the
    // first field left to fill in.
    Text2->setFocus();
}

void StdBugreport::vuskSheet1_DblClick(qint32 row, qint16)
{
    // A double click that arrives after the page has changed is ignored; it would load the case
    // again over what was typed.
    if (row < 1 || row > vuskSheet1->Count() || !Picture3->isVisible())
        return;
    // The selection is set first because vuskButton3_Click takes the case from it and not from the
    // row clicked.
    vuskSheet1->setSelectedIndex(row);
    vuskButton3_Click();
}

void StdBugreport::vuskButton2_Click()
{
    QString text;
    for (const QString& file : std::as_const(Files))
        text += file + QLatin1Char('\n');
    // registry.txt is not an entry of Files, so it is named separately.
    text += QStringLiteral("registry.txt\n\nKennwörter, Schlüssel und Proxy-Einstellungen werden in den "
                           "mitgeschickten Kopien durch \"") +
            ReportArchive::Mask + QStringLiteral("\" ersetzt.");
    Prompter::MsgBox(text,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Information,
                     QStringLiteral("Folgende Dateien werden mitgeschickt"));
}

// Shows the reason and returns false, so that a caller with a bool result can return the call
// itself.
bool StdBugreport::refuse(const QString& text)
{
    Prompter::MsgBox(text, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, windowTitle());
    return false;
}

bool StdBugreport::BuildReportZip()
{
    // An archive already built is used again, so a second try after a failed post sends the same
    // copies. Init empties ReportZip to force a new one.
    if (!ReportZip.isEmpty())
        return true;
    m_archive = std::make_unique<ReportArchive>();
    StdModul::SetReadyCursor(false);
    const bool built = m_archive->Build(Files);
    // Set back before the message below, which would otherwise appear under the busy cursor.
    StdModul::SetReadyCursor(true);
    if (!built) {
        // Copied first, because the reset destroys the archive and its LastError. ReportZip is
        // still empty, so the next click builds again.
        const QString reason = m_archive->LastError;
        m_archive.reset();
        return refuse(QStringLiteral("Das Archiv mit den Log-Dateien konnte nicht erstellt werden; der Bericht "
                                     "wurde nicht verschickt.\n\n") +
                      reason);
    }
    ReportZip = m_archive->Zip;
    return true;
}

// A post that did not give a case leaves everything typed in place; the user may correct and send again.
void StdBugreport::vuskButton1_Click()
{
    // Events are handled while GetDocument runs, so this handler could be entered again before the
    // first post is over.
    if (m_posting)
        return;
    if (Text1->text().trimmed().isEmpty()) {
        refuse(QStringLiteral("Bitte geben Sie eine Kurzbeschreibung ein!"));
        return;
    }
    if (StdModul::TrimWhite(Text2->toPlainText()).isEmpty()) {
        refuse(QStringLiteral("Bitte geben Sie eine ausführliche Beschreibung ein!"));
        return;
    }
    if (StdModul::TrimWhite(Text3->text()).isEmpty()) {
        refuse(QStringLiteral("Bitte geben Sie eine EMail-Adresse an!"));
        return;
    }
    if (Address.isEmpty()) {
        refuse(QStringLiteral("Es ist kein Server für Problem-Berichte eingestellt ([Global] \"SupportUrl\")."));
        return;
    }
    // ShowReport tests the settings before it opens the form; this tests the address the post
    // really uses.
    if (!SecureAddress(Address)) {
        refuse(NotSecureText(Address));
        return;
    }
    // The form was not prepared by Init, so there is no client yet.
    if (!http)
        Init(ProductName, Files);

    ReportPreview::Fields fields{{QStringLiteral("action"), QStringLiteral("bugreport")}};
    // Sent only when adding to a known case; a new report goes without the field.
    if (!CaseId.isEmpty())
        fields.append({QStringLiteral("caseid"), CaseId});
    fields.append({QStringLiteral("produkt"), ProductName});
    fields.append({QStringLiteral("prio"), QStringLiteral("3")});
    fields.append({QStringLiteral("titel"), Text1->text().trimmed()});
    fields.append({QStringLiteral("text"), StdModul::TrimWhite(Text2->toPlainText())});
    fields.append({QStringLiteral("email"), Text3->text().trimmed()});
    fields.append({QStringLiteral("sendcopy"), Check2->isChecked() ? QStringLiteral("1") : QStringLiteral("0")});
    fields.append({QStringLiteral("version"), versionText()});
    // Built before the preview, which lists the archive's copies. On failure BuildReportZip has
    // already told the user why, so the handler just ends.
    if (Check1->isChecked() && !BuildReportZip())
        return;

    // Nothing goes before the user has seen all of it.
    {
        // With the box ticked m_archive exists here, since BuildReportZip has succeeded.
        // Cancelling the preview leaves the form open with its texts and the archive for another
        // try.
        ReportPreview preview(Address, fields, Check1->isChecked() ? m_archive->Copies : QStringList(), this);
        if (preview.exec() != QDialog::Accepted)
            return;
    }

    // The client outlives a failed try, so without this the fields of the last try would be sent
    // along with the new ones.
    http->ClearAttachments();
    // Goes through the same list the preview was given, so what was shown and what is sent cannot
    // differ.
    for (const auto& [name, value] : std::as_const(fields))
        http->AddAttachment(name, value);
    if (Check1->isChecked())
        http->AddFileAttachment(QStringLiteral("file"), StdModul::FileName(ReportZip), ReportZip);
    // With prompting the client takes the proxy the connection-failed dialog saved.
    http->ProxyAsk = true;
    http->ProxyCaption = windowTitle();

    // Closing the form during the post cancels it (done); the form itself lives on until its caller's
    // modal show returns, which is after this handler.
    m_posting = true;
    vuskButton1->setEnabled(false);
    // The form could be destroyed while events are handled during the post; after that no member
    // may be touched, not even to reset m_posting.
    const QPointer<StdBugreport> self(this);
    StdModul::SetReadyCursor(false);
    http->GetDocument(Address);
    StdModul::SetReadyCursor(true);
    if (!self)
        return;
    m_posting = false;
    vuskButton1->setEnabled(true);
    // The user closed the form during the post. The answer is not evaluated, so no message appears
    // and no case is stored. The archive is dropped here because done left it alone.
    if (m_closed) {
        m_archive.reset();
        return;
    }

    const qint16 status = http->Returnvalue;
    // Whole-number division: 301, 302 and 307 all give 3.
    if (status / 100 == 3) {
        // The report goes to the address the user saw and nowhere else; least of all unencrypted.
        const QString location = http->HeaderField(QStringLiteral("Location"));
        // Location may be relative, so it is resolved against Address. The test for http below
        // needs the full address, and the user can only judge that one.
        const QString target = location.isEmpty() ? QString() : StdHttp::ResolveUrl(location, Address);
        const QString shown = StdHttp::MaskCredentials(target);
        refuse(QStringLiteral("Der Problem-Bericht wurde nicht verschickt.\n\n") +
               (target.isEmpty()
                    ? QStringLiteral("Der Server leitet ihn weiter (Status %1), nennt aber kein Ziel.").arg(status)
                : target.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
                    ? QStringLiteral("Der Server leitet ihn nach %1 weiter (Status %2). Eine Weiterleitung auf http "
                                     "wird abgelehnt: der Bericht ginge unverschlüsselt.")
                          .arg(shown)
                          .arg(status)
                    : QStringLiteral("Der Server leitet ihn nach %1 weiter (Status %2). Weiterleitungen werden nicht "
                                     "befolgt; ist das die richtige Adresse, tragen Sie sie als SupportUrl ein.")
                          .arg(shown)
                          .arg(status)));
        clearStrip();
        return;
    }
    // Another status, such as 500, is reported here and then runs on to the test of the answer,
    // which ends the handler because the status is not 200.
    if (status != 0 && status != 200 && status != 403 && status != 407)
        Prompter::MsgBox(http->LastError, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, http->ProxyCaption);
    // 0, 403 and 407 went through the connection-failed dialog, and the user gave up there.
    if (status == 0 || status == 403 || status == 407) {
        refuse(QStringLiteral("Der Problem-Bericht wurde nicht verschickt.\n\n") +
               (status == 407               ? QStringLiteral("Der Proxy-Server verlangt eine Anmeldung (407).")
                : status == 403             ? QStringLiteral("Der Server hat den Zugriff verweigert (403).")
                : http->LastError.isEmpty() ? QStringLiteral("Der Server ist nicht erreichbar.")
                                            : http->LastError + QLatin1Char('.')));
        clearStrip();
        return;
    }
    QString answer = http->Document;
    // The answer has to begin with a line that is exactly "OK", followed by a line with the case
    // ID.
    const bool ok = StdModul::GetLine(answer) == QLatin1String("OK");
    const QString id = StdModul::GetLine(answer);
    if (ok && status == 200 && !ValidCaseId(id))
        refuse(QStringLiteral("Der Server hat keine gültige Fall-Nummer geliefert; der Bericht gilt nicht als "
                              "verschickt."));
    // All three conditions must hold before anything is stored. The ID is tested before it is used
    // in the registry key below.
    if (!ok || status != 200 || !ValidCaseId(id)) {
        clearStrip();
        return;
    }
    CaseId = id;
    const QString key = CasesKey + QLatin1Char('\\') + CaseId;
    // From now on loadCases lists the case. If the server returned the ID of a known case, its
    // values are overwritten, so a changed mail address is what the next report suggests.
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("Titel"), Text1->text());
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, key, QStringLiteral("EMail"), Text3->text());
    Prompter::MsgBox(QStringLiteral("Der Problem-Bericht wurde erfolgreich verschickt!\n\nSie erhalten Antwort unter "
                                    "folgender ID: #") +
                         CaseId,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Information,
                     windowTitle());
    // Runs done with m_posting already false, so the archive is released there.
    accept();
}

void StdBugreport::http_Progress(qint64 bytes, qint64 bytestotal)
{
    // The total is not known yet; the strip stays as it is, and the division below never meets a
    // zero.
    if (bytestotal <= 0)
        return;
    // Limited to 0 to 1, so that a count above the total does not paint past the strip. 250 of
    // 1000 bytes give 0.25, about 137 of the 547 pixels.
    const double fraction = qBound(0.0, double(bytes) / double(bytestotal), 1.0);
    QPainter painter(&m_strip);
    // Red is painted over what is already there, so the bar only grows until clearStrip fills the
    // strip again.
    painter.fillRect(QRectF(0, 0, fraction * m_strip.width(), m_strip.height()), QColor(255, 0, 0));
    painter.end();
    Picture1->setPixmap(QPixmap::fromImage(m_strip));
}

void StdBugreport::clearStrip()
{
    // Called after failed posts too, so that the next try starts with an empty bar.
    m_strip.fill(OleColor(OleColors::ButtonFace));
    Picture1->setPixmap(QPixmap::fromImage(m_strip));
}

// Accepting, cancelling and the close box all end up here. During a post it only asks the client
// to stop. The send handler still has to return from GetDocument, sees m_closed and then releases
// the archive.
void StdBugreport::done(int result)
{
    m_closed = true;
    if (m_posting && http)
        http->setCancel(true);
    else
        m_archive.reset();
    QDialog::done(result);
}
