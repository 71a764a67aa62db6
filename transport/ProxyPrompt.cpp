/*
 * Keeps one process-wide pointer to the dialog and falls back to a static object that cancels and
 * logs whenever that pointer is null.
 */
#include "transport/ProxyPrompt.h"

#include "base/StdLog.h"

namespace {

ProxyPrompt* installed = nullptr;

} // namespace

ProxyPrompt& ProxyPrompt::Current()
{
    static ProxyPromptUnattended unattended;
    return installed ? *installed : unattended;
}

void ProxyPrompt::Install(ProxyPrompt* prompt)
{
    installed = prompt;
}

void ProxyPromptUnattended::ShowProxy(StdProxyFields& fields)
{
    // Proxy stays as the caller filled it; only Tag and SaveProxy carry the answer.
    fields.Tag.clear();
    fields.SaveProxy = false;
    StdLog::WriteLog(QStringLiteral("Ohne Rückfrage beantwortet: Proxy „") + fields.Caption +
                         QStringLiteral("“ -> Abbrechen"),
                     0,
                     StdLog::LogKind::Warning);
}
