// Shows the program's dialogs over a main window on a real X display and prints what the window manager
// made of them, one "name value" line each, for the window-manager tests. Argument: the dialog to show.
#include "base/Prompter.h"
#include "base/ui/DialogPrompter.h"
#include "core/SyncDialogs.h"
#include "dialogs/QtSyncDialogs.h"
#include "dialogs/SyncHelp.h"
#include "dialogs/SyncKey.h"
#include "dialogs/SyncWizard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <functional>

namespace {

void say(const QString& name, const QString& value)
{
    std::printf("%s %s\n", qPrintable(name), qPrintable(value));
    std::fflush(stdout);
}

QString hex(WId id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}

// Lets the window manager and Qt answer each other for a while, or until condition holds.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

// What xprop says of the window's properties, one line each.
void sayProperties(const QString& who, WId id)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"),
                 hex(id),
                 QStringLiteral("WM_TRANSIENT_FOR"),
                 QStringLiteral("_NET_WM_WINDOW_TYPE"),
                 QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    xprop.waitForFinished(30000);
    // "NAME(TYPE): value" or "NAME(TYPE) = value"; "NAME:  not found." when the window has none.
    for (const QString& line : QString::fromLocal8Bit(xprop.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const qsizetype close = line.indexOf(QLatin1Char(')'));
        if (close < 0)
            continue;
        QString value = line.mid(close + 1).trimmed();
        if (value.startsWith(QLatin1Char(':')) || value.startsWith(QLatin1Char('=')))
            value = value.mid(1).trimmed();
        say(who + QLatin1Char('.') + line.left(line.indexOf(QLatin1Char('('))), value);
    }
}

// Where the X server has the window's inside on the screen, which is where the user sees it.
QPoint serverPlace(WId id)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), hex(id)});
    xwininfo.waitForFinished(30000);
    QPoint place(-1, -1);
    for (const QString& line : QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char(':'), 1).trimmed();
        if (line.contains(QLatin1String("Absolute upper-left X")))
            place.setX(value.toInt());
        else if (line.contains(QLatin1String("Absolute upper-left Y")))
            place.setY(value.toInt());
    }
    return place;
}

