/*
 * Leads the user through a program update, or performs it without clicks. Page decides what
 * happens: the Next and Back buttons change it and call ShowPage, which shows the matching panel
 * and on pages 2 and 3 carries out the whole run before it returns. The work is done by m_run,
 * which reports back through the UpdateRunView functions at the end. RunState, the message lines
 * and the detail lines live in m_run and are reset before a new run. Update has to be called
 * before the first run, because it fills m_run from the switches; Unload is the one way out.
 */
#include "services/SyncUpdate.h"

#include "base/Prompter.h"
#include "base/StdLog.h"
#include "base/StdParameter.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncEngine.h"
#include "platform/CommandLine.h"
#include "platform/Processes.h"
#include "services/SyncUpdateInfo.h"
#include "services/UpdatePicture.h"
#include "services/UpdateProgressStrip.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstdio>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

const QString kNext = QStringLiteral("Weiter >");
// The caption of C_Next is also its state: nextClicked compares the text with this constant to
// choose between leaving and turning the page. Whoever ends the wizard must therefore set exactly
// this text.
const QString kFinished = QStringLiteral("Fertig");

// Places in pixels (the window is 7425 x 5385 twips).
constexpr int kWidth = 495;
constexpr int kHeight = 359;
constexpr int kPictureWidth = 150;
constexpr int kTitleHeight = 64;
constexpr int kPanelHeight = 250;
// 495 - 150 leaves 345 pixels right of the picture; less a margin of 16 on both sides, the texts
// get 313.
constexpr int kPanelWidth = kWidth - kPictureWidth;
constexpr int kInner = kPanelWidth - 32;

// A child widget does not paint its own background by default, so the white in the palette shows
// only with autoFillBackground.
QWidget* whitePanel(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    return panel;
}

// Word wrap makes the label's height depend on its width, which PlaceStatus relies on. Top
// alignment keeps the first line in place when the label is higher than its text.
QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

SyncUpdate::SyncUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_run(*this)
{
    setWindowTitle(QStringLiteral("Online-Aktualisierung"));
    setFixedSize(kWidth, kHeight);

    Picture1 = new QLabel(this);
    Picture1->setGeometry(0, 0, kPictureWidth, kTitleHeight + kPanelHeight);
    Picture1->setPixmap(QPixmap::fromImage(UpdatePicture(QSize(kPictureWidth, kTitleHeight + kPanelHeight))));

    Picture2 = whitePanel(this);
    Picture2->setGeometry(kPictureWidth, 0, kPanelWidth, kTitleHeight);
    QFont title = font();
    title.setPointSize(12);
    title.setBold(true);
    Label1 = new QLabel(QStringLiteral("Aktualisierung der Software "), Picture2);
    Label1->setFont(title);
    Label1->setGeometry(16, 10, kInner, 22);
    Label4 = new QLabel(QStringLiteral("###"), Picture2);
    Label4->setFont(title);
    Label4->setGeometry(16, 34, kInner, 22);

    Picture_Page1 = whitePanel(this);
    Picture_Page1->setGeometry(kPictureWidth, kTitleHeight, kPanelWidth, kPanelHeight);
    Label2 = wrappedLabel(QStringLiteral("Willkommen bei der Software-Aktualisierung. Dieser Assistent wird Sie durch "
                                         "die Aktualisierung begleiten."),
                          Picture_Page1);
    Label2->setGeometry(16, 16, kInner, 60);
    Label3 = wrappedLabel(QStringLiteral("Klicken Sie auf Weiter, um zu überprüfen, ob Aktualisierungen vorliegen."),
                          Picture_Page1);
    Label3->setGeometry(16, 90, kInner, 44);

    Picture_Page2 = whitePanel(this);
    Picture_Page2->setGeometry(kPictureWidth, kTitleHeight, kPanelWidth, kPanelHeight);
    Label_Status = wrappedLabel(T(2008), Picture_Page2);
    // QLabel has no signal for a double click, so eventFilter picks it out.
    Label_Status->installEventFilter(this);
    Picture_Progress = new UpdateProgressStrip(Picture_Page2);
    Picture_Progress->hide();
    vuskButton_Info = new vuskButton(Picture_Page2);
    vuskButton_Info->setCaption(QStringLiteral("Details"));
    vuskButton_Info->hide();
    vuskSheet1 = new vuskSheet(Picture_Page2);
    vuskSheet1->setLeftMargin(0);
    ShowRowTextAsToolTip(vuskSheet1);
    vuskSheet1->hide();
    // Needs the label, strip, button and list to exist, since it places all four.
    PlaceStatus();

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(0, kTitleHeight + kPanelHeight, kWidth, 2);

    // 64 + 250 + 12 = 326; with 27 pixels of height the buttons end at 353 of 359.
    const int buttonTop = kTitleHeight + kPanelHeight + 12;
    C_Prev = new QPushButton(QStringLiteral("< Zurück"), this);
    C_Prev->setGeometry(kWidth - 3 * 88 - 18, buttonTop, 84, 27);
    C_Next = new QPushButton(kNext, this);
    C_Next->setGeometry(kWidth - 2 * 88 - 18, buttonTop, 84, 27);
    C_Next->setDefault(true);
    C_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    C_Cancel->setGeometry(kWidth - 88 - 8, buttonTop, 84, 27);
    // In a dialog a push button is autoDefault, and would take over the default role on getting
    // the focus. Switched off, Next keeps it.
    for (QPushButton* button : {C_Prev, C_Next, C_Cancel})
        button->setAutoDefault(false);
    setTabOrder(C_Prev, C_Next);
    setTabOrder(C_Next, C_Cancel);
    setTabOrder(C_Cancel, vuskButton_Info);
    setTabOrder(vuskButton_Info, vuskSheet1);

    if (StdRes::TranslationOn()) {
        setWindowTitle(T(2019));
        vuskButton_Info->setCaption(T(1005));
        Label_Status->setText(T(2008));
        Label3->setText(T(9051));
        Label2->setText(T(9052));
        C_Cancel->setText(T(2007));
        C_Next->setText(T(9053) + QStringLiteral(" >"));
        C_Prev->setText(QStringLiteral("< ") + T(9054));
        Label1->setText(T(9055) + QLatin1Char(' '));
        // The translated status may wrap into another number of lines, so the widgets below it are
        // placed again.
        PlaceStatus();
    }

    connect(C_Next, &QPushButton::clicked, this, &SyncUpdate::nextClicked);
    connect(C_Prev, &QPushButton::clicked, this, &SyncUpdate::prevClicked);
    connect(C_Cancel, &QPushButton::clicked, this, &SyncUpdate::cancelClicked);
    connect(vuskButton_Info, &vuskButton::Click, this, &SyncUpdate::detailsClicked);

    m_run.UpdateFlags.clear();
    m_run.CancelButton = false;
    // On X11 Qt takes "-name" (and "-title") for itself before the program sees them: "-product" reaches
    // the window on every desktop; "-name" still counts where it arrives.
    QString product = StdParameter::GetParameter(QStringLiteral("product"));
    if (product.isEmpty())
        product = StdParameter::GetParameter(QStringLiteral("name"));
    Label4->setText(product);
    m_run.MessageLines.clear();
    m_run.DetailLines.clear();
    Page = 1;
    // Page 1 has no run, so this only sets the panels and buttons.
    ShowPage();
    C_Next->setFocus();
}

