/*
 * Converts a trigger to and from its fixed 48-byte little-endian record. Both directions use the
 * same offsets and the same order of date and time words, so the two must be changed together.
 * Field values are copied without a check, so odd numbers survive a round trip.
 */
#include "platform/TaskTrigger.h"

#include <QtEndian>

namespace {

// Offsets of the record's words.
constexpr int SizeAt = 0;
constexpr int BeginAt = 4; // then end day at 10, start time at 16
constexpr int DurationAt = 20;
constexpr int IntervalAt = 24;
constexpr int FlagsAt = 28;
constexpr int TypeAt = 32;
// Four words, at 36 to 42. The two bytes at 44 belong to no field.
constexpr int TypeWordsAt = 36;
constexpr int RandomAt = 46;

// The width of the value type decides how many bytes are written. The caller must keep the whole
// value inside the record, as there is no bounds check.
void put16(QByteArray& record, int at, quint16 value)
{
    qToLittleEndian(value, record.data() + at);
}

void put32(QByteArray& record, int at, quint32 value)
{
    qToLittleEndian(value, record.data() + at);
}

quint16 get16(const QByteArray& record, int at)
{
    return qFromLittleEndian<quint16>(record.constData() + at);
}

quint32 get32(const QByteArray& record, int at)
{
    return qFromLittleEndian<quint32>(record.constData() + at);
}

} // namespace

TaskTrigger TaskTrigger::created(const QDate& today, const QTime& now)
{
    TaskTrigger t;
    t.beginYear = quint16(today.year());
    t.beginMonth = quint16(today.month());
    t.beginDay = quint16(today.day());
    t.startHour = quint16(now.hour());
    t.startMinute = quint16(now.minute());
    // Disabled is the only flag set, so HasEndDate is off and the end date stays at zero.
    t.flags = Disabled;
    t.triggerType = Daily;
    t.typeWords[0] = 1;
    return t;
}

QByteArray TaskTrigger::toRecord() const
{
    // Filled with zeros first, which is what leaves the unassigned bytes 2-3 and 44-45 at zero.
    QByteArray r(RecordSize, '\0');
    put16(r, SizeAt, RecordSize);
    // Must match the pointer list in fromRecord(): index 3, the end year, lands at 4 + 2 * 3 = 10
    // and index 6, the start hour, at 16.
    const quint16 dates[] = {beginYear, beginMonth, beginDay, endYear, endMonth, endDay, startHour, startMinute};
    for (int i = 0; i < 8; ++i)
        put16(r, BeginAt + 2 * i, dates[i]);
    put32(r, DurationAt, minutesDuration);
    put32(r, IntervalAt, minutesInterval);
    put32(r, FlagsAt, flags);
    put32(r, TypeAt, triggerType);
    for (int i = 0; i < 4; ++i)
        put16(r, TypeWordsAt + 2 * i, typeWords[i]);
    put16(r, RandomAt, randomMinutesInterval);
    return r;
}

TaskTrigger TaskTrigger::fromRecord(const QByteArray& record)
{
    QByteArray r = record;
    // Padding the copy keeps the reads below inside the buffer, even for an empty record. Extra
    // bytes at the end are ignored, and the stored size word is not consulted.
    if (r.size() < RecordSize)
        r.append(RecordSize - r.size(), '\0');
    TaskTrigger t;
    quint16* dates[] = {
        &t.beginYear, &t.beginMonth, &t.beginDay, &t.endYear, &t.endMonth, &t.endDay, &t.startHour, &t.startMinute};
    for (int i = 0; i < 8; ++i)
        *dates[i] = get16(r, BeginAt + 2 * i);
    t.minutesDuration = get32(r, DurationAt);
    t.minutesInterval = get32(r, IntervalAt);
    t.flags = get32(r, FlagsAt);
    t.triggerType = get32(r, TypeAt);
    for (int i = 0; i < 4; ++i)
        t.typeWords[i] = get16(r, TypeWordsAt + 2 * i);
    t.randomMinutesInterval = get16(r, RandomAt);
    return t;
}
