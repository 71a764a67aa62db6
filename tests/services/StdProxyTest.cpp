/*
 * Drives the proxy dialog with simulated keys and clicks and checks what it shows, what proxy text
 * it hands back and how it ends. The first tests work on a dialog standing alone; the last two put
 * it behind an HTTP client, with a local test server and a tinyproxy. There a scripted person
 * answers the dialog while the request is still running, so the script has to be set up before the
 * request starts. The state shared between steps is the saved proxy setting in the registry: the
 * fixture points it at a dead port, and the tests read it back or clear it.
 */
#include "dialogs/StdProxy.h"

#include "FormInput.h"
#include "HttpPeers.h"
#include "base/StdHttp.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"
#include "transport/HttpClient.h"
#include "transport/ProxyPrompt.h"
#include "transport/Socket.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QString SavedKey = QStringLiteral("Software\\KAVOR AG");

QString savedProxy()
{
    // Reads the stored text as it is, without unscrambling, so a test can see in which form a
    // login was kept.
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, SavedKey, QStringLiteral("Proxy"));
}

// The fields as one text: ticked, server, port, user, password and which fields are enabled.
QString fields(const StdProxy& d)
{
    // A proxy with a login gives for example "on|proxy|3128|anna|geheim|open". The last part looks
    // at the server and password fields only: both must be enabled and the server writable, and
    // any other mix counts as "shut".
    return QStringList{d.Check1->isChecked() ? QStringLiteral("on") : QStringLiteral("off"),
                       d.Text1->text(),
                       d.Text2->text(),
                       d.Text3->text(),
                       d.Text4->text(),
                       d.Text1->isEnabled() && d.Text4->isEnabled() && !d.Text1->isReadOnly() ? QStringLiteral("open")
                                                                                              : QStringLiteral("shut")}
        .join(QLatin1Char('|'));
}

// The system proxy of the environment for one case; the upper-case variant is out of the way meanwhile.
struct EnvironmentProxy
{
    // The initialisers read both old values before the body overwrites them; the destructor needs
    // them to put the environment back for the tests that follow.
    explicit EnvironmentProxy(const QByteArray& value)
        : lower_(qgetenv("http_proxy"))
        , upper_(qgetenv("HTTP_PROXY"))
    {
        qputenv("http_proxy", value);
        qunsetenv("HTTP_PROXY");
    }
    ~EnvironmentProxy()
    {
        qputenv("http_proxy", lower_);
        if (!upper_.isEmpty())
            qputenv("HTTP_PROXY", upper_);
    }
    QByteArray lower_;
    QByteArray upper_;
};

} // namespace

