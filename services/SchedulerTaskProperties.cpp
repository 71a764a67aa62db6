/*
 * Shows one task in a modal dialog where its working folder and triggers can be edited. The
 * triggers are edited as copies in m_entries, while m_stored keeps what the task held, for
 * comparison. takeControls and typeChosen carry the controls into the selected copy; showEntry
 * goes the other way and sets m_loading meanwhile, so that its own changes do not come back as
 * edits. OK runs apply, which moves the differences into the task and saves it.
 * SchedulerTask::Edit reaches the dialog only after Install.
 */
#include "services/SchedulerTaskProperties.h"

#include "base/Prompter.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "controls/vuskButton.h"
#include "platform/TaskCalendar.h"
#include "services/SchedulerTask.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The trigger types the dialog edits, in the order of its type box.
constexpr std::array<quint32, 3> EditableTypes = {TaskTrigger::Daily, TaskTrigger::Weekly, TaskTrigger::MonthlyDate};
// One bit per month, bits 0 to 11.
constexpr quint16 AllMonths = 0xFFF;
// How many of the next times the dialog shows.
constexpr int NextRunCount = 5;

// "Mo" ... "So" with their bit in the weekday mask.
constexpr std::array<std::pair<const char*, quint16>, 7> Weekdays = {
    {{"Mo", 0x2}, {"Di", 0x4}, {"Mi", 0x8}, {"Do", 0x10}, {"Fr", 0x20}, {"Sa", 0x40}, {"So", 0x1}}};

// The index serves three purposes: position in EditableTypes, entry of the type box and page in
// TypePages. All three must keep the same order. -1 marks a type that the dialog lists but does
// not edit.
int typeIndex(quint32 type)
{
    for (int i = 0; i < int(EditableTypes.size()); ++i) {
        if (EditableTypes[i] == type)
            return i;
    }
    return -1;
}

// Qt counts Monday as 1 to Sunday as 7, and the remainder turns Sunday into 0: Wednesday gives 1
// << 3 = 0x8, Sunday 1 << 0 = 0x1, as in Weekdays.
quint16 weekdayBit(const QDate& day)
{
    return quint16(1u << (day.dayOfWeek() % 7));
}

QLabel* label(const QString& text, QWidget* buddy)
{
    auto* l = new QLabel(text);
    // The buddy gets the focus when the letter marked with & in the text is pressed with Alt.
    l->setBuddy(buddy);
    return l;
}

} // namespace