// The whole screen with the window manager's frames, as a person sees it.
void saveScreen(const QString& name)
{
    const QString folder = QStringLiteral(VUSK_SCREENSHOT_DIR) + QStringLiteral("/wm");
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The modal dialog: minimised by its own means (the button of its frame sends the same request), it must
// take the main window along and bring it back with it.
void probeMinimise(const QString& name, QWidget& main)
{
    QWidget* dialog = nullptr;
    if (!waitFor([&] { return (dialog = QApplication::activeModalWidget()) != nullptr; }, 30000) ||
        !QTest::qWaitForWindowExposed(dialog)) {
        say(QStringLiteral("error"), QStringLiteral("no dialog"));
        return;
    }
    // The frame arrives a moment after the window is shown.
    QTest::qWait(500);
    say(QStringLiteral("main.id"), hex(main.winId()));
    say(QStringLiteral("dialog.id"), hex(dialog->winId()));
    sayProperties(QStringLiteral("dialog"), dialog->winId());
    saveScreen(name);
    // A request the window manager missed while it still placed the window is made again.
    for (int attempt = 0; attempt < 3 && !dialog->isMinimized() && !main.isMinimized(); ++attempt) {
        dialog->windowHandle()->showMinimized();
        waitFor([&] { return dialog->isMinimized() || main.isMinimized(); }, 2000);
    }
    waitFor([&] { return main.isMinimized(); }, 30000);
    say(QStringLiteral("dialog.minimised"), dialog->isMinimized() ? QStringLiteral("1") : QStringLiteral("0"));
    say(QStringLiteral("main.minimised"), main.isMinimized() ? QStringLiteral("1") : QStringLiteral("0"));
    // Whatever went down comes back with the main window.
    main.windowHandle()->showNormal();
    waitFor([&] { return !main.isMinimized() && dialog->isVisible() && !dialog->isMinimized(); }, 30000);
    say(QStringLiteral("dialog.back"),
        dialog->isVisible() && !dialog->isMinimized() && !main.isMinimized() ? QStringLiteral("1")
                                                                             : QStringLiteral("0"));
    if (auto* form = qobject_cast<QDialog*>(dialog))
        form->reject();
    else
        dialog->close();
}

// The key prompt asked three times, a wrong key typed in the first two.
void probeKey(QWidget& main)
{
    SyncKeyFields fields;
    QPoint first;
    for (int ask = 1; ask <= 3; ++ask) {
        QTimer::singleShot(0, &main, [&, ask] {
            auto* form = qobject_cast<SyncKey*>(QApplication::activeModalWidget());
            if (!form && waitFor([&] { return qobject_cast<SyncKey*>(QApplication::activeModalWidget()); }, 30000))
                form = qobject_cast<SyncKey*>(QApplication::activeModalWidget());
            if (!form || !QTest::qWaitForWindowExposed(form)) {
                say(QStringLiteral("error"), QStringLiteral("no key prompt"));
                return;
            }
            // Measured and answered once the window manager framed and placed it and the program heard where:
            // on a busy machine the program may learn its final place only a while after it is shown.
            waitFor([form] { return form->frameGeometry().top() < form->geometry().top(); }, 30000);
            waitFor([form] { return serverPlace(form->winId()) == form->geometry().topLeft(); }, 30000);
            // Typed into as a user types: into the active window, where Return reaches the default button.
            waitFor([form] { return QApplication::activeWindow() == form; }, 30000);
            const QPoint place = serverPlace(form->winId());
            // Without the X server's place the "did not move" below would hold whatever the prompt did.
            if (place == QPoint(-1, -1))
                say(QStringLiteral("error"), QStringLiteral("no place of the key prompt from xwininfo"));
            if (ask == 1)
                first = place;
            say(QStringLiteral("key%1.moved").arg(ask),
                QStringLiteral("%1,%2").arg(place.x() - first.x()).arg(place.y() - first.y()));
            if (ask == 2) {
                saveScreen(QStringLiteral("key-after-wrong-key"));
                say(QStringLiteral("key2.focus"), form->T_Key->hasFocus() ? QStringLiteral("1") : QStringLiteral("0"));
            }
            // The next key is typed as a user types it, over whatever the box offers.
            QTest::keyClicks(form->T_Key, ask == 1 ? QStringLiteral("falschgeheim") : QStringLiteral("richtig"));
            say(QStringLiteral("key%1.text").arg(ask), form->T_Key->text());
            QTest::keyClick(form->T_Key, Qt::Key_Return);
        });
        SyncDialogs::Current().ShowKey(fields);
        fields.Label2Visible = true;
        fields.Tag.clear();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString name = app.arguments().value(1);
    QtSyncDialogs dialogs;
    SyncDialogs::Install(&dialogs);

    QWidget main;
    main.setWindowTitle(QStringLiteral("Sync"));
    main.setGeometry(60, 50, 640, 440);
    // The dialogs' owner inside the window, as the window's control is.
    auto* inner = new QWidget(&main);
    inner->setGeometry(0, 0, 640, 440);
    main.show();
    if (!QTest::qWaitForWindowExposed(&main, 20000)) {
        say(QStringLiteral("error"), QStringLiteral("main window not shown"));
        return 1;
    }
    // Framed first: a window manager still starting leaves the first dialog unframed, and the next one framed
    // stands elsewhere.
    if (!waitFor([&] { return main.frameGeometry().top() < main.geometry().top(); }, 20000)) {
        say(QStringLiteral("error"), QStringLiteral("main window not framed by the window manager"));
        return 1;
    }
    main.activateWindow();
    waitFor([&] { return QApplication::activeWindow() == &main; }, 30000);

    if (name == QLatin1String("key")) {
        probeKey(main);
        return 0;
    }
    QTimer::singleShot(0, &main, [&] { probeMinimise(name, main); });
    if (name == QLatin1String("SyncWizard")) {
        SyncWizard form(inner);
        form.exec();
    } else if (name == QLatin1String("SyncHelp")) {
        SyncHelp form(inner);
        form.exec();
    } else if (name == QLatin1String("vuskSyncMsgBox")) {
        vuskSyncMsgBoxFields fields;
        fields.Caption = QStringLiteral("Sync");
        fields.Frame1Caption = QStringLiteral("lokal ältere Datei");
        fields.Option1.Caption = QStringLiteral("Datei in den Sync-Folder kopieren");
        fields.Option2.Caption = QStringLiteral("Datei aus dem Sync-Folder laden");
        fields.Option3.Caption = QStringLiteral("keine Aktion");
        fields.Option3.Value = true;
        SyncDialogs::Current().ShowMsgBox(fields);
    } else if (name == QLatin1String("SyncKey")) {
        SyncKeyFields fields;
        SyncDialogs::Current().ShowKey(fields);
    } else if (name == QLatin1String("SyncAuth")) {
        SyncAuthFields fields;
        SyncDialogs::Current().ShowAuth(fields);
    } else if (name == QLatin1String("QMessageBox")) {
        DialogPrompter prompter;
        Prompter::install(&prompter);
        Prompter::MsgBox(QStringLiteral("Änderungen in Index speichern?"),
                         Prompter::Buttons::YesNo,
                         Prompter::Icon::Question,
                         QStringLiteral("Sync"));
        Prompter::install(nullptr);
    } else {
        say(QStringLiteral("error"), QStringLiteral("unknown dialog ") + name);
        return 1;
    }
    return 0;
}
