/*
 * Offers the program update as a widget to embed, with a source box, a status and a few buttons.
 * The Go button carries the sequence: what a click does depends on m_run.RunState, first the
 * check, then the update, and at the end a signal to the owner. m_run does the work and reports
 * through showStatus, trace, disableCancel and mayAsk. CheckUpdate and DoUpdate return when their
 * run is over and set the buttons for the next step.
 */
#include "services/UpdateControl.h"

#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/sheet/vuskSheet.h"
#include "controls/vuskButton.h"
#include "core/SyncEngine.h"
#include "services/SyncUpdateInfo.h"
#include "services/UpdateProgressStrip.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QListWidget>

#include <algorithm>

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

constexpr int kTwips = 15;
// Design size in pixels (6405 x 1335 twips).
constexpr int kWidth = 427;
constexpr int kHeight = 89;
// 240 / 2 = 120 twips, at 15 to the pixel 8 pixels; the button gap also comes to 8.
constexpr int kMargin = 240 / 2 / kTwips;
constexpr int kButtonGap = 120 / kTwips;
constexpr int kButtonHeight = 25;

} // namespace

UpdateControl::UpdateControl(QWidget* parent)
    : QWidget(parent)
    , m_run(*this)
{
    Label1 = new QLabel(QStringLiteral("Quelle:"), this);
    // A long reason takes a further line above the buttons instead of running off the right edge.
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->installEventFilter(this);
    Combo1 = new QComboBox(this);
    Combo1->setEditable(true);
    Label1->setBuddy(Combo1);
    Picture1 = new UpdateProgressStrip(this);
    Picture1->hide();
    vuskButton_Go = new vuskButton(this);
    vuskButton_Go->setIcon(QStringLiteral("24"));
    vuskButton_Go->setCaption(QStringLiteral("Aktualisierung prüfen"));
    vuskButton_Cancel = new vuskButton(this);
    vuskButton_Cancel->setIcon(QStringLiteral("22"));
    vuskButton_Cancel->setCaption(QStringLiteral("Abbrechen"));
    vuskButton_Cancel->hide();
    vuskButton_Info = new vuskButton(this);
    vuskButton_Info->setIcon(QStringLiteral("properties"));
    vuskButton_Info->setCaption(QStringLiteral("Info..."));
    vuskButton_Info->hide();
    // The trace of the run, kept below the visible area.
    List1 = new QListWidget(this);
    List1->hide();
    setTabOrder(Combo1, vuskButton_Go);
    setTabOrder(vuskButton_Go, vuskButton_Cancel);
    setTabOrder(vuskButton_Cancel, vuskButton_Info);

    if (StdRes::TranslationOn()) {
        vuskButton_Info->setCaption(T(1045) + QStringLiteral("..."));
        vuskButton_Go->setCaption(T(2008));
        vuskButton_Cancel->setCaption(T(2007));
        Label1->setText(T(2023) + QLatin1Char(':'));
    }

    connect(vuskButton_Go, &vuskButton::Click, this, &UpdateControl::goClicked);
    connect(vuskButton_Cancel, &vuskButton::Click, this, &UpdateControl::cancelClicked);
    connect(vuskButton_Info, &vuskButton::Click, this, &UpdateControl::infoClicked);

    m_run.UpdateFlags.clear();
    m_run.CancelButton = false;
    m_run.MessageLines.clear();
    m_run.DetailLines.clear();
    resize(kWidth, kHeight);
}

UpdateControl::~UpdateControl() = default;

// A missing entry reads as "?", the value WriteProperties leaves out, so the default survives
// saving and loading without being stored.
void UpdateControl::ReadProperties(const QVariantMap& bag)
{
    setUrl(bag.value(QStringLiteral("Url"), QStringLiteral("?")).toString());
}

void UpdateControl::WriteProperties(QVariantMap& bag) const
{
    if (m_url == QLatin1String("?"))
        bag.remove(QStringLiteral("Url"));
    else
        bag.insert(QStringLiteral("Url"), m_url);
}

void UpdateControl::setUrl(const QString& value)
{
    m_url = value;
    SetSources(value);
}

