#pragma once

#include <QByteArray>
#include <QDate>
#include <QTime>
#include <QtGlobal>

// One trigger of a scheduled task: when it starts. The fields are those of the scheduler's published
// 48-byte trigger record, so a record read, changed and written back keeps every word, including what a
// former trigger type left in the type-specific words.
struct TaskTrigger
{
    enum Type : quint32 {
        Once = 0,
        Daily = 1,
        Weekly = 2,
        MonthlyDate = 3,
        MonthlyDayOfWeek = 4,
        OnIdle = 5,
        AtSystemStart = 6,
        AtLogon = 7,
    };
    enum Flag : quint32 {
        HasEndDate = 0x1,
        KillAtDurationEnd = 0x2,
        Disabled = 0x4,
    };
    // Which week of the month a monthly-by-weekday trigger means: 1 to 4, or this for the last one.
    static constexpr quint16 LastWeek = 5;
    static constexpr int RecordSize = 48;

    quint16 beginYear = 0;
    quint16 beginMonth = 0;
    quint16 beginDay = 0;
    quint16 endYear = 0;
    quint16 endMonth = 0;
    quint16 endDay = 0;
    quint16 startHour = 0;
    quint16 startMinute = 0;
    quint32 minutesDuration = 0;
    quint32 minutesInterval = 0;
    quint32 flags = 0;
    quint32 triggerType = Daily;
    // The type-specific words at offsets 36, 38, 40 and 42: the day or week interval or the week of the
    // month; the weekday mask (Sunday 0x1 ... Saturday 0x40); the month mask (January 0x1 ... December
    // 0x800); unused. A monthly-by-date trigger keeps its 31-bit day mask in the first two words.
    quint16 typeWords[4] = {1, 0, 0, 0};
    quint16 randomMinutesInterval = 0;

    // A trigger as the scheduler makes a new one: daily every day, beginning today at the current hour and
    // minute, disabled until its owner sets it up.
    static TaskTrigger created(const QDate& today, const QTime& now);

    // The 48-byte little-endian record; the reserved words are zero.
    QByteArray toRecord() const;
    // From a record of at least 48 bytes (missing bytes read as zero).
    static TaskTrigger fromRecord(const QByteArray& record);

    QDate begin() const { return QDate(beginYear, beginMonth, beginDay); }
    QDate end() const { return QDate(endYear, endMonth, endDay); }
    quint16 interval() const { return typeWords[0]; }
    quint16 daysOfTheWeek() const { return typeWords[1]; }
    quint16 months() const { return typeWords[2]; }
    quint32 daysOfTheMonth() const { return quint32(typeWords[0]) | (quint32(typeWords[1]) << 16); }

    bool operator==(const TaskTrigger&) const = default;
};
