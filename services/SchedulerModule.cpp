/*
 * Turns the weekday and time texts of a configuration into the numbers a trigger takes, collects
 * the environment for its job, and holds the function that shows a task's property dialog.
 * SchedulerTask::UpdateTask uses the parsers and the environment list, SchedulerTask::Edit the
 * stored function, which therefore has to be set before the first Edit. There is one such function
 * per process, and setting another replaces it.
 */
#include "services/SchedulerModule.h"

#include "base/StdModulText.h"

#include <array>
#include <cmath>
#include <limits>

namespace SchedulerModule {

namespace {

// The decimal number a text begins with, blanks skipped; 0 when it begins with none.
double leadingNumber(const QString& text)
{
    QString compact = text;
    compact.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    qsizetype end = 0;
    if (end < compact.size() && (compact.at(end) == u'+' || compact.at(end) == u'-'))
        ++end;
    while (end < compact.size() && compact.at(end).isDigit() && compact.at(end).unicode() < 128)
        ++end;
    if (end < compact.size() && compact.at(end) == u'.') {
        ++end;
        while (end < compact.size() && compact.at(end).isDigit() && compact.at(end).unicode() < 128)
            ++end;
    }
    // A lone sign, a lone dot or an empty text does not convert and counts as 0.
    bool ok = false;
    const double value = compact.left(end).toDouble(&ok);
    return ok ? value : 0.0;
}

bool wholeNumber(const QString& text, qint64& value)
{
    // Halves go to the even neighbour in the default rounding mode: "6.5" gives 6, "7.5" gives 8.
    const double rounded = std::nearbyint(leadingNumber(text));
    // Tested before the cast, because converting a double outside the integer's range is
    // undefined.
    if (rounded < 0 || rounded > std::numeric_limits<qint32>::max())
        return false;
    value = qint64(rounded);
    return true;
}

PropertiesEditor& editor()
{
    static PropertiesEditor instance;
    return instance;
}

} // namespace

qint32 DayMask(const QString& days)
{
    struct Day
    {
        const char* abbreviation;
        qint32 bit;
    };
    static constexpr std::array<Day, 7> Days = {
        {{"Mo", 2}, {"Di", 4}, {"Mi", 8}, {"Do", 16}, {"Fr", 32}, {"Sa", 64}, {"So", 1}}};
    qint32 mask = 0;
    for (const Day& d : Days) {
        // Each day is tested once, so repeating it in the text adds nothing: "Mo Mi Mo" gives 2 +
        // 8 = 10. No match gives 0.
        if (days.contains(QLatin1String(d.abbreviation)))
            mask += d.bit;
    }
    return mask;
}

QStringList JobEnvironment()
{
    // Where this program finds its settings, configurations and data; whatever else the session had (its
    // runtime folder, display, desktop) belongs to that session and is found by the job when it runs.
    static const QStringList Names = {QStringLiteral("VUSK_MAIL_ROOT"),
                                      QStringLiteral("VUSK_REGISTRY_FILE"),
                                      QStringLiteral("XDG_CONFIG_HOME"),
                                      QStringLiteral("XDG_DATA_HOME")};
    QStringList entries;
    for (const QString& name : Names) {
        const QString value = qEnvironmentVariable(name.toLatin1().constData());
        if (!value.isEmpty() && !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')) &&
            !value.contains(QChar(0)))
            entries << name + QLatin1Char('=') + value;
    }
    return entries;
}

bool ParseTime(const QString& text, int& hour, int& minute)
{
    QString rest = text;
    const QString hourText = StdModul::GetToken(rest, QStringLiteral(":"));
    const QString minuteText = StdModul::GetToken(rest, QStringLiteral(":"));
    qint64 h = 0;
    qint64 m = 0;
    if (!wholeNumber(hourText, h) || !wholeNumber(minuteText, m))
        return false;
    // Written only after both parts were read, so a failure leaves the caller's values alone.
    // "25:70" becomes 1:10.
    hour = int(h % 24);
    minute = int(m % 60);
    return true;
}

void SetPropertiesEditor(PropertiesEditor e)
{
    editor() = std::move(e);
}

const PropertiesEditor& GetPropertiesEditor()
{
    return editor();
}

} // namespace SchedulerModule