SyncUpdate::~SyncUpdate() = default;

// Order matters here: CancelButton must be set before setUrl, because SetUpdateUrl enables the
// Cancel button from it. ende is only read; its value is kept in EndOnUnload for Unload.
void SyncUpdate::Update(const QString& /*cap*/, const QString& url, bool& ende)
{
    EndOnUnload = ende;
    m_run.Variables = StdParameter::GetParameter(QStringLiteral("var"));
    m_run.BackupPath = StdParameter::GetParameter(QStringLiteral("backup"));
    m_run.LogFile = UpdateRun::DefaultLogFile();
    bool number = false;
    const double level = StdParameter::GetParameter(QStringLiteral("log")).toDouble(&number);
    // A missing or unreadable level counts as 0; a fraction is rounded, so "2.6" gives 3.
    m_run.LogVerboseLevel = number ? static_cast<qint16>(qRound(level)) : 0;
    const QString overwrite =
        StdParameter::HasParameter(QStringLiteral("overwrite")) ? QStringLiteral("?=BBBBBAACBBC") : QString();
    // The preset of "overwrite" comes first, then a blank and the text of "flags". Trimming
    // removes the blank when one of them is missing, and leaves an empty string when both are.
    m_run.UpdateFlags =
        QString(overwrite + QLatin1Char(' ') + StdParameter::GetParameter(QStringLiteral("flags"))).trimmed();
    m_run.CancelButton = !StdParameter::HasParameter(QStringLiteral("notcancel"));
    setUrl(url);
}

void SyncUpdate::setUrl(const QString& value)
{
    m_url = value;
    SetUpdateUrl(value);
}

// A new location makes the results of an earlier run meaningless, so the lines are dropped and the
// state returns to Ready.
void SyncUpdate::SetUpdateUrl(const QString& value)
{
    UpdateUrl = value;
    C_Cancel->setEnabled(m_run.CancelButton);
    m_run.MessageLines.clear();
    m_run.DetailLines.clear();
    m_run.RunState = UpdateRun::Ready;
}

