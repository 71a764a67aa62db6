/*
 * Maps the two access flags to one of three constant codes; the storing overload calls the other,
 * so both always agree.
 */
#include "core/vuskSyncModuleFlags.h"

namespace vuskSyncModule {

QString DefaultAnswerCode(bool readonly, bool writeonly)
{
    if (readonly)
        return QStringLiteral("BBBBbAACBBC");
    if (writeonly)
        return QStringLiteral("AAAAABBACAC");
    return QStringLiteral("AbaaaAaABbC");
}

QString DefaultAnswerCode(bool readonly, bool writeonly, QString& code)
{
    code = DefaultAnswerCode(readonly, writeonly);
    return code;
}

} // namespace vuskSyncModule