// Builds the window first, then copies the triggers, and connects the signals last, so that
// filling the controls does not run the slots. The widgets are created without a parent; the
// layouts they are put in give them one, and with it an owner.
SchedulerTaskProperties::SchedulerTaskProperties(SchedulerTask& task, QWidget* parent)
    : QDialog(parent)
    , Program(new QLineEdit)
    , Arguments(new QLineEdit)
    , WorkingFolder(new QLineEdit)
    , TriggerList(new QListWidget)
    , NewTrigger(new vuskButton)
    , DeleteTrigger(new vuskButton)
    , TriggerFrame(new QGroupBox(QStringLiteral("Zeitplan")))
    , TriggerType(new QComboBox)
    , StartTime(new QTimeEdit)
    , BeginDay(new QDateEdit)
    , TypePages(new QStackedWidget)
    , MonthDay(new QSpinBox)
    , LastRun(new QLabel)
    , Uncarried(new QLabel)
    , NextRuns(new QListWidget)
    , OkButton(new vuskButton)
    , CancelButton(new vuskButton)
    , m_task(task)
{
    QString name = StdModul::FileName(task.filename());
    // Takes off the four characters of ".job", which leaves the task's name.
    StdModul::CutRight(name, 4);
    setWindowTitle(name);

    auto* top = new QGridLayout;
    top->addWidget(label(QStringLiteral("&Programm:"), Program), 0, 0);
    top->addWidget(Program, 0, 1);
    top->addWidget(label(QStringLiteral("P&arameter:"), Arguments), 1, 0);
    top->addWidget(Arguments, 1, 1);
    top->addWidget(label(QStringLiteral("Arbeits&ordner:"), WorkingFolder), 2, 0);
    top->addWidget(WorkingFolder, 2, 1);
    top->addWidget(new QLabel(QStringLiteral("Letzter Lauf:")), 3, 0);
    top->addWidget(LastRun, 3, 1);
    Program->setText(task.ApplicationName());
    Arguments->setText(task.CommandLine());
    WorkingFolder->setText(task.WorkingDirectory());
    // The time control puts both back as the configuration needs them: an edit here would not last.
    for (QLineEdit* fixed : {Program, Arguments}) {
        fixed->setReadOnly(true);
        QPalette shownOnly = fixed->palette();
        // A read-only field keeps the background of an editable one, so it is given the window's
        // colour.
        shownOnly.setColor(QPalette::Base, shownOnly.color(QPalette::Window));
        fixed->setPalette(shownOnly);
        fixed->setToolTip(QStringLiteral("Legt die Zeitsteuerung der Konfiguration fest."));
    }
    Program->setMinimumWidth(400);
    // The optional keeps a run that ended with 0 apart from no run at all.
    const std::optional<qint32> exitCode = task.LastExitCode();
    LastRun->setText(exitCode ? QStringLiteral("beendet mit dem Rückgabewert %1").arg(*exitCode)
                              : QStringLiteral("noch nicht durch den Zeitgeber ausgeführt"));

    auto* listButtons = new QVBoxLayout;
    const auto listButton = [listButtons](vuskButton* button, const QString& caption, const QString& icon) {
        button->setCaption(caption);
        button->setIcon(icon);
        button->setFixedSize(96, 25);
        listButtons->addWidget(button);
    };
    listButton(NewTrigger, QStringLiteral("Neu"), QStringLiteral("plus"));
    listButton(DeleteTrigger, QStringLiteral("Löschen"), QStringLiteral("delete"));
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(TriggerList, 1);
    listRow->addLayout(listButtons);
    TriggerList->setFixedHeight(84);
    TriggerList->setIconSize(QSize(16, 16));

    TriggerType->addItems({QStringLiteral("Täglich"), QStringLiteral("Wöchentlich"), QStringLiteral("Monatlich")});
    StartTime->setDisplayFormat(QStringLiteral("HH:mm"));
    BeginDay->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    BeginDay->setCalendarPopup(true);
    // The days the timers know.
    BeginDay->setDateRange(QDate(TaskCalendar::FirstYear, 1, 1), QDate(TaskCalendar::LastYear, 12, 31));

    // One page per trigger type. No timer carries "every N days" or "every N weeks", so there is no number
    // of days or weeks to choose.
    const auto page = [this] {
        auto* widget = new QWidget;
        auto* row = new QHBoxLayout(widget);
        row->setContentsMargins(0, 0, 0, 0);
        TypePages->addWidget(widget);
        return row;
    };
    // The pages are added in the order of EditableTypes, because showEntry uses the type index as
    // the page index. The empty page has to stay last.
    QHBoxLayout* daily = page();
    daily->addWidget(new QLabel(QStringLiteral("jeden Tag")));
    daily->addStretch();
    QHBoxLayout* weekly = page();
    weekly->addWidget(new QLabel(QStringLiteral("am")));
    for (int i = 0; i < 7; ++i) {
        // Box i belongs to Weekdays[i]; showEntry and takeControls pair the two by this index.
        Weekday[i] = new QCheckBox(QString::fromLatin1(Weekdays[i].first));
        weekly->addWidget(Weekday[i]);
    }
    weekly->addStretch();
    QHBoxLayout* monthly = page();
    MonthDay->setRange(1, 31);
    monthly->addWidget(label(QStringLiteral("am &Tag"), MonthDay));
    monthly->addWidget(MonthDay);
    monthly->addWidget(new QLabel(QStringLiteral("des Monats")));
    monthly->addStretch();
    // The fields of the other trigger types are not these: an empty page.
    TypePages->addWidget(new QWidget);

    // One parent for all trigger fields, so that they can be disabled together. The row with the
    // reason stays outside and remains readable.
    m_editors = new QWidget;
    auto* when = new QGridLayout(m_editors);
    when->setContentsMargins(0, 0, 0, 0);
    when->addWidget(label(QStringLiteral("T&yp:"), TriggerType), 0, 0);
    when->addWidget(TriggerType, 0, 1);
    when->addWidget(label(QStringLiteral("&Uhrzeit:"), StartTime), 0, 2);
    when->addWidget(StartTime, 0, 3);
    when->addWidget(label(QStringLiteral("&Beginn:"), BeginDay), 0, 4);
    when->addWidget(BeginDay, 0, 5);
    when->addWidget(TypePages, 1, 0, 1, 6);
    when->setColumnStretch(6, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    OkButton->setCaption(QStringLiteral("OK"));
    OkButton->setIcon(QStringLiteral("ok"));
    OkButton->setDefault(true);
    CancelButton->setCaption(QStringLiteral("Abbrechen"));
    CancelButton->setIcon(QStringLiteral("error"));
    CancelButton->setCancel(true);
    for (vuskButton* button : {OkButton, CancelButton}) {
        button->setFixedSize(100, 25);
        bottom->addWidget(button);
    }

    // The reason a trigger does not run, in two lines so that the longest fits.
    m_warning = new QLabel;
    m_warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
    auto* uncarriedRow = new QWidget;
    auto* uncarriedLayout = new QHBoxLayout(uncarriedRow);
    uncarriedLayout->setContentsMargins(0, 0, 0, 0);
    uncarriedLayout->addWidget(m_warning);
    uncarriedLayout->addWidget(Uncarried, 1);
    // Room for the reason whether or not one is shown, so the dialog keeps its size.
    uncarriedRow->setFixedHeight(std::max(m_warning->sizeHint().height(), 2 * fontMetrics().lineSpacing() + 4));
    m_warning->setVisible(false);

    NextRuns->setSelectionMode(QAbstractItemView::NoSelection);
    NextRuns->setFocusPolicy(Qt::NoFocus);
    // Room for all the times without scrolling: with a line spacing of 16 and a frame of 1 this is
    // 5 * 16 + 2 + 8 = 90 pixels.
    NextRuns->setFixedHeight(NextRunCount * NextRuns->fontMetrics().lineSpacing() + 2 * NextRuns->frameWidth() + 8);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(label(QStringLiteral("&Zeitpläne:"), TriggerList));
    layout->addLayout(listRow);
    auto* frame = new QVBoxLayout(TriggerFrame);
    frame->addWidget(m_editors);
    frame->addWidget(uncarriedRow);
    layout->addWidget(TriggerFrame);
    layout->addWidget(new QLabel(QStringLiteral("Nächste Ausführungen:")));
    layout->addWidget(NextRuns);
    layout->addLayout(bottom);
    // Ties the dialog to the size its layout asks for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // What the task holds now; the dialog edits copies.
    for (const std::shared_ptr<SchedulerTrigger>& trigger : task.Triggers()) {
        m_stored.append(TaskTrigger::fromRecord(trigger->Record()));
        // The size after the append is the trigger's position in the task, counted from 1. An
        // origin of 0 is left for triggers added in the dialog.
        m_entries.append({m_stored.last(), int(m_stored.size())});
        TriggerList->addItem(TaskCalendar::describe(m_stored.last()));
    }

    // Wide enough for the texts of the triggers it opens with.
    TriggerList->setMinimumWidth(std::max(360, TriggerList->sizeHintForColumn(0) + 2 * TriggerList->frameWidth() + 8));

    connect(TriggerList, &QListWidget::currentRowChanged, this, &SchedulerTaskProperties::showEntry);
    connect(TriggerType, &QComboBox::currentIndexChanged, this, &SchedulerTaskProperties::typeChosen);
    connect(StartTime, &QTimeEdit::timeChanged, this, &SchedulerTaskProperties::takeControls);
    connect(BeginDay, &QDateEdit::dateChanged, this, &SchedulerTaskProperties::takeControls);
    connect(MonthDay, &QSpinBox::valueChanged, this, &SchedulerTaskProperties::takeControls);
    for (QCheckBox* day : Weekday)
        connect(day, &QCheckBox::toggled, this, &SchedulerTaskProperties::takeControls);
    connect(NewTrigger, &vuskButton::Click, this, &SchedulerTaskProperties::addTrigger);
    connect(DeleteTrigger, &vuskButton::Click, this, &SchedulerTaskProperties::deleteTrigger);
    connect(OkButton, &vuskButton::Click, this, &SchedulerTaskProperties::okClicked);
    connect(CancelButton, &vuskButton::Click, this, &QDialog::reject);

    // Puts the warning icons and tooltips on all rows, not just on the one that gets selected.
    for (int row = 0; row < m_entries.size(); ++row)
        showState(row);
    TriggerList->setCurrentRow(m_entries.isEmpty() ? -1 : 0);
    // With no triggers the row stays -1 and no change is signalled, so this call is what puts the
    // controls into their empty state.
    showEntry(TriggerList->currentRow());
    WorkingFolder->setFocus();
}

SchedulerTaskProperties::~SchedulerTaskProperties() = default;

bool SchedulerTaskProperties::Edit(SchedulerTask& task, QWidget* parent)
{
    SchedulerTaskProperties dialog(task, parent);
    // Blocks until the dialog is closed. Accepted comes only from okClicked, after the task was
    // saved.
    return dialog.exec() == QDialog::Accepted;
}

void SchedulerTaskProperties::Install()
{
    SchedulerModule::SetPropertiesEditor(&SchedulerTaskProperties::Edit);
}

void SchedulerTaskProperties::showEntry(int row)
{
    // The row is -1 when nothing is selected. A default trigger then stands in, and both the
    // editors and the delete button are disabled.
    const bool known = row >= 0 && row < m_entries.size();
    const TaskTrigger trigger = known ? m_entries.at(row).trigger : TaskTrigger();
    const int index = known ? typeIndex(trigger.triggerType) : -1;
    DeleteTrigger->setEnabled(known);
    // Other trigger types are shown in the list only; their fields are not these. Why the timers cannot
    // carry one is said all the same.
    m_editors->setEnabled(index >= 0);
    // Each setter below can emit a change signal. Without this flag the first one would run
    // takeControls and write controls still showing the previous trigger into this one.
    m_loading = true;
    TriggerType->setCurrentIndex(index);
    TypePages->setCurrentIndex(index >= 0 ? index : TypePages->count() - 1);
    StartTime->setTime(index >= 0 ? QTime(trigger.startHour, trigger.startMinute) : QTime(0, 0));
    // For a begin that is no valid date today is shown; the trigger itself keeps its value until a
    // control is changed.
    BeginDay->setDate(index >= 0 && trigger.begin().isValid() ? trigger.begin() : QDate::currentDate());
    for (int i = 0; i < 7; ++i)
        Weekday[i]->setChecked(trigger.daysOfTheWeek() & Weekdays[i].second);
    // The first day of the mask; a trigger on several days keeps them until this box is changed.
    int day = 1;
    // A mask of 0x4200 holds the days 10 and 15 and shows 10. The search ends at 31 at the latest,
    // so the value stays within the box's range.
    while (day < 31 && !(trigger.daysOfTheMonth() & (1u << (day - 1))))
        ++day;
    MonthDay->setValue(day);
    m_loading = false;
    showState(row);
}

// Refreshes the list entry of the given row, but the reason and the next times below always for
// the selected trigger and the whole list. The two rows differ while the constructor goes through
// the list.
void SchedulerTaskProperties::showState(int row)
{
    if (row >= 0 && row < m_entries.size()) {
        const TaskTrigger& trigger = m_entries.at(row).trigger;
        const QString reason = m_task.Uncarried(trigger);
        QListWidgetItem* item = TriggerList->item(row);
        item->setText(TaskCalendar::describe(trigger));
        item->setIcon(reason.isEmpty() ? QIcon() : style()->standardIcon(QStyle::SP_MessageBoxWarning));
        item->setToolTip(reason);
    }
    const int current = TriggerList->currentRow();
    const QString reason =
        current >= 0 && current < m_entries.size() ? m_task.Uncarried(m_entries.at(current).trigger) : QString();
    Uncarried->setText(reason.isEmpty() ? QString()
                                        : QStringLiteral("Dieser Zeitplan wird nicht ausgeführt:\n") + reason + u'.');
    m_warning->setVisible(!reason.isEmpty());
    showNextRuns();
}

// Works on the dialog's copies, so the times show the effect of an edit before it is saved.
void SchedulerTaskProperties::showNextRuns()
{
    const QDateTime now = QDateTime::currentDateTime();
    QList<QDateTime> times;
    QStringList besides;
    for (const Entry& entry : std::as_const(m_entries)) {
        const TaskTrigger& t = entry.trigger;
        // A trigger that is disabled or that the timers cannot carry adds no times.
        if ((t.flags & TaskTrigger::Disabled) || !m_task.Uncarried(t).isEmpty())
            continue;
        // These two follow an event and have no time to calculate, so they are listed as text
        // behind the times.
        if (t.triggerType == TaskTrigger::AtSystemStart)
            besides << QStringLiteral("bei jedem Systemstart");
        else if (t.triggerType == TaskTrigger::AtLogon)
            besides << QStringLiteral("bei jeder Anmeldung");
        else
            times += TaskCalendar::nextRuns(t, now, NextRunCount);
    }
    // Each trigger gave up to NextRunCount times, since the earliest ones may all come from a
    // single trigger. Sorting brings equal times together, which std::unique needs, as it drops
    // only neighbours. Two triggers due at the same minute thus show one line.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    QStringList lines;
    // dayOfWeek starts with 1 for Monday and Weekdays with index 0, hence the - 1.
    for (const QDateTime& at : times.mid(0, NextRunCount))
        lines << QString::fromLatin1(Weekdays[at.date().dayOfWeek() - 1].first) + u' ' +
                     at.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    besides.removeDuplicates();
    lines += besides;
    if (lines.isEmpty())
        lines << QStringLiteral("keine");
    NextRuns->clear();
    NextRuns->addItems(lines);
}

// Any changed control copies all of them into the selected trigger, apart from the type, which
// typeChosen handles, and the day of the month, which is taken only from its own box.
void SchedulerTaskProperties::takeControls()
{
    const int row = TriggerList->currentRow();
    // Leaves the trigger alone while showEntry fills the controls, when nothing is selected, and
    // for types whose fields are not shown.
    if (m_loading || row < 0 || row >= m_entries.size() || typeIndex(m_entries.at(row).trigger.triggerType) < 0)
        return;
    TaskTrigger& t = m_entries[row].trigger;
    const QTime time = StartTime->time();
    t.startHour = quint16(time.hour());
    t.startMinute = quint16(time.minute());
    const QDate begin = BeginDay->date();
    t.beginYear = quint16(begin.year());
    t.beginMonth = quint16(begin.month());
    t.beginDay = quint16(begin.day());
    switch (t.triggerType) {
    case TaskTrigger::Daily:
        // An interval other than 1 read from the task lasts only until the first edit, because the
        // dialog offers no choice of it.
        t.typeWords[0] = 1;
        break;
    case TaskTrigger::Weekly: {
        t.typeWords[0] = 1;
        quint16 mask = 0;
        for (int i = 0; i < 7; ++i) {
            if (Weekday[i]->isChecked())
                mask |= Weekdays[i].second;
        }
        // Monday, Wednesday and Friday give 0x2 + 0x8 + 0x20 = 0x2A; with no box ticked the mask
        // is 0.
        t.typeWords[1] = mask;
        break;
    }
    case TaskTrigger::MonthlyDate: {
        // Only a changed day replaces the mask, so a trigger on several days keeps them otherwise.
        const quint32 bit = 1u << (MonthDay->value() - 1);
        // sender() is the control whose signal led here. The 31 day bits are split over two 16-bit
        // words: day 20 is 1 << 19 = 0x80000, so the first word becomes 0 and the second 8.
        if (sender() == MonthDay) {
            t.typeWords[0] = quint16(bit & 0xFFFF);
            t.typeWords[1] = quint16(bit >> 16);
        }
        break;
    }
    }
    showState(row);
}

void SchedulerTaskProperties::typeChosen(int index)
{
    const int row = TriggerList->currentRow();
    // An index of -1 comes from a type box without a selection and must not reach EditableTypes.
    if (m_loading || index < 0 || row < 0 || row >= m_entries.size())
        return;
    TaskTrigger& t = m_entries[row].trigger;
    const quint32 before = t.triggerType;
    const quint32 type = EditableTypes[index];
    // Starting afresh would lose the chosen days, so the same type chosen again changes nothing.
    if (type == before)
        return;
    t.triggerType = type;
    // The type words mean something else for each type: what does not fit the new type starts afresh.
    const QDate begin = t.begin().isValid() ? t.begin() : QDate::currentDate();
    if (type == TaskTrigger::MonthlyDate) {
        // The day of the begin date becomes the day of the month: a begin on the 17th gives 1 <<
        // 16, so the words are 0 and 1.
        const quint32 bit = 1u << (begin.day() - 1);
        t.typeWords[0] = quint16(bit & 0xFFFF);
        t.typeWords[1] = quint16(bit >> 16);
        // Months already set in the third word stay; only an empty selection becomes all twelve.
        if ((t.typeWords[2] & AllMonths) == 0)
            t.typeWords[2] = AllMonths;
    } else {
        t.typeWords[0] = 1;
        // After a monthly trigger the second word holds the upper half of the day mask and cannot
        // be read as weekdays. Switching from weekly to daily and back leaves it untouched, so the
        // chosen weekdays survive.
        if (type == TaskTrigger::Weekly && (before == TaskTrigger::MonthlyDate || t.typeWords[1] == 0))
            t.typeWords[1] = weekdayBit(begin);
    }
    // Loads the controls again, since the new type has another page and may have got new days.
    showEntry(row);
}

void SchedulerTaskProperties::addTrigger()
{
    const QTime now = QTime::currentTime();
    // Built from hour and minute alone, which drops the seconds.
    TaskTrigger trigger = TaskTrigger::created(QDate::currentDate(), QTime(now.hour(), now.minute()));
    // Without flags the trigger is not Disabled, so showNextRuns counts it.
    trigger.flags = 0;
    m_entries.append({trigger, 0});
    // The entry has to be in m_entries before the row is selected, because the selection runs
    // showEntry, which looks it up there. showState then replaces the empty text with the
    // description.
    TriggerList->addItem(QString());
    TriggerList->setCurrentRow(int(m_entries.size()) - 1);
    TriggerType->setFocus();
}

void SchedulerTaskProperties::deleteTrigger()
{
    const int row = TriggerList->currentRow();
    if (row < 0 || row >= m_entries.size())
        return;
    // Removed before the list item, since taking the item can change the current row and so run
    // showEntry, which must not find the deleted trigger any more.
    m_entries.removeAt(row);
    // takeItem gives the item to the caller, who has to delete it.
    delete TriggerList->takeItem(row);
    // A signal during the removal can still carry the old row numbers; this call shows the entry
    // of the row that is current afterwards.
    showEntry(TriggerList->currentRow());
}

// Copies one edited trigger into the task's trigger object. The type goes first, because the
// meaning of the interval, days and months depends on it. The definition follows later, when
// SchedulerTask::Save calls Update on each trigger.
bool SchedulerTaskProperties::write(SchedulerTrigger& target, const TaskTrigger& trigger)
{
    target.setTriggerType(qint32(trigger.triggerType));
    bool ok = true;
    switch (trigger.triggerType) {
    case TaskTrigger::Daily:
        ok = target.setDaily_Interval(qint16(trigger.interval()));
        break;
    case TaskTrigger::Weekly:
        ok = target.setWeekly_Interval(qint16(trigger.interval())) &&
             target.setWeekly_DaysOfTheWeek(trigger.daysOfTheWeek());
        break;
    case TaskTrigger::MonthlyDate:
        ok = target.setMonthlyDate_Day(qint32(trigger.daysOfTheMonth())) &&
             target.setMonthlyDate_Months(trigger.months());
        break;
    }
    target.setBeginDay(trigger.begin());
    target.setFlags(qint32(trigger.flags));
    // The start time is set only when the values of the type were accepted; the result is false as
    // soon as one of them was refused.
    return ok && target.setStartTime(QTime(trigger.startHour, trigger.startMinute));
}

// The task's triggers become the dialog's list: the ones deleted here leave the task (from the back, so
// the positions in front stay), the kept ones are still in their order at the front, changed ones are
// rewritten, new ones are added behind. Afterwards the dialog's list is what the task holds, so a second
// try after a failed save changes nothing twice.
bool SchedulerTaskProperties::apply()
{
    if (WorkingFolder->text() != m_task.WorkingDirectory())
        m_task.setWorkingDirectory(WorkingFolder->text());
    SchedulerTriggers& triggers = m_task.Triggers();
    // Positions in the task that still have an entry in the dialog; every other position is
    // removed below.
    QList<int> kept;
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.origin > 0)
            kept.append(entry.origin);
    }
    for (int position = triggers.Count(); position >= 1; --position) {
        if (!kept.contains(position) && !triggers.Remove(position))
            return false;
    }
    // Counts positions after the removals, while origin still means those before them. With
    // triggers 1, 2, 3, the second deleted and one added, origin 1 is found at position 1, origin
    // 3 at position 2, and the new one follows at 3.
    int position = 0;
    for (Entry& entry : m_entries) {
        std::shared_ptr<SchedulerTrigger> target;
        if (entry.origin > 0) {
            target = triggers.Item(++position);
            if (!target)
                return false;
            // m_stored still has the old numbering, so it is read by origin and not by position.
            // An unchanged trigger is skipped, which also keeps types the dialog cannot edit as
            // they are.
            if (entry.trigger == m_stored.at(entry.origin - 1))
                continue;
        } else {
            target = triggers.Add();
            ++position;
        }
        if (!target || !write(*target, entry.trigger))
            return false;
    }
    m_stored.clear();
    for (Entry& entry : m_entries) {
        m_stored.append(entry.trigger);
        // The entries are renumbered to the positions the triggers have now: origins 1, 3, 0
        // become 1, 2, 3.
        entry.origin = int(m_stored.size());
    }
    return m_task.Save();
}

void SchedulerTaskProperties::okClicked()
{
    // The dialog closes only when the task was saved. After a failure it stays open with the
    // edits, so that the user can change them or try again.
    if (apply()) {
        accept();
        return;
    }
    QString reason = m_task.LastError;
    // The trigger list keeps an error text of its own, which is used when the task has none.
    if (reason.isEmpty())
        reason = m_task.Triggers().LastError;
    Prompter::MsgBox(QStringLiteral("Die Aufgabe konnte nicht gespeichert werden:\n") + reason,
                     Prompter::Buttons::Ok,
                     Prompter::Icon::Exclamation,
                     windowTitle());
}
