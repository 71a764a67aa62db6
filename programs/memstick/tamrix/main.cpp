#include "base/ui/QtTranslations.h"
#include "platform/WindowTitles.h"
#include "programs/memstick/vusk.h"

#include <QApplication>
#include <QLockFile>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tamrix"));
    InstallQtTranslations();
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
