#include "base/UnattendedPrompter.h"
#include "base/ui/DialogPrompter.h"
#include "base/ui/HeadlessStart.h"
#include "base/ui/HelpSwitch.h"
#include "base/ui/QtTranslations.h"
#include "platform/EventLog.h"
#include "platform/UserAccount.h"
#include "programs/uninstall/UninstallModule.h"

#include <QApplication>

#include <cstdio>

namespace {

const char* const Help =
    "Aufruf: uninstall [AKTIONSDATEI] | -terminate PROGRAMM\n"
    "\n"
    "  (ohne Argument)       sich nach ~/.local/bin/sync_rm kopieren und dort uninstall.ini neben\n"
    "                        dem Programm ausführen (nach einer Rückfrage)\n"
    "  AKTIONSDATEI          die Aktionen dieser Datei ausführen (nach einer Rückfrage)\n"
    "  -terminate PROGRAMM   die Prozesse des Programms aus diesem Ordner oder ~/.local/bin beenden\n"
    "  -h, --help            diese Hilfe\n"
    "\n"
    "Exit-Status 0, wenn alles entfernt wurde; 1 bei \"Nein\" oder wenn etwas blieb (Gründe im Systemprotokoll);\n"
    "2 bei einem unbekannten Schalter oder Argument (dann läuft nichts).\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintHelpWhenAsked(argc, argv, Help))
        return 0;
    HeadlessStart::Prepare();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("uninstall"));
    InstallQtTranslations();
    // A missing ~/.config, ~/.local/share or ~/.cache is made the user's alone, whatever the umask: the main
    // program trusts what lies there only then.
    UserAccount::makeBaseFolders();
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
