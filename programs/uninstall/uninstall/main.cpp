#include "base/UnattendedPrompter.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/HeadlessStart.h"
#include "base/ui/QtTranslations.h"
#include "platform/EventLog.h"
#include "programs/uninstall/UninstallModule.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    HeadlessStart::Prepare();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("uninstall"));
    InstallQtTranslations();
    // Without a screen nobody can be asked: the boxes take their unattended answers (the confirmation's
    // is "Nein"), and the system log and stderr say what was answered.
    DialogPrompter dialogs;
    if (HeadlessStart::HasDisplay()) {
        Prompter::install(&dialogs);
    } else {
        UnattendedPrompter::setLogHook([](const QString& line) {
            EventLog::information(QStringLiteral("uninstall"), line);
            std::fprintf(stderr, "uninstall: %s\n", qUtf8Printable(line));
        });
    }
    return UninstallModule::Main(app.arguments().mid(1));
}
