#include "base/UnattendedPrompter.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "programs/autostart/AutoStartModule.h"

#include <QApplication>

#include <cstring>

int main(int argc, char** argv)
{
    // The stop of the runner's unit runs while the session goes away: no window, nobody to answer.
    const bool sessionEnd = argc > 1 && std::strcmp(argv[1], "-shutdown") == 0;
    if (sessionEnd)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("autostart"));
    InstallQtTranslations();
    // The runner stays resident with every window hidden; it ends when its window says so.
    app.setQuitOnLastWindowClosed(false);
    DialogPrompter prompter;
    UnattendedPrompter unattended;
    Prompter::install(sessionEnd ? static_cast<Prompter*>(&unattended) : &prompter);
    return AutoStartModule::Main(app.arguments());
}
