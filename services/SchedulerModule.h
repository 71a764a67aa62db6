#pragma once

#include "platform/TaskDefinition.h"
#include "platform/TaskScheduler.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class SchedulerTask;

// What the scheduler classes share: the task object they wrap, error numbers, the values a configuration's
// task gets, and the seam through which the task's property dialog is shown.
namespace SchedulerModule {

// One task of the store as the wrapper holds it: its name in the store (the file name without ".job"),
// its settings in memory (they reach the file only through SchedulerTask::Save), and the scheduler.
struct TaskObject
{
    QString name;
    TaskDefinition definition;
    std::shared_ptr<TaskScheduler> scheduler;
};

// Error numbers of the wrapper itself, beside those of TaskError.
constexpr quint32 InvalidTriggerType = 0x80040001;
constexpr quint32 Overflow = 6;
constexpr quint32 SubscriptOutOfRange = 9;
constexpr quint32 NotAttached = 91; // an object used before it was attached

// The values UpdateTask gives a configuration's task.
constexpr quint32 ConfigurationTaskFlags = TaskDefinition::Interactive | TaskDefinition::RunOnlyIfLoggedOn; // 8193
const QString CreatorTitle = QStringLiteral("Tandrel");
const QString ConfigurationCreator = QStringLiteral("Tandrel Scheduler");
const QString EveryDay = QStringLiteral("*");

// The sum of the weekday bits whose abbreviation ("Mo" 2, "Di" 4, "Mi" 8, "Do" 16, "Fr" 32, "Sa" 64,
// "So" 1) occurs anywhere in the text; letter case counts.
qint32 DayMask(const QString& days);

// Reads "h", "h:m" or "h:m:anything": each part as the decimal number it begins with (blanks skipped, 0
// without a number), rounded to a whole number, the hour taken modulo 24 and the minute modulo 60. False
// for a negative number or one beyond 32 bits, which gives no time of day.
bool ParseTime(const QString& text, int& hour, int& minute);

// The "NAME=value" entries a configuration's job carries: the locations of the settings, registry store,
// data and mail store that this process uses (XDG_CONFIG_HOME, XDG_DATA_HOME, VUSK_REGISTRY_FILE,
// VUSK_MAIL_ROOT; those set), so that a timed run finds what the program that set it up found. A value
// with a line break is left out.
QStringList JobEnvironment();

// Shows the property dialog of a task over parent and returns whether the user kept the changes. The
// window layer installs it; without one, Edit fails and ShowProperties does nothing.
using PropertiesEditor = std::function<bool(SchedulerTask& task, QWidget* parent)>;
void SetPropertiesEditor(PropertiesEditor editor);
const PropertiesEditor& GetPropertiesEditor();

} // namespace SchedulerModule