// Offers the parts of text, separated by semicolons, as sources and selects the first; an empty
// text leaves the box empty. The state returns to Ready, so the next click on Go begins with a
// check.
void UpdateControl::SetSources(const QString& text)
{
    Combo1->clear();
    QString rest = text;
    // Every part counts, empty ones too: "a;;b" offers three sources.
    while (!rest.isEmpty())
        Combo1->addItem(StdModul::GetToken(rest, QStringLiteral(";")));
    if (Combo1->count() > 0)
        Combo1->setCurrentIndex(0);
    vuskButton_Cancel->setVisible(m_run.CancelButton);
    vuskButton_Go->setCaption(T(2008));
    m_run.MessageLines.clear();
    m_run.DetailLines.clear();
    m_run.RunState = UpdateRun::Ready;
}

// The state Silent makes goClicked skip the check and update at once. That call returns after the
// update, so m_silent holds for the whole run and mayAsk refuses questions.
void UpdateControl::RunSilent()
{
    m_run.RunState = UpdateRun::Silent;
    m_silent = true;
    goClicked();
    m_silent = false;
}

// Takes the source from the editable box, be it chosen or typed. The box is hidden because it
// covers the part of the label that a longer status needs.
void UpdateControl::setUp()
{
    Combo1->hide();
    m_run.SetUpConfiguration(Combo1->currentText());
}

void UpdateControl::goClicked()
{
    switch (m_run.RunState) {
    case UpdateRun::Ready:
        setUp();
        List1->clear();
        m_run.OpenUpdateLog(vuskButton_Go->caption());
        CheckUpdate();
        break;
    case UpdateRun::Silent:
        setUp();
        List1->clear();
        // Set before DoUpdate, which passes the caption on to OpenUpdateLog.
        vuskButton_Go->setCaption(T(3035));
        DoUpdate();
        break;
    // After the end of a run the button starts nothing more; it tells the owner how the run ended.
    case UpdateRun::Failed:
        Q_EMIT Failed();
        break;
    case UpdateRun::Done:
        Q_EMIT Finished();
        break;
    // The remaining states run the update on the configuration that an earlier click has set up,
    // so setUp is not repeated.
    default:
        DoUpdate();
        break;
    }
}

// Running is true just around RunCheck, so that cancelClicked stops the run instead of emitting
// Finished.
void UpdateControl::CheckUpdate()
{
    Label1->setText(T(3172) + QStringLiteral("..."));
    m_run.Running = true;
    // Enabled for every run: a save phase of an earlier run disabled it.
    vuskButton_Cancel->setEnabled(true);
    vuskButton_Cancel->show();
    vuskButton_Go->setEnabled(false);
    Picture1->clear();
    Picture1->show();
    m_run.DetailLines.clear();
    m_run.RunCheck();
    Picture1->hide();
    vuskButton_Go->setEnabled(true);
    vuskButton_Cancel->hide();
    vuskButton_Info->show();
    m_run.Running = false;
    Picture1->clear();
    switch (m_run.FinishCheck()) {
    case UpdateRun::CheckResult::Failed:
        SetUpdateStatusLook(Label1, true, true);
        // With CancelButton off, neither Go nor Cancel is visible after a failed check; only the
        // Info button remains.
        vuskButton_Go->setVisible(m_run.CancelButton);
        vuskButton_Go->setCaption(T(2031));
        break;
    case UpdateRun::CheckResult::FilesToUpdate:
        vuskButton_Go->setCaption(T(3035));
        // Between check and update no run goes on, so a click on Cancel here emits Finished.
        vuskButton_Cancel->setVisible(m_run.CancelButton);
        break;
    case UpdateRun::CheckResult::NothingToDo:
        vuskButton_Go->setVisible(m_run.CancelButton);
        vuskButton_Go->setCaption(T(2031));
        break;
    }
    Picture1->clear();
    m_run.FinishRun();
}

