#include "base/ui/HeadlessStart.h"

#include "base/QtPluginPaths.h"

#include <QGuiApplication>

namespace HeadlessStart {

namespace {

QtMessageHandler formerHandler = nullptr;

// Qt's headless platforms cannot raise a window and say so in English on stderr each time one is shown;
// nothing is missing, so the line is dropped. So is Qt's notice that a session without XDG_RUNTIME_DIR
// (a start over ssh or from cron) gets a runtime folder of its own: it works, and the program's own German
// message is what the user has to read. Everything else goes on as before.
void withoutRaiseNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support raise()") ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (formerHandler)
        formerHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

bool Prepare()
{
    QtPluginPaths::KeepToQt();
    if (!formerHandler)
        formerHandler = qInstallMessageHandler(withoutRaiseNotice);
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}

bool HasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

} // namespace HeadlessStart
