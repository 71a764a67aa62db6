#include "base/ui/CommandWords.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/HeadlessStart.h"
#include "base/ui/HelpSwitch.h"
#include "base/ui/QtTranslations.h"
#include "base/ui/StdModulWindow.h"
#include "platform/UserAccount.h"
#include "programs/memstick/VorlundForm.h"

#include <QApplication>

#include <cstdio>

namespace {

const char* const Help =
    "Aufruf: vorlund\n"
    "\n"
    "Installiert vusk Sync auf einen MemoryStick: kopiert die in vorlund.ini genannten Dateien aus dem\n"
    "aktuellen Ordner auf den gewählten Stick, auf Wunsch den MemoryStick-Erkenner tamrix nach ~/.local/bin\n"
    "und eine Verknüpfung auf den Desktop. Braucht einen Bildschirm.\n"
    "\n"
    "  -h, --help   diese Hilfe\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintHelpWhenAsked(argc, argv, Help))
        return 0;
    const bool noDisplay = HeadlessStart::Prepare();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("vorlund"));
    if (const QStringList problems = CommandWords::AtMostOneOf(app.arguments().mid(1), {}); !problems.isEmpty())
        return CommandWords::Refuse("vorlund", problems);
    InstallQtTranslations();
    if (noDisplay) {
        std::fprintf(stderr,
                     "vorlund: Die Installation auf einen MemoryStick braucht einen Bildschirm (DISPLAY oder "
                     "WAYLAND_DISPLAY ist nicht gesetzt).\n");
        return 1;
    }
    // A missing ~/.config, ~/.local/share or ~/.cache is made the user's alone, whatever the umask: the main
    // program trusts what lies there only then.
    UserAccount::makeBaseFolders();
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
