#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "base/ui/StdModulWindow.h"
#include "programs/memstick/VorlundForm.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vorlund"));
    InstallQtTranslations();
    app.setQuitOnLastWindowClosed(false);
    // Without a screen nobody can answer a box: it takes its unattended answer instead of blocking.
    DialogPrompter dialogs;
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        Prompter::install(&dialogs);
    StdModul::InstallReadyCursor();

    VorlundForm form(VorlundForm::processPlaces());
    QObject::connect(&form, &VorlundForm::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.Load();
    form.show();
    return app.exec();
}
