#include "base/ui/HeadlessStart.h"

#include "base/QtPluginPaths.h"

#include <QGuiApplication>

namespace HeadlessStart {

bool Prepare()
{
    QtPluginPaths::KeepToQt();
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
