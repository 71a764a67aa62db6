#include "app/SyncModuleExe.h"
#include "dialogs/QtSyncDialogs.h"

#include <QApplication>

int main(int argc, char** argv)
{
    SyncModuleExe::PrepareDisplay();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("sync"));
    app.setApplicationVersion(QStringLiteral("3.0.4"));
    SyncModuleExe::InstallPrompter();
    QtSyncDialogs dialogs;
    if (SyncModuleExe::HasDisplay())
        SyncDialogs::Install(&dialogs);
    return SyncModuleExe::Main(QCoreApplication::arguments().mid(1));
}
