#include "services/SyncScheduler.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/vuskButton.h"
#include "core/SyncDocument.h"
#include "core/vuskSyncModuleSettings.h"
#include "platform/TaskCalendar.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>

namespace {

const QString Caption = QStringLiteral("Zeitsteuerung");
const QString ReferencePrefix = QStringLiteral("windows:");

// Left to right, with their bit in the weekly day mask.
struct Weekday
{
    const char* abbreviation;
    qint32 bit;
};
constexpr std::array<Weekday, 7> Weekdays = {
    {{"Mo", 2}, {"Di", 4}, {"Mi", 8}, {"Do", 16}, {"Fr", 32}, {"Sa", 64}, {"So", 1}}};

// The task's name as its file gives it ("<name>.job"); also right for a task just made, whose Name is empty.
QString nameFromFile(const SchedulerTask& task)
{
    QString name = StdModul::FileName(task.filename());
    StdModul::CutRight(name, 4);
    return name;
}

} // namespace

SyncScheduler::SyncScheduler(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ProgramFile(vuskSyncModule::ProgramFile())
    , Check1(new QCheckBox(QStringLiteral("Zeitsteuerung aktiviert"), this))
    , Frame1(new QFrame(this))
    , Label1(new QLabel(QStringLiteral("Uhrzeit:"), Frame1))
    , Text1(new QLineEdit(QStringLiteral("18:30"), Frame1))
    , LabelTriggers(new QLabel(Frame1))
    , vuskButton1(new vuskButton(Frame1))
    , vuskButton3(new vuskButton(this))
{
    setWindowTitle(Caption);
    setFixedSize(332, 140);

    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    Frame1->setGeometry(8, 12, 316, 84);
    // The box sits on the frame's upper edge and covers the line behind its text.
    Check1->setGeometry(16, 3, Check1->sizeHint().width() + 4, 18);
    Check1->setAutoFillBackground(true);
    Check1->raise();
    for (int i = 0; i < 7; ++i) {
        Check_WoTag[i] = new QCheckBox(QString::fromLatin1(Weekdays[i].abbreviation), Frame1);
        Check_WoTag[i]->setGeometry(12 + i * 43, 20, 42, 20);
        Check_WoTag[i]->setChecked(true);
        Check_WoTag[i]->setEnabled(false);
    }
    LabelTriggers->setGeometry(12, 14, 292, 34);
    LabelTriggers->setWordWrap(true);
    LabelTriggers->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelTriggers->hide();
    Label1->setGeometry(12, 52, 56, 20);
    Label1->setEnabled(false);
    Label1->setBuddy(Text1);
    Text1->setGeometry(70, 50, 56, 22);
    Text1->setMaxLength(5);
    Text1->setEnabled(false);
    vuskButton1->setGeometry(200, 48, 104, 25);
    vuskButton1->setCaption(QStringLiteral("Details..."));
    vuskButton3->setGeometry(216, 106, 108, 25);
    vuskButton3->setCaption(QStringLiteral("Schließen"));
    vuskButton3->setIcon(QStringLiteral("ok"));
    vuskButton3->setDefault(true);

    setTabOrder(Check1, Check_WoTag[0]);
    for (int i = 1; i < 7; ++i)
        setTabOrder(Check_WoTag[i - 1], Check_WoTag[i]);
    setTabOrder(Check_WoTag[6], Text1);
    setTabOrder(Text1, vuskButton1);
    setTabOrder(vuskButton1, vuskButton3);

    loadCaptions();
    connect(Check1, &QCheckBox::toggled, this, &SyncScheduler::Check1_Click);
    connect(vuskButton1, &vuskButton::Click, this, &SyncScheduler::vuskButton1_Click);
    connect(vuskButton3, &vuskButton::Click, this, &SyncScheduler::vuskButton3_Click);
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::loadCaptions()
{
    if (!StdRes::TranslationOn())
        return;
    setWindowTitle(StdRes::GetText(2003));
    vuskButton3->setCaption(StdRes::GetText(2031));
    Check1->setText(StdRes::GetText(1004));
    Check1->resize(Check1->sizeHint().width() + 4, Check1->height());
    vuskButton1->setCaption(StdRes::GetText(1005) + QStringLiteral("..."));
    for (int i = 0; i < 7; ++i)
        Check_WoTag[6 - i]->setText(StdRes::GetText(qint16(1006 + i)));
    Label1->setText(StdRes::GetText(1013) + QLatin1Char(':'));
}

QString SyncScheduler::NormalTime(const QString& text)
{
    static const QRegularExpression Time(QStringLiteral("^\\s*(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = Time.match(text);
    if (!match.hasMatch())
        return QString();
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).isEmpty() ? 0 : match.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return QString();
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

void SyncScheduler::Check1_Click()
{
    const bool on = Check1->isChecked();
    for (QCheckBox* day : Check_WoTag)
        day->setEnabled(on);
    Label1->setEnabled(on);
    Text1->setEnabled(on);
    vuskButton1->setEnabled(on);
}

void SyncScheduler::Init(SyncDocument& configuration)
{
    Configuration = &configuration;
    TaskState = NoTask;
    Task.reset();
    if (!TaskList)
        TaskList = std::make_unique<Schedule>();
    TaskList->Refresh();

    if (!configuration.Schedule.isEmpty()) {
        for (const std::shared_ptr<SchedulerTask>& task : *TaskList) {
            if (ReferencePrefix + task->Name() == configuration.Schedule) {
                Task = task;
                break;
            }
        }
    }
    // A reference to a task that is gone: take the task that runs this configuration, if there is one.
    if (!Task) {
        for (const std::shared_ptr<SchedulerTask>& task : *TaskList) {
            if (task->ApplicationName() == ProgramFile && configuration.CheckScheduleParameter(task->CommandLine())) {
                Task = task;
                break;
            }
        }
    }
    if (Task)
        TaskState = SimpleTask;

    // The rule of the box runs even when its state stays, so that what an earlier Init disabled (a trigger
    // the properties have changed since) can be edited again.
    {
        const QSignalBlocker blocker(Check1);
        Check1->setChecked(TaskState == SimpleTask);
    }
    Check1_Click();
    vuskButton1->setEnabled(TaskState > NoTask);
    const auto shown = qScopeGuard([this] { showTriggers(); });
    if (TaskState == NoTask)
        return;

    SchedulerTriggers& triggers = Task->Triggers();
    if (triggers.Count() != 1) {
        Text1->setEnabled(false);
        for (QCheckBox* day : Check_WoTag)
            day->setEnabled(false);
        Label1->setEnabled(false);
        TaskState = ManyTriggers;
        // The time box stands for the first trigger's time, which a change of it sets.
        if (triggers.Count() > 0)
            Text1->setText(triggers.Item(1)->StartTime().toString(QStringLiteral("HH:mm")));
        return;
    }
    const std::shared_ptr<SchedulerTrigger> trigger = triggers.Item(1);
    switch (trigger->TriggerType()) {
    case TaskTrigger::Daily:
        break;
    case TaskTrigger::Weekly: {
        const qint32 mask = trigger->Weekly_DaysOfTheWeek().value_or(0);
        for (int i = 0; i < 7; ++i)
            Check_WoTag[i]->setChecked(mask & Weekdays[i].bit);
        break;
    }
    default:
        for (QCheckBox* day : Check_WoTag)
            day->setEnabled(false);
        TaskState = OtherTrigger;
    }
    Text1->setText(trigger->StartTime().toString(QStringLiteral("HH:mm")));
}

void SyncScheduler::showTriggers()
{
    const bool simple = TaskState <= SimpleTask;
    for (QCheckBox* day : Check_WoTag)
        day->setVisible(simple);
    LabelTriggers->setVisible(!simple);
    if (simple)
        return;
    QStringList described;
    QStringList brief; // without the begin day, which says little here
    static const QRegularExpression BeginDay(QStringLiteral(", beginnend am \\d\\d\\.\\d\\d\\.\\d{4}"));
    for (const std::shared_ptr<SchedulerTrigger>& trigger : Task->Triggers()) {
        described << TaskCalendar::describe(TaskTrigger::fromRecord(trigger->Record()));
        brief << QString(described.last()).remove(BeginDay);
    }
    QString text;
    if (described.isEmpty())
        text = QStringLiteral("Kein Zeitplan, anzulegen unter „Details...“.");
    else if (described.size() == 1)
        text = described.first();
    else
        text = QStringLiteral("%1 Zeitpläne: ").arg(described.size()) + brief.join(QStringLiteral("; "));
    // Two lines at most; a longer list is named by its count.
    const QRect room(0, 0, LabelTriggers->width(), 1000);
    if (LabelTriggers->fontMetrics().boundingRect(room, Qt::TextWordWrap, text).height() > LabelTriggers->height())
        text = QStringLiteral("%1 Zeitpläne, einzeln unter „Details...“").arg(described.size());
    LabelTriggers->setText(text);
    LabelTriggers->setToolTip(described.join(u'\n'));
}

void SyncScheduler::reloadTask()
{
    const QString name = nameFromFile(*Task);
    TaskList->Refresh();
    if (std::shared_ptr<SchedulerTask> fresh = TaskList->Job(name))
        Task = fresh;
}

bool SyncScheduler::fail(const QString& text)
{
    LastError = text;
    return false;
}

int SyncScheduler::positionOfTask() const
{
    int position = 1;
    for (const std::shared_ptr<SchedulerTask>& task : *TaskList) {
        if (task == Task)
            return position;
        ++position;
    }
    return 0;
}

bool SyncScheduler::Save()
{
    LastError.clear();
    m_timeRefused = false;
    if (!Configuration)
        return fail(QStringLiteral("Es ist keine Konfiguration geöffnet."));
    if (!TaskList)
        TaskList = std::make_unique<Schedule>();
    const bool on = Check1->isChecked();

    // A disabled time box is a time the dialog does not show: it must not change the task.
    QString time;
    if (on && Text1->isEnabled()) {
        time = NormalTime(Text1->text());
        m_timeRefused = time.isEmpty();
        if (m_timeRefused)
            return fail(QStringLiteral("Die Uhrzeit \"") + Text1->text() +
                        QStringLiteral("\" ist ungültig. Bitte geben Sie die Uhrzeit als hh:mm ein, z. B. 18:30."));
    }
    QString days;
    if (TaskState <= SimpleTask) {
        for (int i = 0; i < 7; ++i) {
            if (Check_WoTag[i]->isChecked())
                days += QString::fromLatin1(Weekdays[i].abbreviation);
        }
        if (days == QLatin1String("MoDiMiDoFrSaSo"))
            days = SchedulerModule::EveryDay;
    }

    QString reference;
    if (TaskState == NoTask && on) {
        // A try that failed because the timers could not be reached may have left its empty task behind;
        // it goes first, so that this try gets the name and not the next free one.
        TaskList->Refresh();
        for (qsizetype i = m_leftovers.size() - 1; i >= 0; --i) {
            if (TaskList->Delete(m_leftovers.at(i)))
                m_leftovers.removeAt(i);
        }
        QStringList before;
        for (const std::shared_ptr<SchedulerTask>& task : *TaskList)
            before << task->Name();
        const std::shared_ptr<SchedulerTask> task =
            TaskList->AddTask(Configuration->Name, ProgramFile, Configuration->GetScheduleParameter(), days, time);
        if (!task) {
            const QString reason = TaskList->LastError;
            TaskList->Refresh();
            for (const std::shared_ptr<SchedulerTask>& left : *TaskList) {
                if (!before.contains(left->Name()) && !m_leftovers.contains(left->Name()))
                    m_leftovers << left->Name();
            }
            return fail(QStringLiteral("Die Zeitsteuerung konnte nicht eingerichtet werden:\n") + reason);
        }
        // From here on the task exists: a second try after a failed save changes it instead of adding one.
        Task = task;
        TaskState = SimpleTask;
        reference = ReferencePrefix + nameFromFile(*task);
    } else if (TaskState > NoTask && !on) {
        const QString name = nameFromFile(*Task);
        const int position = positionOfTask();
        if (!(position > 0 ? TaskList->Delete(position) : TaskList->Delete(name))) {
            const QString reason = TaskList->LastError;
            // The list has dropped the entry; what is left of the task is found again for the next try.
            TaskList->Refresh();
            Task = TaskList->Job(name);
            if (!Task)
                TaskState = NoTask;
            return fail(QStringLiteral("Die Zeitsteuerung konnte nicht entfernt werden:\n") + reason);
        }
        Task.reset();
        TaskState = NoTask;
    } else if (TaskState > NoTask && on) {
        // What the file holds now is changed, not what it held when the dialog opened: an end day or a
        // working folder put right by hand stays.
        reloadTask();
        if (!Task->UpdateTask(ProgramFile, Configuration->GetScheduleParameter(), days, time))
            return fail(QStringLiteral("Die Zeitsteuerung konnte nicht geändert werden:\n") + Task->LastError);
        reference = ReferencePrefix + nameFromFile(*Task);
    } else {
        Task.reset();
    }

    const QString former = Configuration->Schedule;
    Configuration->Schedule = reference;
    if (!Configuration->Save()) {
        Configuration->Schedule = former;
        return fail(QStringLiteral("Die Konfiguration konnte nicht gespeichert werden:\n") + Configuration->LastError);
    }
    return true;
}

void SyncScheduler::report()
{
    m_reported = LastError;
    Prompter::MsgBox(LastError, Prompter::Buttons::Ok, Prompter::Icon::Exclamation, Caption);
    if (m_timeRefused) {
        Text1->setFocus();
        Text1->selectAll();
    }
}

void SyncScheduler::vuskButton1_Click()
{
    // Saved first, so that a ticked box has its task. A task the timers refused opens all the same, after
    // the reason (unless it was said already): its properties are where a setting of it is put right.
    if (!Save()) {
        const bool opens = Task && !m_timeRefused;
        if (!opens || LastError != m_reported)
            report();
        if (!opens)
            return;
    }
    if (!Task)
        return;
    Task->ShowProperties(this);
    Init(*Configuration);
}

void SyncScheduler::vuskButton3_Click()
{
    if (!Save()) {
        report();
        return;
    }
    accept();
}