// Must follow each change of the status text or its font. Strip, Details button and list share one
// place, since only one of them shows at a time: the strip during a run, the button after it, the
// list once the button was clicked.
void SyncUpdate::PlaceStatus()
{
    const int height = std::max(40, Label_Status->heightForWidth(kInner));
    Label_Status->setGeometry(16, 16, kInner, height);
    // With a short status the height is 40, so the shared place starts at 66 and the list gets 250
    // - 66 - 14 = 170 pixels.
    const int below = 16 + height + 10;
    Picture_Progress->setGeometry(16, below, kInner, 16);
    vuskButton_Info->setGeometry(16, below, 96, 25);
    vuskSheet1->setGeometry(16, below, kInner, kPanelHeight - below - 14);
}

// Returns only when the run of the page is over. Calling it again for the same page repeats the
// run, so going back from page 3 to page 2 checks anew. The button states set here are the
// starting point; CheckUpdate and DoUpdate change them during and after their run.
void SyncUpdate::ShowPage()
{
    vuskButton_Info->hide();
    vuskSheet1->hide();
    Picture_Page1->setVisible(Page == 1);
    Picture_Page2->setVisible(Page > 1);
    C_Prev->setEnabled(Page > 1);
    C_Next->setEnabled(Page < 3);
    C_Cancel->setEnabled(true);
    if (Page == 2) {
        m_run.SetUpConfiguration(UpdateUrl);
        m_run.OpenUpdateLog(C_Next->text());
        CheckUpdate();
    } else if (Page == 3) {
        m_run.SetUpConfiguration(UpdateUrl);
        DoUpdate();
    }
}

// Since ShowPage returns after the run, the two calls are enough to do the check and the update in
// sequence. m_silent covers both, so mayAsk forbids questions throughout.
void SyncUpdate::RunSilent()
{
    m_silent = true;
    Page = 2;
    ShowPage();
    Page = 3;
    ShowPage();
    m_silent = false;
}

// Running is true just around RunCheck; cancelClicked reads it to tell stopping a run from leaving
// the window. Next and Back are disabled meanwhile, so no second run can be started from them.
void SyncUpdate::CheckUpdate()
{
    SetUpdateStatusLook(Label_Status, false, false);
    Label_Status->setText(T(3172) + QStringLiteral("..."));
    PlaceStatus();
    m_run.Running = true;
    C_Cancel->setEnabled(true);
    C_Next->setEnabled(false);
    C_Prev->setEnabled(false);
    Picture_Progress->clear();
    Picture_Progress->show();
    m_run.DetailLines.clear();
    m_run.NameConfiguration();
    m_run.RunCheck();
    Picture_Progress->hide();
    C_Next->setEnabled(true);
    C_Prev->setEnabled(true);
    // Cancel comes back only when there are files to update. In the other two cases Next reads
    // "Fertig" and is the way out.
    C_Cancel->setEnabled(false);
    vuskButton_Info->show();
    m_run.Running = false;
    Picture_Progress->clear();
    switch (m_run.FinishCheck()) {
    case UpdateRun::CheckResult::Failed:
        SetUpdateStatusLook(Label_Status, true, true);
        C_Next->setText(kFinished);
        break;
    case UpdateRun::CheckResult::FilesToUpdate:
        C_Cancel->setEnabled(true);
        break;
    case UpdateRun::CheckResult::NothingToDo:
        C_Next->setText(kFinished);
        break;
    }
    Picture_Progress->clear();
    m_run.FinishRun();
    // Text and weight of the status may have changed, and with them its height.
    PlaceStatus();
    C_Next->setFocus();
}

// Starts from a clean state, so that lines of the check do not mix with those of the update. The
// RunState left at the end is what ExitStatus looks at.
void SyncUpdate::DoUpdate()
{
    m_run.RunState = UpdateRun::SetUp;
    m_run.MessageLines.clear();
    m_run.DetailLines.clear();
    m_run.Running = true;
    C_Cancel->setEnabled(true);
    C_Next->setEnabled(false);
    C_Prev->setEnabled(false);
    vuskButton_Info->hide();
    SetUpdateStatusLook(Label_Status, false, false);
    Label_Status->setText(T(3034));
    PlaceStatus();
    m_run.FilesDone = 0;
    Picture_Progress->clear();
    Picture_Progress->show();
    // The caption is handed over before it changes to "Fertig" below.
    m_run.OpenUpdateLog(C_Next->text());
    m_run.NameConfiguration();
    m_run.RunUpdate();
    Picture_Progress->hide();
    m_run.Running = false;
    C_Cancel->setEnabled(false);
    C_Next->setEnabled(true);
    C_Prev->setEnabled(true);
    vuskButton_Info->show();
    // After a successful update there is no way back. After a failed one Back stays enabled, and a
    // click on it repeats the check.
    if (m_run.FinishUpdate()) {
        SetUpdateStatusLook(Label_Status, false, true);
        C_Prev->setEnabled(false);
    } else {
        SetUpdateStatusLook(Label_Status, true, true);
    }
    C_Next->setText(kFinished);
    m_run.FinishRun();
    PlaceStatus();
    C_Next->setFocus();
}

