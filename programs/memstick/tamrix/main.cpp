#include "base/ui/CommandWords.h"
#include "base/ui/HeadlessStart.h"
#include "base/ui/HelpSwitch.h"
#include "base/ui/QtTranslations.h"
#include "platform/UserAccount.h"
#include "platform/WindowTitles.h"
#include "programs/memstick/vusk.h"

#include <QApplication>

#include <QLockFile>

#include <cstdio>

namespace {

const char* const Help =
    "Aufruf: tamrix\n"
    "\n"
    "Der MemoryStick-Erkenner: sieht jede Sekunde nach neuen Laufwerken und startet von einem Stick, den\n"
    "vorlund beschrieben hat, das eingestellte Programm. Braucht einen Bildschirm (Symbol im Infobereich).\n"
    "\n"
    "  -h, --help   diese Hilfe\n";

} // namespace

int main(int argc, char** argv)
{
    if (PrintHelpWhenAsked(argc, argv, Help))
        return 0;
    const bool noDisplay = HeadlessStart::Prepare();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tamrix"));
    if (const QStringList problems = CommandWords::AtMostOneOf(app.arguments().mid(1), {}); !problems.isEmpty())
        return CommandWords::Refuse("tamrix", problems);
    InstallQtTranslations();
    if (noDisplay) {
        std::fprintf(stderr,
                     "tamrix: Der MemoryStick-Erkenner braucht einen Bildschirm für sein Symbol im Infobereich "
                     "(DISPLAY oder WAYLAND_DISPLAY ist nicht gesetzt).\n");
        return 1;
    }
    // A missing ~/.config, ~/.local/share or ~/.cache is made the user's alone, whatever the umask: the main
    // program trusts what lies there only then.
    UserAccount::makeBaseFolders();
    // The watcher hides its only window while it works; it ends when the window says so.
    app.setQuitOnLastWindowClosed(false);

    // One watcher per user: a second copy would start the program a second time for every drive.
    QLockFile lock(WindowTitles::folder() + QStringLiteral("/tamrix.lock"));
    if (!lock.tryLock(0))
        return 0;

    vusk form;
    QObject::connect(&form, &vusk::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.Load();
    return app.exec();
}