// Clears the lines of the check first, so that Info and the message list show those of the update
// alone.
void UpdateControl::DoUpdate()
{
    m_run.RunState = UpdateRun::SetUp;
    m_run.MessageLines.clear();
    m_run.DetailLines.clear();
    m_run.Running = true;
    vuskButton_Cancel->setEnabled(true);
    vuskButton_Cancel->show();
    vuskButton_Go->setEnabled(false);
    vuskButton_Info->hide();
    SetUpdateStatusLook(Label1, false, false);
    Label1->setText(T(3034));
    List1->clear();
    m_run.FilesDone = 0;
    Picture1->clear();
    Picture1->show();
    m_run.OpenUpdateLog(vuskButton_Go->caption());
    m_run.RunUpdate();
    List1->clear();
    Picture1->hide();
    m_run.Running = false;
    vuskButton_Cancel->hide();
    vuskButton_Go->setVisible(m_run.CancelButton);
    vuskButton_Go->setEnabled(true);
    vuskButton_Info->show();
    // FinishUpdate gives true for success: black then, red otherwise, bold in both cases.
    SetUpdateStatusLook(Label1, !m_run.FinishUpdate(), true);
    vuskButton_Go->setCaption(T(2031));
    m_run.FinishRun();
}

// Stops without a question, unlike the wizard. CheckUpdate or DoUpdate then finishes and sets the
// buttons.
void UpdateControl::cancelClicked()
{
    if (m_run.Running)
        m_run.Sync->setCancel(true);
    else
        Q_EMIT Finished();
}

void UpdateControl::infoClicked()
{
    SyncUpdateInfo info(this);
    bool tab = false;
    for (const auto& [icon, text] : UpdateRun::SplitDetails(m_run.DetailLines)) {
        info.vuskSheet1->AddItem(text, icon);
        tab = tab || text.contains(QLatin1Char('\t'));
    }
    info.vuskSheet1->Refresh();
    // The window opens directly under the control, as wide as the window that holds it.
    const QPoint below = mapToGlobal(QPoint(0, height()));
    info.setGeometry(below.x(), below.y(), window()->width(), info.height());
    // The ":*" belongs to the single heading only; one line with a tab is enough to choose the
    // headings for several columns.
    info.vuskSheet1->setColumns(tab ? T(3061) : T(3029) + QStringLiteral(":*"));
    info.exec();
}

bool UpdateControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonDblClick) {
        SyncUpdateInfo::ShowLines(this, m_run.MessageLines);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// At the design size of 427 x 89 the buttons lie at 89 - 8 - 25 = 56 and the label is 46 high. Go
// starts at 427 - 8 - 176 = 243, Cancel at 243 - 6 - 104 = 133, and Info ends at 96, so the three
// do not overlap.
void UpdateControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int inner = width() - 2 * kMargin;
    const int top = height() - kButtonGap - kButtonHeight;
    // The source box and the progress strip lie over the label's lower part while they show.
    Label1->setGeometry(kMargin, 6, inner, std::max(16, top - 10));
    Combo1->setGeometry(kMargin, 24, inner, 22);
    Picture1->setGeometry(kMargin, 28, inner, 14);
    List1->setGeometry(kMargin, height() + 8, inner, 80);
    vuskButton_Go->setGeometry(width() - kMargin - 176, top, 176, kButtonHeight);
    vuskButton_Cancel->setGeometry(vuskButton_Go->x() - 6 - 104, top, 104, kButtonHeight);
    vuskButton_Info->setGeometry(kMargin, top, 88, kButtonHeight);
}

void UpdateControl::showStatus(const QString& text)
{
    ShowUpdateStatus(Label1, text);
}

// CheckUpdate and DoUpdate enable the button again for their run.
void UpdateControl::disableCancel()
{
    vuskButton_Cancel->setEnabled(false);
}

// Keeps the newest line in view. DoUpdate clears the list before and after its run, while lines of
// a check stay until the next run.
void UpdateControl::trace(const QString& text)
{
    List1->addItem(text);
    List1->scrollToItem(List1->item(List1->count() - 1), QAbstractItemView::PositionAtTop);
    List1->repaint();
}

// The control is part of a larger window, so that window is asked whether it is minimized.
bool UpdateControl::mayAsk() const
{
    return !m_silent && isVisible() && !window()->isMinimized();
}