void SyncUpdate::nextClicked()
{
    if (C_Next->text() == kFinished) {
        Unload();
        return;
    }
    ++Page;
    ShowPage();
}

// The caption must be reset before ShowPage. Otherwise "Fertig" from the last run would make the
// next click leave the window; set afterwards, it would overwrite the "Fertig" that a repeated
// check on page 2 may have set.
void SyncUpdate::prevClicked()
{
    C_Next->setText(kNext);
    --Page;
    ShowPage();
}

void SyncUpdate::cancelClicked()
{
    const Prompter::Answer answer = Prompter::MsgBox(QStringLiteral("Wirklich abbrechen?"),
                                                     Prompter::Buttons::YesNo,
                                                     Prompter::Icon::Question,
                                                     QStringLiteral("Abbrechen"));
    if (answer != Prompter::Answer::Yes)
        return;
    // During a run the engine is only asked to stop: control returns to CheckUpdate or DoUpdate,
    // which finish as usual, and the window stays open.
    if (m_run.Running)
        m_run.Sync->setCancel(true);
    else
        Unload();
}

// While Cancel is disabled, as after a check that found nothing to do, Esc has no effect.
void SyncUpdate::reject()
{
    // Esc is the Cancel button, with its question; never a silent close.
    if (C_Cancel->isEnabled() && C_Cancel->isVisible())
        C_Cancel->click();
}

// The close button of the title bar ends here and is ignored; the event gets through only when
// Unload itself closes the window.
void SyncUpdate::closeEvent(QCloseEvent* event)
{
    if (m_unloading)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

// The flag is set before close, because closeEvent would refuse otherwise, and is not reset, so
// "launch" is started at most once per window. The dialog result is Accepted even after a cancel;
// success has to be read from ExitStatus.
void SyncUpdate::Unload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    done(QDialog::Accepted);
    close();
    // Comes before the exit, so that a failed start still counts in ExitStatus.
    launch();
    if (EndOnUnload)
        QCoreApplication::exit(ExitStatus());
}

void SyncUpdate::launch()
{
    const QString command = StdParameter::GetParameter(QStringLiteral("launch"));
    if (command.isEmpty())
        return;
    // Started as its own program, never through a shell, and not waited for.
    QString error;
    const qint64 pid = Processes::start(CommandLine::split(command), &error);
    // A negative process number means the start failed. The reason goes to the log and to stderr,
    // and m_launchFailed turns the exit status into 1 even if the update succeeded.
    if (pid < 0) {
        StdLog::WriteLog(command + QStringLiteral(": ") + error, 0, StdLog::LogKind::Error);
        std::fprintf(stderr,
                     "sync: -launch „%s“ kann nicht gestartet werden: %s\n",
                     qUtf8Printable(command),
                     qUtf8Printable(error));
        m_launchFailed = true;
        return;
    }
    Processes::abandon(pid);
}

// The list replaces the button in the same place and stays until ShowPage hides it for the next
// page.
void SyncUpdate::detailsClicked()
{
    vuskButton_Info->hide();
    vuskSheet1->Clear();
    vuskSheet1->setFlags(QStringLiteral("nopulldown"));
    vuskSheet1->show();
    bool tab = false;
    for (const auto& [icon, text] : UpdateRun::SplitDetails(m_run.DetailLines)) {
        vuskSheet1->AddItem(text, icon);
        // One line with a tab is enough for three columns: "a.txt", "1.0" and "1.1" joined by tabs
        // fill file, local and new version. Plain messages without tabs get no column setting.
        tab = tab || text.contains(QLatin1Char('\t'));
    }
    vuskSheet1->Refresh();
    vuskSheet1->setColumns(tab ? QStringLiteral("Datei:2200,lokal:1200,neue:*") : QString());
    vuskSheet1->setFocus();
}

// A double click on the status opens the collected messages and is consumed; without messages
// ShowLines opens nothing.
bool SyncUpdate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label_Status && event->type() == QEvent::MouseButtonDblClick) {
        SyncUpdateInfo::ShowLines(this, m_run.MessageLines);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SyncUpdate::showStatus(const QString& text)
{
    ShowUpdateStatus(Label_Status, text);
    PlaceStatus();
}

// Lasts until CheckUpdate, DoUpdate or ShowPage enables the button again.
void SyncUpdate::disableCancel()
{
    C_Cancel->setEnabled(false);
}

// A question needs someone to answer it: in a silent run, or behind a hidden or minimized window,
// it would hold up the run unseen.
bool SyncUpdate::mayAsk() const
{
    return !m_silent && isVisible() && !isMinimized();
}
