/*
 * Keeps one trigger as a block of little-endian bytes and gives typed access to the fields at
 * fixed offsets in it. Setters change only this block; the task object, shared through m_task,
 * changes when Update decodes the block, checks it and stores it under m_index. Refresh goes the
 * other way and overwrites whatever was set since. Attach has to come before either, and Detach
 * ends the tie, after which the record can still be read and changed but goes nowhere.
 */
#include "services/SchedulerTrigger.h"

#include "platform/TaskCalendar.h"

#include <QtEndian>

namespace {

// Offsets in the record.
constexpr int BeginAt = 4;
// A date takes three words, year, month and day: the begin day fills bytes 4 to 9, so the end day
// starts at 10.
constexpr int EndAt = 10;
constexpr int StartAt = 16;
constexpr int DurationAt = 20;
constexpr int IntervalAt = 24;
constexpr int FlagsAt = 28;
constexpr int TypeAt = 32;
// The words from here on change meaning with the type. At 36 stands the interval in days or weeks,
// the week of the month, or the low half of the 32-bit day mask, whose high half is the word at
// 38. A weekly trigger with interval 1 and day mask 2, switched to monthly by date, therefore
// reads as mask 0x00020001: days 1 and 18.
constexpr int IntervalOrWeekAt = 36;
constexpr int DaysOfTheWeekAt = 38;
constexpr int MonthsAt = 40;
constexpr int RandomAt = 46;

} // namespace

// Starts with a full default record, because the accessors index into it without checking its
// length.
SchedulerTrigger::SchedulerTrigger()
    : m_record(TaskTrigger().toRecord())
{}

SchedulerTrigger::~SchedulerTrigger()
{
    // The result is dropped: a record that Update refuses is lost with the object, and the task
    // keeps its trigger as it was.
    if (m_task)
        Update();
}

// Returns false so that callers can report and leave in one expression. A later success does not
// clear the two fields, so they count only straight after a failed call.
bool SchedulerTrigger::fail(quint32 number, const QString& text) const
{
    LastErrorNumber = number;
    LastError = text;
    return false;
}

quint16 SchedulerTrigger::word(int offset) const
{
    return qFromLittleEndian<quint16>(m_record.constData() + offset);
}

void SchedulerTrigger::setWord(int offset, quint16 value)
{
    // data() detaches the byte array first, so a copy handed out by Record keeps its old bytes.
    qToLittleEndian(value, m_record.data() + offset);
}

quint32 SchedulerTrigger::doubleWord(int offset) const
{
    return qFromLittleEndian<quint32>(m_record.constData() + offset);
}

void SchedulerTrigger::setDoubleWord(int offset, quint32 value)
{
    qToLittleEndian(value, m_record.data() + offset);
}

bool SchedulerTrigger::typeIs(qint32 type) const
{
    return TriggerType() == type || fail(SchedulerModule::InvalidTriggerType, QStringLiteral("Invalid trigger type"));
}

std::optional<qint32> SchedulerTrigger::typedWord(qint32 type, int offset) const
{
    if (!typeIs(type))
        return std::nullopt;
    // The word is read as signed: 0xFFFF comes back as -1.
    return qint32(qint16(word(offset)));
}

bool SchedulerTrigger::setTypedWord(qint32 type, int offset, qint32 value)
{
    // The type is tested before the range, so a value that is too large on a trigger of another
    // type reports the type error.
    if (!typeIs(type))
        return false;
    // Without this test 40000 would be stored and read back as -25536.
    if (value < -32768 || value > 32767)
        return fail(SchedulerModule::Overflow, QStringLiteral("Overflow"));
    setWord(offset, quint16(qint16(value)));
    return true;
}

std::optional<qint16> SchedulerTrigger::Daily_Interval() const
{
    const std::optional<qint32> v = typedWord(TaskTrigger::Daily, IntervalOrWeekAt);
    // Narrowing loses nothing here, since typedWord gives a value that came from 16 bits.
    return v ? std::optional<qint16>(qint16(*v)) : std::nullopt;
}

bool SchedulerTrigger::setDaily_Interval(qint16 days)
{
    return setTypedWord(TaskTrigger::Daily, IntervalOrWeekAt, days);
}

