#include "programs/autostart/AutoStartModule.h"

#include "base/ApplicationPath.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdTask.h"
#include "base/TextFile.h"
#include "platform/EventLog.h"
#include "platform/SessionEndClient.h"
#include "platform/TermSignal.h"
#include "platform/WindowTitles.h"
#include "programs/autostart/AutoStartForm.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLockFile>
#include <QSessionManager>
#include <QStandardPaths>

namespace AutoStartModule {

namespace {

QString appFolderOverride;

QString runtimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : runtime;
}

QString shutdownNotePath()
{
    return runtimeFolder() + QStringLiteral("/vusk-autostart-shutdown.done");
}

// An X11 session manager ends the session with "die", which Qt turns into a quit of the application; a
// shutdown it saves only locally (xsm on SIGTERM) asks for no commit first, so the die is all we hear of
// it. The session ends whatever we answer: the list runs before the quit goes on, while the session
// manager waits for our connection to close. A quit the runner caused itself passes.
class SessionDieFilter : public QObject
{
public:
    explicit SessionDieFilter(AutoStartForm& form)
        : QObject(&form)
        , m_form(form)
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit && !m_form.Unloaded() && !EndingSession)
            m_form.RunForEndingSession();
        return false;
    }

private:
    AutoStartForm& m_form;
};

} // namespace

int Main(const QStringList& arguments)
{
    StdTask::CancelFlag = false;
    // The shell has split the command line already: the first token is the first argument.
    const QString token = arguments.value(1);

    WindowTitleServer appWindow;
    appWindow.registerTitle(AppTitle);
    AppWindow = &appWindow;

    AutoStartForm form;
    form.Load();
    QObject::connect(&form, &AutoStartForm::ended, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&appWindow, &WindowTitleServer::closeRequested, &form, [&form] {
        form.QueryUnload(AutoStartForm::CloseKind::FromOutside);
    });
    ConnectSessionEnd(form);

    int code = 0;
    if (token == u"-shutdown") {
        code = SessionEndCommand(form);
        AppWindow = nullptr;
        return code;
    }
    InstallsUnit = true;
    // A close request handled while the mode started (inside its waits) has ended the window already; its
    // quit went by before the event loop ran, so the loop would never end.
    if (Start(form, token) && !form.Unloaded())
        code = QCoreApplication::exec();
    if (code == 0 && form.ListFailed())
        code = 1;
    AppWindow = nullptr;
    return code;
}

bool Start(AutoStartForm& form, const QString& token)
{
    if (token == u"-run")
        return form.LogonRun();
    if (token == u"-load") {
        form.BecomeResident();
        return true;
    }
    form.OpenSettings();
    return true;
}

void ConnectSessionEnd(AutoStartForm& form)
{
    // X11 session managers (XSMP) ask through Qt's session management.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &form, [&form](QSessionManager& manager) {
        // A session that ends without waiting for an answer (a fast shutdown) waits for our reply only:
        // the list runs before it.
        if (!manager.allowsInteraction()) {
            form.RunForEndingSession();
            return;
        }
        if (!form.QueryUnload(AutoStartForm::CloseKind::SessionEnd)) {
            manager.cancel();
            manager.release();
        }
    });
    qApp->installEventFilter(new SessionDieFilter(form));
    // GNOME's session manager asks its registered clients over D-Bus.
    auto* client = new SessionEndClient(&form);
    client->registerClient(QStringLiteral("autostart"),
                           [&form] { return form.QueryUnload(AutoStartForm::CloseKind::SessionEnd); });
    QObject::connect(client, &SessionEndClient::sessionEnding, &form, [&form] {
        AutoStartModule::EndingSession = true;
        form.QueryUnload(AutoStartForm::CloseKind::SessionEnd);
    });
}

int SessionEndCommand(AutoStartForm& form)
{
    // The unit's stop sends SIGTERM when its time is up: what has not ended by then is named.
    TermSignal term;
    QObject::connect(&term, &TermSignal::received, &form, [&form] { form.Terminated(); });
    // Whoever runs the list for this end holds the lock; a resident runner in the middle of it finishes
    // first and notes it.
    QLockFile lock(ShutdownLockPath());
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        Log(QStringLiteral("Autostart: %1 kann nicht gesperrt werden").arg(ShutdownLockPath()));
        return 1;
    }
    if (ShutdownListRan())
        return 0;
    // A resident runner must not run the list a second time once we are done: it ends without running it.
    if (AppWindow)
        AppWindow->unregister();
    StdTask::CloseWindowByTitle(AppTitle);
    return form.RunForEndingSession(&lock) ? 0 : 1;
}

QString ShutdownLockPath()
{
    return runtimeFolder() + QStringLiteral("/vusk-autostart-shutdown.lock");
}

bool ShutdownListRan()
{
    return QFile::exists(shutdownNotePath());
}

void NoteShutdownListRan(bool ran)
{
    if (!ran) {
        QFile::remove(shutdownNotePath());
        return;
    }
    QFile note(shutdownNotePath());
    if (!note.open(QIODevice::WriteOnly))
        Log(QStringLiteral("Autostart: %1 kann nicht geschrieben werden").arg(shutdownNotePath()));
}

qint16 LoadSection(const QString& name)
{
    Entries.clear();
    const QString path = IniPath();
    if (!StdModul::FileExists(path))
        return 0;
    QString text;
    if (!TextFile::read(path, text)) {
        Log(QStringLiteral("Autostart: %1 kann nicht gelesen werden").arg(path));
        return 0;
    }

    const QString header = u'[' + name + u']';
    bool inSection = true;
    int count = 0;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line == header) {
            inSection = true;
        } else if (line.startsWith(u'[')) {
            inSection = false;
        } else if (inSection && !line.isEmpty() && !IsComment(line)) {
            AutoStartData entry;
            entry.Befehl = line;
            entry.Caption = EntryCaption(line);
            Entries.append(entry);
            if (line.left(5).toLower() != u"wait ")
                ++count;
        }
    }
    return static_cast<qint16>(qMin(count, 32767));
}

QString EntryCaption(const QString& line)
{
    QString rest = line;
    const QString first = StdModul::GetQuotedToken(rest, StdModul::QuoteRule::Backslash);
    const QString second = StdModul::GetQuotedToken(rest, StdModul::QuoteRule::Backslash);
    if (first.toLower() == u"wait")
        return QString();
    return second.isEmpty() ? line : second;
}

bool IsComment(const QString& line)
{
    return line.startsWith(u'\'') || line.startsWith(u';');
}

QString AppFolder()
{
    if (!appFolderOverride.isEmpty())
        return StdModul::AddSeparator(appFolderOverride);
    return StdModul::AddSeparator(StdModul::ApplicationDirPath());
}

void SetAppFolder(const QString& folder)
{
    appFolderOverride = folder;
}

QString IniPath()
{
    return AppFolder() + QStringLiteral("autostart.ini");
}

void Log(const QString& text)
{
    EventLog::warning(QStringLiteral("autostart"), text);
}

} // namespace AutoStartModule
