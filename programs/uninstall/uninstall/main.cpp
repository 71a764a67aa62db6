#include "base/UnattendedPrompter.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "platform/EventLog.h"
#include "programs/uninstall/UninstallModule.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("uninstall"));
    InstallQtTranslations();
    // Without a screen nobody can be asked: the boxes take their unattended answers (the confirmation's
    // is "Nein"), and the system log says what was answered.
    DialogPrompter dialogs;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        UnattendedPrompter::setLogHook(
            [](const QString& line) { EventLog::information(QStringLiteral("uninstall"), line); });
    else
        Prompter::install(&dialogs);
    UninstallModule::Main(app.arguments().mid(1));
    return 0;
}
