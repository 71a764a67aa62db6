#include "base/UnattendedPrompter.h"
#include "base/ui/CommandWords.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/HeadlessStart.h"
#include "base/ui/HelpSwitch.h"
#include "base/ui/QtTranslations.h"
#include "platform/UserAccount.h"
#include "programs/autostart/AutoStartModule.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const Help =
    "Aufruf: autostart [-run | -load | -shutdown]\n"
    "\n"
    "  (ohne Schalter)  die Einstellungen (Start- und Shutdown-Liste) öffnen\n"
    "  -run             die Start-Liste ausführen; bleibt geladen, solange die Shutdown-Liste Befehle hat\n"
    "  -load            nur geladen bleiben und beim Ende der Sitzung die Shutdown-Liste ausführen\n"
    "  -shutdown        die Shutdown-Liste einmal ausführen, ohne Fenster und ohne Rückfrage\n"
    "                   (das Ende der systemd-Unit vusk-autostart.service)\n"
    "  -h, --help       diese Hilfe\n"
    "\n"
    "Die Listen stehen in autostart.ini neben dem Programm. Exit-Status 1, wenn ein Eintrag fehlschlug, 2 bei\n"
    "einem unbekannten Schalter (dann läuft nichts).\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintHelpWhenAsked(argc, argv, Help))
        return 0;
    // The stop of the runner's unit runs while the session goes away: no window, nobody to answer.
    const bool sessionEnd = argc > 1 && std::strcmp(argv[1], "-shutdown") == 0;
    if (sessionEnd)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool noDisplay = HeadlessStart::Prepare();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("autostart"));
    // Only the three switches, written exactly so: any other word runs nothing (not the settings page).
    if (const QStringList problems = CommandWords::AtMostOneOf(
            app.arguments().mid(1), {QStringLiteral("-run"), QStringLiteral("-load"), QStringLiteral("-shutdown")});
        !problems.isEmpty())
        return CommandWords::Refuse("autostart", problems);
    // A missing ~/.config, ~/.local/share or ~/.cache is made the user's alone, whatever the umask: the main
    // program trusts what lies there only then.
    UserAccount::makeBaseFolders();
    InstallQtTranslations();
    // The runner stays resident with every window hidden; it ends when its window says so.
    app.setQuitOnLastWindowClosed(false);
    DialogPrompter prompter;
    UnattendedPrompter unattended;
    if (sessionEnd) {
        Prompter::install(&unattended);
    } else if (!noDisplay) {
        Prompter::install(&prompter);
    } else {
        // Without a screen the lists still run (a session without a display logs on too); a "msgbox" line
        // is answered unattended and written to stderr, and the settings page is refused.
        Prompter::install(&unattended);
        UnattendedPrompter::setLogHook(
            [](const QString& line) { std::fprintf(stderr, "autostart: %s\n", qUtf8Printable(line)); });
        const QString mode = app.arguments().value(1);
        if (mode != QLatin1String("-run") && mode != QLatin1String("-load")) {
            std::fprintf(stderr,
                         "autostart: Die Einstellungen brauchen einen Bildschirm (DISPLAY oder WAYLAND_DISPLAY "
                         "ist nicht gesetzt).\n");
            return 1;
        }
    }
    return AutoStartModule::Main(app.arguments());
}