std::optional<qint32> SchedulerTrigger::Weekly_DaysOfTheWeek() const
{
    return typedWord(TaskTrigger::Weekly, DaysOfTheWeekAt);
}

bool SchedulerTrigger::setWeekly_DaysOfTheWeek(qint32 mask)
{
    return setTypedWord(TaskTrigger::Weekly, DaysOfTheWeekAt, mask);
}

std::optional<qint16> SchedulerTrigger::Weekly_Interval() const
{
    const std::optional<qint32> v = typedWord(TaskTrigger::Weekly, IntervalOrWeekAt);
    return v ? std::optional<qint16>(qint16(*v)) : std::nullopt;
}

bool SchedulerTrigger::setWeekly_Interval(qint16 weeks)
{
    return setTypedWord(TaskTrigger::Weekly, IntervalOrWeekAt, weeks);
}

std::optional<qint32> SchedulerTrigger::MonthlyDate_Day() const
{
    if (!typeIs(TaskTrigger::MonthlyDate))
        return std::nullopt;
    // Read as 32 bits instead of through typedWord, because the mask needs both words: day 31 is
    // bit 30, 0x40000000.
    return qint32(doubleWord(IntervalOrWeekAt));
}

bool SchedulerTrigger::setMonthlyDate_Day(qint32 mask)
{
    if (!typeIs(TaskTrigger::MonthlyDate))
        return false;
    setDoubleWord(IntervalOrWeekAt, quint32(mask));
    return true;
}

std::optional<qint32> SchedulerTrigger::MonthlyDate_Months() const
{
    return typedWord(TaskTrigger::MonthlyDate, MonthsAt);
}

bool SchedulerTrigger::setMonthlyDate_Months(qint32 mask)
{
    return setTypedWord(TaskTrigger::MonthlyDate, MonthsAt, mask);
}

std::optional<qint32> SchedulerTrigger::MonthlyDOW_DaysOfTheWeek() const
{
    return typedWord(TaskTrigger::MonthlyDayOfWeek, DaysOfTheWeekAt);
}

bool SchedulerTrigger::setMonthlyDOW_DaysOfTheWeek(qint32 mask)
{
    return setTypedWord(TaskTrigger::MonthlyDayOfWeek, DaysOfTheWeekAt, mask);
}

std::optional<qint32> SchedulerTrigger::MonthlyDOW_Months() const
{
    return typedWord(TaskTrigger::MonthlyDayOfWeek, MonthsAt);
}

bool SchedulerTrigger::setMonthlyDOW_Months(qint32 mask)
{
    return setTypedWord(TaskTrigger::MonthlyDayOfWeek, MonthsAt, mask);
}

std::optional<qint32> SchedulerTrigger::MonthlyDOW_Week() const
{
    return typedWord(TaskTrigger::MonthlyDayOfWeek, IntervalOrWeekAt);
}

bool SchedulerTrigger::setMonthlyDOW_Week(qint32 week)
{
    return setTypedWord(TaskTrigger::MonthlyDayOfWeek, IntervalOrWeekAt, week);
}

QDate SchedulerTrigger::BeginDay() const
{
    return QDate(word(BeginAt), word(BeginAt + 2), word(BeginAt + 4));
}

void SchedulerTrigger::setBeginDay(const QDate& day)
{
    // Zeros are accepted here, but Update then refuses the record until a valid begin day is set.
    setWord(BeginAt, day.isValid() ? quint16(day.year()) : 0);
    setWord(BeginAt + 2, day.isValid() ? quint16(day.month()) : 0);
    setWord(BeginAt + 4, day.isValid() ? quint16(day.day()) : 0);
}

QDate SchedulerTrigger::EndDay() const
{
    return QDate(word(EndAt), word(EndAt + 2), word(EndAt + 4));
}

void SchedulerTrigger::setEndDay(const QDate& day)
{
    // Update does not test the end day, so zeros reach the task.
    setWord(EndAt, day.isValid() ? quint16(day.year()) : 0);
    setWord(EndAt + 2, day.isValid() ? quint16(day.month()) : 0);
    setWord(EndAt + 4, day.isValid() ? quint16(day.day()) : 0);
}

