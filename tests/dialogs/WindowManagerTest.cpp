// The dialogs under a common window manager: a real X server (Xvfb) with openbox, and the dialogs shown
// over a main window by a program of their own (the tests themselves run offscreen).
#include "support/TempDir.h"
#include "support/VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// An X server and openbox in a home of the test's own, while this lives.
class OpenboxDisplay
{
public:
    explicit OpenboxDisplay(const TempDir& dir)
        : xvfb_(QStringLiteral("1024x768x24"))
    {
        for (const char* tool : {"openbox", "xprop", "xwininfo"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                why_ = QStringLiteral("no %1 on this machine").arg(QString::fromLatin1(tool));
                return;
            }
        }
        if (xvfb_.display().isEmpty()) {
            why_ = xvfb_.why();
            return;
        }
        const QString home = dir.file(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), xvfb_.display());
        environment_.insert(QStringLiteral("HOME"), home);
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment_.remove(QStringLiteral("SESSION_MANAGER"));
        openbox_.setProcessEnvironment(environment_);
        openbox_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openbox_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // openbox names itself on the root window once it manages the screen.
        const QDeadlineTimer deadline(30000);
        while (!managed() && openbox_.state() != QProcess::NotRunning && !deadline.hasExpired())
            QThread::msleep(50);
        if (!managed() || openbox_.state() == QProcess::NotRunning)
            why_ = QStringLiteral("openbox did not start");
    }
    ~OpenboxDisplay()
    {
        if (openbox_.state() != QProcess::NotRunning) {
            openbox_.terminate();
            if (!openbox_.waitForFinished(5000)) {
                openbox_.kill();
                openbox_.waitForFinished(5000);
            }
        }
    }
    OpenboxDisplay(const OpenboxDisplay&) = delete;
    OpenboxDisplay& operator=(const OpenboxDisplay&) = delete;

    QString why() const { return why_; }

    // The probe's "name value" lines for the dialog it shows. A main window the X server never showed or
    // the window manager never framed says nothing of the dialogs: that probe is started once more.
    QMap<QString, QString> probe(const QString& dialog) const
    {
        QMap<QString, QString> said = probeOnce(dialog);
        for (int again = 0; again < 2 && said.value(QStringLiteral("error")).startsWith(QStringLiteral("main window"));
             ++again) {
            std::fprintf(stderr,
                         "probe %s: %s, started again\n",
                         qPrintable(dialog),
                         qPrintable(said.value(QStringLiteral("error"))));
            said = probeOnce(dialog);
        }
        return said;
    }

private:
    QMap<QString, QString> probeOnce(const QString& dialog) const
    {
        QProcess probe;
        probe.setProcessEnvironment(environment_);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(WM_PROBE), {dialog});
        if (!probe.waitForFinished(180000))
            probe.kill();
        QMap<QString, QString> said;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            const qsizetype blank = line.indexOf(' ');
            if (blank > 0)
                said.insert(QString::fromUtf8(line.left(blank)), QString::fromUtf8(line.mid(blank + 1)));
        }
        return said;
    }

    bool managed()
    {
        QProcess xprop;
        xprop.setProcessEnvironment(environment_);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput().contains("window id");
    }

    QString why_;
    VirtualDisplay xvfb_;
    QProcess openbox_;
    QProcessEnvironment environment_;
};

} // namespace

// A modal dialog is a dialog of its main window: minimised, it takes the window along (no black screen
// with both gone but the dialog's button in no list), and both come back together.
TEST(WindowManager, AModalDialogIsNeverMinimisedWithoutItsWindow)
{
    TempDir dir;
    const OpenboxDisplay display(dir);
    if (!display.why().isEmpty())
        GTEST_SKIP() << display.why().toStdString();
    for (const char* name : {"SyncWizard", "vuskSyncMsgBox", "SyncKey", "SyncAuth", "SyncHelp", "QMessageBox"}) {
        SCOPED_TRACE(name);
        const QMap<QString, QString> said = display.probe(QString::fromLatin1(name));
        ASSERT_FALSE(said.contains(QStringLiteral("error"))) << said.value(QStringLiteral("error")).toStdString();
        const auto value = [&said](const char* key) { return said.value(QString::fromLatin1(key)).toStdString(); };
        EXPECT_TRUE(said.value(QStringLiteral("dialog._NET_WM_WINDOW_TYPE"))
                        .startsWith(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")))
            << value("dialog._NET_WM_WINDOW_TYPE");
        // Transient for the main window itself, not for the program's group: only then does the window
        // manager treat the two as one.
        EXPECT_EQ(value("dialog.WM_TRANSIENT_FOR"), "window id # " + value("main.id"));
        EXPECT_EQ(value("main.minimised"), "1");
        EXPECT_EQ(value("dialog.back"), "1");
        // A fixed dialog offers no maximise.
        EXPECT_EQ(value("dialog._NET_WM_ALLOWED_ACTIONS").find("MAXIMIZE"), std::string::npos)
            << value("dialog._NET_WM_ALLOWED_ACTIONS");
    }
}

// After a wrong key the prompt comes back where it stood, and the next key typed replaces the wrong one.
TEST(WindowManager, TheKeyPromptStaysWhereItWasAndTheNextKeyReplacesTheWrongOne)
{
    TempDir dir;
    const OpenboxDisplay display(dir);
    if (!display.why().isEmpty())
        GTEST_SKIP() << display.why().toStdString();
    const QMap<QString, QString> said = display.probe(QStringLiteral("key"));
    ASSERT_FALSE(said.contains(QStringLiteral("error"))) << said.value(QStringLiteral("error")).toStdString();
    EXPECT_EQ(said.value(QStringLiteral("key2.moved")), QStringLiteral("0,0"));
    EXPECT_EQ(said.value(QStringLiteral("key3.moved")), QStringLiteral("0,0"));
    EXPECT_EQ(said.value(QStringLiteral("key2.focus")), QStringLiteral("1"));
    EXPECT_EQ(said.value(QStringLiteral("key1.text")), QStringLiteral("falschgeheim"));
    EXPECT_EQ(said.value(QStringLiteral("key2.text")), QStringLiteral("richtig"));
    EXPECT_EQ(said.value(QStringLiteral("key3.text")), QStringLiteral("richtig"));
}