TEST(StdProxy, WritingAProxyFillsTheFieldsAndReadingWritesItBack)
{
    // A proxy text carries the login scrambled while the fields show it in the clear, so the same
    // two values appear in both forms in the table below.
    const QString anna = StdHttp::ScramblePassword(QStringLiteral("anna"));
    const QString geheim = StdHttp::ScramblePassword(QStringLiteral("geheim"));
    struct Case
    {
        QString written;
        QString shown;
        QString readBack;
    };
    // In the row with backslashes the text is " an\@na : ge\:heim @proxy:8080". The escaped @ does
    // not end the login and the escaped colon does not split it, so the user is "an@na" and the
    // password "ge:heim". Reading back gives the scrambled form, not the escaped one that was
    // written.
    const Case cases[] = {
        {QString(), QStringLiteral("off|||||shut"), QString()},
        {QStringLiteral("proxy"), QStringLiteral("on|proxy||||open"), QStringLiteral("proxy")},
        {QStringLiteral("proxy:3128"), QStringLiteral("on|proxy|3128|||open"), QStringLiteral("proxy:3128")},
        {anna + QLatin1Char(':') + geheim + QStringLiteral("@proxy:3128"),
         QStringLiteral("on|proxy|3128|anna|geheim|open"),
         anna + QLatin1Char(':') + geheim + QStringLiteral("@proxy:3128")},
        // Plain credentials as the location's proxy part writes them: trimmed and unescaped.
        {QStringLiteral(" an\\@na : ge\\:heim @proxy:8080"),
         QStringLiteral("on|proxy|8080|an@na|ge:heim|open"),
         StdHttp::ScramblePassword(QStringLiteral("an@na")) + QLatin1Char(':') +
             StdHttp::ScramblePassword(QStringLiteral("ge:heim")) + QStringLiteral("@proxy:8080")},
        // A text with an empty port or empty credentials reads back without them: "server:" would be port 0.
        {QStringLiteral("proxy:"), QStringLiteral("on|proxy||||open"), QStringLiteral("proxy")},
        {QStringLiteral(":@proxy:3128"), QStringLiteral("on|proxy|3128|||open"), QStringLiteral("proxy:3128")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        StdProxy dialog;
        // Without this first write, a row lacking a port or server would pass even if setProxy
        // left old contents standing.
        dialog.setProxy(QStringLiteral("alt:1")); // a second write replaces everything
        dialog.setProxy(c.written);
        EXPECT_EQ(fields(dialog), c.shown);
        EXPECT_EQ(dialog.Proxy(), c.readBack);
    }
}

// Covers the way from the keyboard to the proxy text, where blanks around server and port must not
// end up in the result.
TEST(StdProxy, TypedServerAndPortAreTrimmedAndTheUserAloneKeepsTheCredentials)
{
    StdProxy dialog;
    dialog.show();
    // A non-empty proxy ticks the box and opens the fields, which could not take typed keys
    // otherwise. The result below holds no "x", so the typed server has replaced it.
    dialog.setProxy(QStringLiteral("x"));
    type(dialog.Text1, QStringLiteral("  proxy.lan "));
    type(dialog.Text2, QStringLiteral(" 3128 "));
    type(dialog.Text3, QStringLiteral("anna"));
    // With a user and no password the colon stays and the scrambled empty text follows it; the
    // login is not dropped for being incomplete.
    EXPECT_EQ(dialog.Proxy(),
              StdHttp::ScramblePassword(QStringLiteral("anna")) + QLatin1Char(':') +
                  StdHttp::ScramblePassword(QString()) + QStringLiteral("@proxy.lan:3128"));
    // Unticked, nothing of the fields counts.
    QTest::mouseClick(dialog.Check1, Qt::LeftButton, {}, QPoint(6, dialog.Check1->height() / 2));
    // The typed texts are not what decides here: the unticked box alone makes the result empty.
    EXPECT_EQ(dialog.Proxy(), QString());
    EXPECT_FALSE(dialog.Text1->isEnabled());
}

TEST(StdProxy, TickingByHandProposesTheSystemProxyOnlyForAnEmptyServer)
{
    struct Case
    {
        QByteArray environment;
        // With "eigener" already there the port stays empty too: server and port are proposed
        // together or not at all, so a foreign port is not attached to the user's own server.
        QString serverBefore;
        QString userBefore;
        QString shown; // after ticking
    };
    // The login is the user's to give: never the local login name, nor the one of the system's proxy.
    const Case cases[] = {
        {"http://otto:pw@10.0.0.9:3128/", QString(), QString(), QStringLiteral("on|10.0.0.9|3128||kennwort|open")},
        {"proxy.lan:8080", QString(), QStringLiteral("x"), QStringLiteral("on|proxy.lan|8080|x|kennwort|open")},
        {"", QString(), QString(), QStringLiteral("on||||kennwort|open")},
        {"proxy.lan:8080",
         QStringLiteral("eigener"),
         QStringLiteral("x"),
         QStringLiteral("on|eigener||x|kennwort|open")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.toStdString() + " / " + c.serverBefore.toStdString());
        // Has to stand before the click, and being declared before the dialog it also outlives it.
        const EnvironmentProxy environment(c.environment);
        StdProxy dialog;
        dialog.show();
        // Ticking by hand must not lose the password.
        dialog.Text1->setText(c.serverBefore);
        dialog.Text3->setText(c.userBefore);
        dialog.Text4->setText(QStringLiteral("kennwort"));
        // The click aims at the left edge, at half height. A check box reacts only on its mark and
        // label, so the default click in the middle could miss when the widget is wider than its
        // text.
        QTest::mouseClick(dialog.Check1, Qt::LeftButton, {}, QPoint(6, dialog.Check1->height() / 2));
        EXPECT_EQ(fields(dialog), c.shown);
    }
}

// The dialog reports its end through Tag: "*" for another try, empty for cancel and "-" for
// offline.
TEST(StdProxy, EnterRetriesEscapeCancelsAndTheWindowCannotBeMinimised)
{
    struct Case
    {
        Qt::Key key;
        QString tag;
    };
    for (const Case& c : {Case{Qt::Key_Return, QStringLiteral("*")}, Case{Qt::Key_Escape, QString()}}) {
        StdProxy dialog;
        // A start value that no ending produces. Were Tag empty beforehand, the Escape case would
        // pass even if the key did nothing.
        dialog.Tag = QStringLiteral("?");
        dialog.show();
        // The key goes to a text field, where the user's cursor would be, and must still close the
        // dialog from there.
        QTest::keyClick(dialog.Text1, c.key);
        EXPECT_EQ(dialog.Tag, c.tag);
        EXPECT_FALSE(dialog.isVisible());
    }
    StdProxy dialog;
    // The close box (closing is Escape) is what keeps the window manager from offering minimise and maximise.
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // This hint combines the minimise and maximise bits, so the check holds only if neither is
    // set.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Verbindung"));
    dialog.show();
    QTest::mouseClick(dialog.C_Offline, Qt::LeftButton);
    EXPECT_EQ(dialog.Tag, QStringLiteral("-"));
}

TEST(StdProxy, EveryReasonIsShownWholeAboveTheProxyBox)
{
    struct Case
    {
        const char* name;
        qint16 status;
        QString reason;
        // Tells whether the window must become higher than one without a reason; three lines still
        // fit, the certificate text does not.
        bool grows;
    };
    const Case cases[] = {
        {"unreachable", 0, QStringLiteral("Verbindung mit Proxy nicht möglich (127.0.0.1:3128)"), false},
        {"login wanted", 407, QString(), false},
        {"refused", 403, QString(), false},
        // The refused certificate names where to put the issuer: four lines and more.
        {"certificate", 0, Socket::CertificateRefusedText(QStringLiteral("support.beispiel-firma.de:443")), true},
        {"long host, three lines",
         0,
         QStringLiteral(
             "Verbindung mit Server nicht möglich (proxy-zentrale.niederlassung-nord.beispiel-firma.de:3128)"),
         false},
    };
    // The yardstick is a dialog without any reason. Its two gaps are measured in the same way as
    // those in the loop, so the one-pixel offset of bottom() cancels out.
    const StdProxy plain;
    const int gapAbove = plain.Frame1->y() - plain.Label6->geometry().bottom();
    const int gapBelow = plain.height() - plain.Command2->geometry().bottom();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdProxy dialog;
        dialog.setReason(c.status, c.reason);
        dialog.show();
        // Geometry is compared only once the window is really on screen; if that fails, the
        // measurements after it would mean nothing, hence the ASSERT.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QLabel* reason = dialog.Label6;
        // Asks the label how high its wrapped text is at the present width; more than the label's
        // own height would mean cut-off lines.
        EXPECT_LE(reason->heightForWidth(reason->width()), reason->height()) << reason->text().toStdString();
        EXPECT_LT(reason->geometry().bottom(), dialog.Check1->geometry().top());
        EXPECT_LT(reason->geometry().bottom(), dialog.Frame1->geometry().top());
        // The rest keeps its distances below the reason; the window grows only for a reason that needs it.
        EXPECT_EQ(dialog.Frame1->y() - reason->geometry().bottom(), gapAbove);
        EXPECT_EQ(dialog.height() - dialog.Command2->geometry().bottom(), gapBelow);
        EXPECT_EQ(dialog.height() > plain.height(), c.grows) << dialog.height();
        EXPECT_EQ(dialog.width(), plain.width());
        if (c.grows)
            SaveScreenshot(&dialog, QStringLiteral("report/proxy-certificate"));
    }
}