qint32 SchedulerTrigger::Duration() const
{
    return qint32(doubleWord(DurationAt));
}

void SchedulerTrigger::setDuration(qint32 minutes)
{
    setDoubleWord(DurationAt, quint32(minutes));
}

qint32 SchedulerTrigger::flags() const
{
    return qint32(doubleWord(FlagsAt));
}

void SchedulerTrigger::setFlags(qint32 flags)
{
    setDoubleWord(FlagsAt, quint32(flags));
}

qint32 SchedulerTrigger::Interval() const
{
    return qint32(doubleWord(IntervalAt));
}

void SchedulerTrigger::setInterval(qint32 minutes)
{
    setDoubleWord(IntervalAt, quint32(minutes));
}

qint16 SchedulerTrigger::RandomInterval() const
{
    return qint16(word(RandomAt));
}

void SchedulerTrigger::setRandomInterval(qint16 minutes)
{
    setWord(RandomAt, quint16(minutes));
}

QTime SchedulerTrigger::StartTime() const
{
    const int hour = word(StartAt);
    const int minute = word(StartAt + 2);
    // The words are unsigned, so testing the upper bounds is enough.
    return hour < 24 && minute < 60 ? QTime(hour, minute) : QTime();
}

bool SchedulerTrigger::setStartTime(const QTime& time)
{
    if (!time.isValid())
        return fail(TaskError::InvalidArgument, QStringLiteral("Keine Uhrzeit"));
    // Seconds are dropped: 18:30:45 is kept as 18 and 30.
    setWord(StartAt, quint16(time.hour()));
    setWord(StartAt + 2, quint16(time.minute()));
    return true;
}

qint32 SchedulerTrigger::TriggerType() const
{
    return qint32(doubleWord(TypeAt));
}

void SchedulerTrigger::setTriggerType(qint32 type)
{
    setDoubleWord(TypeAt, quint32(type));
}

QString SchedulerTrigger::Text() const
{
    if (!m_task || m_index < 0 || m_index >= m_task->definition.triggers.size()) {
        fail(TaskError::TriggerNotFound, QStringLiteral("Die Aufgabe hat keinen solchen Auslöser."));
        return QString();
    }
    // Describes the trigger in the task, not m_record, so changes show up only after Update.
    return TaskCalendar::describe(m_task->definition.triggers.at(m_index));
}

bool SchedulerTrigger::Refresh()
{
    if (!m_task)
        return fail(SchedulerModule::NotAttached, QStringLiteral("Der Auslöser gehört zu keiner Aufgabe."));
    if (m_index < 0 || m_index >= m_task->definition.triggers.size())
        return fail(TaskError::TriggerNotFound, QStringLiteral("Die Aufgabe hat keinen solchen Auslöser."));
    m_record = m_task->definition.triggers.at(m_index).toRecord();
    return true;
}

bool SchedulerTrigger::Update()
{
    if (!m_task)
        return fail(SchedulerModule::NotAttached, QStringLiteral("Der Auslöser gehört zu keiner Aufgabe."));
    if (m_index < 0 || m_index >= m_task->definition.triggers.size())
        return fail(TaskError::TriggerNotFound, QStringLiteral("Die Aufgabe hat keinen solchen Auslöser."));
    const TaskTrigger trigger = TaskTrigger::fromRecord(m_record);
    // Tested before the assignment: on a refusal the task keeps its old trigger and the record
    // keeps the refused values, which can be corrected and written again.
    if (trigger.triggerType > TaskTrigger::AtLogon || trigger.startHour > 23 || trigger.startMinute > 59 ||
        !trigger.begin().isValid())
        return fail(TaskError::InvalidArgument, QStringLiteral("Der Auslöser ist ungültig."));
    m_task->definition.triggers[m_index] = trigger;
    // Reading back makes the record match what the task now holds.
    return Refresh();
}

void SchedulerTrigger::Attach(std::shared_ptr<SchedulerModule::TaskObject> task, int index)
{
    m_task = std::move(task);
    m_index = index;
    // A failed read leaves the former record in place and shows only in LastError.
    Refresh();
}

void SchedulerTrigger::Detach()
{
    m_task.reset();
    m_index = -1;
}
