#include "app/SyncModuleExe.h"

#include <QApplication>

int main(int argc, char** argv)
{
    SyncModuleExe::PrepareDisplay();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("sync"));
    SyncModuleExe::InstallPrompter();
    return SyncModuleExe::Main(QCoreApplication::arguments().mid(1));
}
