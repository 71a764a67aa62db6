#include "base/ui/DialogPrompter.h"
#include "base/ui/QtTranslations.h"
#include "programs/autostart/AutoStartModule.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("autostart"));
    InstallQtTranslations();
    // The runner stays resident with every window hidden; it ends when its window says so.
    app.setQuitOnLastWindowClosed(false);
    DialogPrompter prompter;
    Prompter::install(&prompter);
    return AutoStartModule::Main(app.arguments());
}
