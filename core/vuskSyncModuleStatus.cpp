/*
 * Turns situation and action numbers into text, an answer into an action, and filters lists by
 * situation. The numbers serve directly as indexes into two constant tables whose rows hold StdRes
 * text numbers, one column per mode. The direct-sync switch, shared by the whole process, picks
 * the column at the moment of each call, so it must be set before a text is fetched. The decisions
 * further down do not depend on the switch.
 */
#include "core/vuskSyncModuleStatus.h"

#include "base/StdRes.h"
#include "core/vuskSync_Flags.h"

#include <initializer_list>

namespace vuskSyncModule {

namespace {

bool directSync = false;

struct StatusTexts
{
    qint16 exchange;
    qint16 direct;
};

// Index = status. 0 has no direct-mode text.
constexpr StatusTexts statusTexts[] = {
    {2014, 0},
    {3142, 3287},
    {3145, 3288},
    {3119, 3289},
    {3117, 3290},
    {3097, 3291},
    {3144, 3292},
    {3146, 3293},
    {3118, 3294},
    {3098, 3295},
    {3185, 3185},
    {3236, 3236},
    {3138, 3138},
    {3120, 3296},
    {3143, 3297},
    {3148, 3298},
    {3202, 3202},
};

struct ActionTexts
{
    qint16 exchange;
    qint16 direct;
    qint16 logExchange;
    qint16 logDirect;
};

// Index = action.
constexpr ActionTexts actionTexts[] = {
    {2014, 2014, 0, 0},
    {3057, 3299, 3237, 3305},
    {3053, 3300, 3303, 3304},
    {3058, 3301, 3209, 3306},
    {3056, 3302, 3210, 3307},
    {3052, 3052, 0, 0},
    {3054, 3054, 0, 0},
};

// 0 in a table means "no text", so an empty string comes back without asking StdRes.
QString textOf(qint16 number)
{
    return number > 0 ? StdRes::GetText(number) : QString();
}

bool isIn(qint16 status, std::initializer_list<qint16> statuses)
{
    for (const qint16 s : statuses)
        if (s == status)
            return true;
    return false;
}

} // namespace

bool DirectSyncSwitch()
{
    return directSync;
}

void SetDirectSyncSwitch(bool direct)
{
    directSync = direct;
}

QString StatusText(qint16 status)
{
    // The check guards the array access: Last must stay the index of the table's last row, so a
    // new status needs both a new row and a new Last.
    if (status < 0 || status > FileSyncStatus::Last)
        return {};
    const StatusTexts& t = statusTexts[status];
    return textOf(directSync ? t.direct : t.exchange);
}

QString ActionText(qint16 action)
{
    if (action < 0 || action > FileSyncAction::RemoveFromList)
        return {};
    const ActionTexts& t = actionTexts[action];
    return textOf(directSync ? t.direct : t.exchange);
}

QString ActionLogWord(qint16 action)
{
    if (action < 0 || action > FileSyncAction::RemoveFromList)
        return {};
    const ActionTexts& t = actionTexts[action];
    return textOf(directSync ? t.logDirect : t.logExchange);
}

qint16 DefaultAction(qint16 status, qint16 choice)
{
    using namespace FileSyncAction;
    if (choice <= 0 || status < 1 || status > 11)
        return Nothing;
    // Any choice above 1 counts as the second: status 7 with choice 2 or 3 gives DeleteExchange,
    // with choice 1 Download.
    const bool first = choice == 1;
    if (status == 1 || status == 2)
        return first ? Upload : DeleteLocal;
    if (status == 6 || status == 7)
        return first ? Download : DeleteExchange;
    return first ? Upload : Download;
}

bool IsActionAllowed(const vuskSync_Flags& flags, qint16 action)
{
    using namespace FileSyncAction;
    // Nothing and UpdateRecord are refused here too. With both limits set no action passes, as the
    // two permitted pairs share none.
    if (flags.writeonly && action != Upload && action != DeleteExchange)
        return false;
    if (flags.readonly && action != Download && action != DeleteLocal)
        return false;
    return true;
}

bool IsStatusInList(const QString& filter, qint16 status)
{
    if (filter == QLatin1String("list"))
        return status >= 1 && status <= FileSyncStatus::Last && status != FileSyncStatus::OnlyInSync;
    // The sets overlap: 3 is in "list", "local" and "isinsync", while 10, 12, 14 and 16 are in
    // "list" alone.
    if (filter == QLatin1String("local"))
        return isIn(status, {1, 2, 3, 4, 5, 8, 9, 11, 13});
    if (filter == QLatin1String("isinsync"))
        return isIn(status, {3, 4, 5, 6, 7, 8, 9, 11, 13, 15});
    if (filter == QLatin1String("onlysync"))
        return status == FileSyncStatus::OnlyInSync;
    return false;
}

} // namespace vuskSyncModule
