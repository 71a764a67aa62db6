#pragma once

#include "services/SchedulerModule.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <memory>
#include <optional>

// One trigger of a task, held as the scheduler's 48-byte trigger record. Its properties read and write the
// record in memory; Update writes the record into the task object (which SchedulerTask::Save stores) and
// reads it back, Refresh reads it again. A released trigger writes its record back once more.
//
// The typed properties belong to one trigger type each. On a trigger of another type they change nothing,
// give no value or false, and set LastErrorNumber 0x80040001 with LastError "Invalid trigger type". Mask
// and week values are 16-bit words: a value outside -32768 to 32767 gives false with the overflow error
// and keeps the word.
class SchedulerTrigger
{
public:
    SchedulerTrigger();
    ~SchedulerTrigger();
    SchedulerTrigger(const SchedulerTrigger&) = delete;
    SchedulerTrigger& operator=(const SchedulerTrigger&) = delete;

    std::optional<qint16> Daily_Interval() const; // type 1
    bool setDaily_Interval(qint16 days);
    std::optional<qint32> Weekly_DaysOfTheWeek() const; // type 2
    bool setWeekly_DaysOfTheWeek(qint32 mask);
    std::optional<qint16> Weekly_Interval() const; // type 2
    bool setWeekly_Interval(qint16 weeks);
    std::optional<qint32> MonthlyDate_Day() const; // type 3: bit 0 = day 1 ... bit 30 = day 31
    bool setMonthlyDate_Day(qint32 mask);
    std::optional<qint32> MonthlyDate_Months() const; // type 3
    bool setMonthlyDate_Months(qint32 mask);
    std::optional<qint32> MonthlyDOW_DaysOfTheWeek() const; // type 4
    bool setMonthlyDOW_DaysOfTheWeek(qint32 mask);
    std::optional<qint32> MonthlyDOW_Months() const; // type 4
    bool setMonthlyDOW_Months(qint32 mask);
    std::optional<qint32> MonthlyDOW_Week() const; // type 4: 1 to 4, 5 the last week
    bool setMonthlyDOW_Week(qint32 week);

    // An invalid date when the three words are none (a trigger without end day holds zeros); writing an
    // invalid date stores zeros.
    QDate BeginDay() const;
    void setBeginDay(const QDate& day);
    QDate EndDay() const;
    void setEndDay(const QDate& day);
    qint32 Duration() const;
    void setDuration(qint32 minutes);
    qint32 flags() const;
    void setFlags(qint32 flags);
    qint32 Interval() const;
    void setInterval(qint32 minutes);
    qint16 RandomInterval() const;
    void setRandomInterval(qint16 minutes);
    // Hour and minute with 0 seconds; invalid when the record holds no time of day.
    QTime StartTime() const;
    // False for an invalid time.
    bool setStartTime(const QTime& time);
    qint32 TriggerType() const;
    // Stored without checks; the other words keep their values, so the type-specific words keep what the
    // former type left in them.
    void setTriggerType(qint32 type);
    // How the stored trigger of this index reads, e.g. "Um 18:30 jeden Mo, Fr jeder Woche, ...".
    QString Text() const;

    // Reads the record again from the task object.
    bool Refresh();
    // Writes the record into the task object and reads it back. False when the index names no trigger
    // of the task any more or the record holds no valid trigger (type above 7, no time of day, no begin
    // day).
    bool Update();

    // For SchedulerTriggers: binds the trigger to the task object's trigger of that index and reads it.
    void Attach(std::shared_ptr<SchedulerModule::TaskObject> task, int index);
    // Unbinds it without writing back (its trigger was removed).
    void Detach();
    int Index() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    // The 48-byte record as it stands in memory.
    QByteArray Record() const { return m_record; }

    mutable QString LastError;
    mutable quint32 LastErrorNumber = 0;

private:
    bool typeIs(qint32 type) const;
    bool fail(quint32 number, const QString& text) const;
    quint16 word(int offset) const;
    void setWord(int offset, quint16 value);
    quint32 doubleWord(int offset) const;
    void setDoubleWord(int offset, quint32 value);
    std::optional<qint32> typedWord(qint32 type, int offset) const;
    bool setTypedWord(qint32 type, int offset, qint32 value);

    std::shared_ptr<SchedulerModule::TaskObject> m_task;
    int m_index = -1;
    QByteArray m_record;
};
