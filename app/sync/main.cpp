/*
 * Runs the sync program: a request for help is answered before any Qt application exists;
 * otherwise display, publisher and prompts are set up in turn, and SyncModuleExe::Main gets the
 * arguments without the program name and supplies the exit code.
 */
#include "app/SyncCommandLine.h"
#include "app/SyncModuleExe.h"
#include "base/ui/HelpSwitch.h"
#include "core/UpdateManifest.h"
#include "dialogs/QtSyncDialogs.h"

#include <QApplication>

// The build names the publisher's key and release (cmake/UpdatePublisher.cmake).
#ifndef VUSK_UPDATE_PUBLIC_KEY
#define VUSK_UPDATE_PUBLIC_KEY ""
#endif
#ifndef VUSK_RELEASE
#define VUSK_RELEASE 0
#endif

int main(int argc, char** argv)
{
    if (PrintHelpWhenAsked(argc, argv, SyncCommandLine::HelpText().constData()))
        return 0;
    SyncModuleExe::PrepareDisplay();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("sync"));
    app.setApplicationVersion(QStringLiteral("3.0.4"));
    UpdateManifest::SetPublisher(QByteArray::fromBase64(QByteArrayLiteral(VUSK_UPDATE_PUBLIC_KEY)), VUSK_RELEASE);
    SyncModuleExe::InstallPrompter();
    // Lives in main's frame, so the pointer installed below stays valid while Main runs.
    QtSyncDialogs dialogs;
    if (SyncModuleExe::HasDisplay())
        SyncDialogs::Install(&dialogs);
    return SyncModuleExe::Main(QCoreApplication::arguments().mid(1));
}