// The dialog behind the HTTP client, answered by a person at the keyboard.
struct StdProxyLoop : ::testing::Test
{
    // Declared first and therefore destroyed last: server and proxy work with paths inside this
    // directory.
    TempDir dir;
    HttpTestServer server;
    TinyProxy proxy;
    HttpClient client;
    ClosedPort closed;

    void SetUp() override
    {
        // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs against a
        // server or proxy that did not start.
        ASSERT_TRUE(server.start(dir.file(QStringLiteral("server")))) << server.error.toStdString();
        ASSERT_TRUE(proxy.start(dir.path(), QStringLiteral("anna"), QStringLiteral("geheim")))
            << proxy.error.toStdString();
        client.ResponseTimeout = 15000;
        client.ProxyAsk = true;
        client.ProxyCaption = QStringLiteral("Problem-Bericht senden");
        // Nothing listens where the saved setting points.
        StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER,
                               SavedKey,
                               QStringLiteral("Proxy"),
                               QStringLiteral("127.0.0.1:") + QString::number(closed.port()));
        StdProxy::Install();
    }

    // Takes back the installation made in SetUp, so that later tests in the same process do not
    // meet this dialog.
    void TearDown() override { ProxyPrompt::Install(nullptr); }

    QByteArray proxyLog() const
    {
        // A log that cannot be opened gives an empty result, and the check for the requested
        // address then fails instead of passing unnoticed.
        QFile log(dir.file(QStringLiteral("tinyproxy.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
};

TEST_F(StdProxyLoop, TheUserTypesTheProxyAndItsLoginAndTheRequestGoesThroughIt)
{
    const QString port = QString::number(proxy.port());
    QList<QString> shown;
    QStringList reasons;
    bool loginFocused = false;
    // The first dialog gets the proxy, the second its login.
    const auto answer = [&](StdProxy* dialog) {
        // The state is recorded before anything is typed, so it shows what the dialog brought
        // along. The entry is added first, which is why a size of 1 below means the first dialog.
        shown << dialog->windowTitle() + QLatin1Char('|') + fields(*dialog) + QLatin1Char('|') +
                     (dialog->C_Offline->isVisible() ? QStringLiteral("offline") : QString());
        reasons << dialog->Label6->text();
        if (shown.size() == 1) {
            SaveScreenshot(dialog, QStringLiteral("report/proxy-unreachable"));
            // First: the proxy without the login, which tinyproxy refuses with 407.
            type(dialog->Text1, QStringLiteral("127.0.0.1"));
            type(dialog->Text2, port);
            SaveScreenshot(dialog, QStringLiteral("report/proxy-dialog"));
        } else {
            // A proxy that wants a login says so and takes the cursor into the login.
            loginFocused = dialog->focusWidget() == dialog->Text3;
            SaveScreenshot(dialog, QStringLiteral("report/proxy-login"));
            type(dialog->Text3, QStringLiteral("anna"));
            type(dialog->Text4, QStringLiteral("geheim"));
        }
        // Must come before Return, because Return closes the dialog.
        QTest::mouseClick(dialog->Check2, Qt::LeftButton, {}, QPoint(6, dialog->Check2->height() / 2));
        QTest::keyClick(dialog->Text1, Qt::Key_Return);
    };
    ModalScript script;
    // One answer is queued for each expected dialog. The request below opens them itself and comes
    // back only when it has ended, so nothing could be queued afterwards.
    script.then<StdProxy>(answer).then<StdProxy>(answer);

    client.GetDocument(server.url(QStringLiteral("/plain")));

    EXPECT_EQ(client.Returnvalue, 200) << client.LastError.toStdString();
    EXPECT_EQ(client.Document, QStringLiteral("hello world"));
    EXPECT_EQ(script.answered(), 2);
    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Problem-Bericht senden|on|127.0.0.1|")));
    // The second dialog opens with the server and port typed into the first, and with an empty
    // login. Nothing follows the last bar because the offline button is hidden here.
    EXPECT_EQ(shown[1], QStringLiteral("Problem-Bericht senden|on|127.0.0.1|") + port + QStringLiteral("|||open|"));
    // Why each attempt failed: nothing listens, then the proxy wants a login.
    EXPECT_EQ(reasons.join(u'|').toStdString(),
              QStringLiteral("Verbindung mit Proxy nicht möglich (127.0.0.1:%1).|"
                             "Der Proxy-Server verlangt eine Anmeldung (407). Tragen Sie Benutzer und Passwort ein.")
                  .arg(closed.port())
                  .toStdString());
    EXPECT_TRUE(loginFocused);
    // Three attempts were made, but the dead port and the 407 stopped two of them before the
    // server, so it has seen one request.
    ASSERT_EQ(server.requests().size(), 1);
    // The address in the proxy's own log proves the way taken; the right document alone could also
    // have come directly from the server.
    EXPECT_TRUE(proxyLog().contains(server.url(QStringLiteral("/plain")).toLatin1())) << proxyLog().toStdString();
    // The kept setting: the login scrambled, never in the clear.
    const QString saved = savedProxy();
    EXPECT_EQ(saved,
              StdHttp::ScramblePassword(QStringLiteral("anna")) + QLatin1Char(':') +
                  StdHttp::ScramblePassword(QStringLiteral("geheim")) + QStringLiteral("@127.0.0.1:") + port);
    EXPECT_FALSE(saved.contains(QLatin1String("geheim")));
}

TEST_F(StdProxyLoop, OfflineEndsTheRequestAndOtherStatusesNeverAsk)
{
    // With 1 the dialog offers the offline button; choosing it ends the request and leaves 2 here,
    // which is checked below.
    client.Offline = 1;
    ModalScript script;
    script.then<StdProxy>([](StdProxy* dialog) {
        EXPECT_TRUE(dialog->C_Offline->isVisible());
        QTest::mouseClick(dialog->C_Offline, Qt::LeftButton);
    });
    // Taken before the request, to show that going offline leaves the saved setting untouched.
    const QString before = savedProxy();
    client.GetDocument(server.url(QStringLiteral("/plain")));
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(client.Offline, 2);
    EXPECT_EQ(client.Returnvalue, 0);
    EXPECT_EQ(savedProxy(), before);

    // Directly to the server: 404 and 500 end the request without the dialog.
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, SavedKey, QStringLiteral("Proxy"), QString());
    for (const char* status : {"404", "500"}) {
        // The test server answers with the status named in the path, so "/status/404" must come
        // back as 404 in Returnvalue.
        client.GetDocument(server.url(QStringLiteral("/status/") + QLatin1String(status)));
        EXPECT_EQ(client.Returnvalue, QByteArray(status).toInt());
    }
    // Still the one answer from the offline request: neither status has brought up another dialog.
    EXPECT_EQ(script.answered(), 1);
}
