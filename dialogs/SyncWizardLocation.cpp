/*
 * Translates between the stored text of a sync location and the fields of the location page.
 * ParseSyncFolder takes the text apart into address, user, password and proxy, and BuildSyncFolder
 * puts them together again. Both rest on a type code: 1 is ftp, 2 to 4 http, 5 to 7 https, 8 a
 * mounted share, 9 a local folder, 10 direct sync and 11 a source list stored as "%".
 * m_locationType holds the code the address was last built for, while GetLocationType reads the
 * one now chosen; ConvertUrlForType needs both to carry an address from one type to the next.
 */
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "controls/vuskButton.h"
#include "core/vuskSyncModuleUtil.h"
#include "dialogs/SyncProxy.h"
#include "dialogs/SyncWizard.h"
#include "transport/SyncEngineTransport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

const QString Share = QStringLiteral("/mnt/");

// Sets a flag for the lifetime of the guard, so changes made by code are not taken for the user's.
class Busy
{
public:
    explicit Busy(bool& flag)
        : m_flag(flag)
        , m_before(flag)
    {
        m_flag = true;
    }
    ~Busy() { m_flag = m_before; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    bool& m_flag;
    // The earlier value is restored, not false: ParseSyncFolder holds a guard while
    // SetLocationType opens and closes its own, and m_parsing has to stay true until the outer one
    // ends.
    bool m_before;
};

// The text before the first unescaped separator, taken off text; "" and text unchanged without one.
QString takeUnescaped(QString& text, const QString& separator)
{
    // The position counts from 1, with 0 or less for none, hence the at - 1 below. "a:b@h" with
    // "@" gives 4: "a:b" is returned and "h" stays in text.
    const qint32 at = StdModul::FindUnescaped(text, separator);
    if (at <= 0)
        return QString();
    const QString head = text.left(at - 1);
    text = text.mid(at - 1 + separator.size());
    return head;
}

// The user and password of a proxy part scrambled; readers take the scrambled and the escaped form alike.
QString scrambledProxy(const QString& proxy)
{
    if (StdModul::FindUnescaped(proxy, QStringLiteral("@")) <= 0)
        return proxy;
    QString rest = proxy;
    QString credentials = takeUnescaped(rest, QStringLiteral("@"));
    QString user = credentials;
    QString password;
    if (StdModul::FindUnescaped(credentials, QStringLiteral(":")) > 0) {
        user = takeUnescaped(credentials, QStringLiteral(":"));
        password = credentials;
    }
    // Unscrambling first brings both forms to plain text, so credentials already scrambled are not
    // scrambled a second time. A part without ":" is written with an empty password.
    return StdHttp::ScramblePassword(StdHttp::UnscramblePassword(user)) + QLatin1Char(':') +
           StdHttp::ScramblePassword(StdHttp::UnscramblePassword(password)) + QLatin1Char('@') + rest;
}

QString home()
{
    return QDir::homePath();
}

} // namespace

// Reads the type code from the controls, with mode 5 taking precedence over the radio buttons. The
// web list gives 3, 4, 6 or 7, so 2 and 5 are not returned here; 0 means that nothing is chosen.
int SyncWizard::GetLocationType() const
{
    if (m_mode == 5)
        return 10;
    if (Option_Typ[0]->isChecked())
        return 9;
    if (Option_Typ[1]->isChecked())
        return 8;
    if (Option_Typ[2]->isChecked())
        return 1;
    if (Option_Typ[3]->isChecked()) {
        constexpr std::array<int, 4> web = {3, 4, 6, 7};
        const int entry = ComboWeb->currentIndex();
        return entry >= 0 && entry < 4 ? web[std::size_t(entry)] : 0;
    }
    return Option_Typ[4]->isChecked() ? 11 : 0;
}

// A code does not have to read back as it was set: 2 and 5 share the list entries of 3 and 6, and
// 10 shares the button of 9. Setting 5 selects entry 2, which GetLocationType reports as 6. A code
// outside 1 to 11 clears the choice.
void SyncWizard::SetLocationType(int code)
{
    Busy busy(m_parsing);
    int option = -1;
    int entry = -1;
    if (code == 1) {
        option = 2;
    } else if (code >= 2 && code <= 7) {
        option = 3;
        entry = code <= 3 ? 0 : code == 4 ? 1 : code <= 6 ? 2 : 3;
    } else if (code == 8) {
        option = 1;
    } else if (code == 9 || code == 10) {
        option = 0;
    } else if (code == 11) {
        option = 4;
    }
    if (option >= 0) {
        Option_Typ[std::size_t(option)]->setChecked(true);
    } else {
        for (QRadioButton* button : Option_Typ) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    if (entry >= 0)
        ComboWeb->setCurrentIndex(entry);
    ComboWeb->setEnabled(Option_Typ[3]->isChecked());
}

QString SyncWizard::BuildSyncFolder() const
{
    // A location with an unknown scheme is handed back as it came until the user changes it, since
    // rebuilding it from the fields could alter it.
    if (!m_unparsedLocation.isEmpty() && !m_locationEdited)
        return m_unparsedLocation;
    switch (m_locationType) {
    case 8:
    case 9:
        return T_Url->text();
    case 10:
        return StdModul::AddSeparator(T_Verz1->text());
    case 11:
        return QStringLiteral("%");
    default:
        break;
    }
    QString rest = T_Url->text().trimmed();
    const QString scheme = StdModul::GetToken(rest, QStringLiteral("://"));
    const QString host = StdModul::GetToken(rest, QStringLiteral("/"));
    const QString& path = rest;
    QString text = scheme + QStringLiteral("://");
    if (!Check_ProxyTag.isEmpty())
        text += scrambledProxy(Check_ProxyTag) + QLatin1Char('!');
    const QString ask = QStringLiteral("?");
    // A plain "?" takes the place of a user or password whose ask box is checked; ParseSyncFolder
    // turns it back into the check mark and an empty, disabled box.
    const QString user = Check_AuthUser->isChecked() ? ask : StdHttp::ScramblePassword(T_AuthUser->text());
    const QString password = Check_AuthPwd->isChecked() ? ask : StdHttp::ScramblePassword(T_AuthPwd->text());
    if (m_locationType == 4 || m_locationType == 7)
        return text + QStringLiteral("{user=") + user + QStringLiteral(";passwd=") + password + QLatin1Char('}') +
               host + QLatin1Char('/') + path + QLatin1Char('?');
    return text + user + QLatin1Char(':') + password + QLatin1Char('@') + host + QLatin1Char('/') + path;
}

// Fills the controls from a stored location. The tests run from the special to the general: "%",
// then "://", then direct sync, and what is left is a folder. syncdoc has to be loaded already,
// because Source and IsDirectSync() are read from it.
void SyncWizard::ParseSyncFolder(const QString& location)
{
    Busy busy(m_parsing);
    Check_ProxyTag.clear();
    m_unparsedLocation.clear();
    if (location.startsWith(QLatin1Char('%'))) {
        SetLocationType(11);
        T_Url2->setPlainText(QString(syncdoc.Source).replace(QLatin1Char('|'), QLatin1Char('\n')) + QLatin1Char('\n'));
        Check_Proxy->hide();
    } else if (location.contains(QStringLiteral("://"))) {
        QString rest = location;
        const QString scheme = StdModul::GetToken(rest, QStringLiteral("://"));
        QString authority = StdModul::GetEscapedToken(rest, QStringLiteral("/"));
        const QString path = rest;
        const bool script = path.contains(QLatin1Char('?'));
        // Schemes are read in any letter case; the text keeps the case it was written in.
        const QString lower = scheme.toLower();
        if (lower == QLatin1String("ftp"))
            SetLocationType(1);
        else if (lower == QLatin1String("http"))
            SetLocationType(script ? 4 : 3);
        else if (lower == QLatin1String("https"))
            SetLocationType(script ? 7 : 6);
        else
            m_unparsedLocation = location;
        // The proxy comes off first, because it can hold an "@" of its own: in "a:b@px:80!u:p@h" a
        // search for "@" would otherwise stop inside the proxy and take "a:b" as the login.
        if (StdModul::FindUnescaped(authority, QStringLiteral("!")) > 0)
            Check_ProxyTag = takeUnescaped(authority, QStringLiteral("!"));
        QString user;
        QString password;
        if (StdModul::FindUnescaped(authority, QStringLiteral("@")) > 0) {
            QString credentials = takeUnescaped(authority, QStringLiteral("@"));
            if (StdModul::FindUnescaped(credentials, QStringLiteral(":")) > 0) {
                user = takeUnescaped(credentials, QStringLiteral(":"));
                password = credentials;
            } else {
                user = credentials;
            }
        } else if (StdModul::FindUnescaped(authority, QStringLiteral("}")) > 0) {
            QString braces = takeUnescaped(authority, QStringLiteral("}")).mid(1);
            // For "{user=a;passwd=b}h" the entries are "user=a" and "passwd=b". They are read by
            // position, not by key, and a missing entry or one without "=" gives an empty text.
            const QStringList entries = braces.split(QLatin1Char(';'));
            const auto value = [&](qsizetype i) {
                const QString entry = entries.value(i);
                const qsizetype equals = entry.indexOf(QLatin1Char('='));
                return equals < 0 ? QString() : entry.mid(equals + 1);
            };
            user = value(0);
            password = value(1);
        }
        user = StdHttp::UnscramblePassword(user);
        password = StdHttp::UnscramblePassword(password);
        const QString ask = QStringLiteral("?");
        for (auto [box, check, text] :
             {std::tuple{T_AuthUser, Check_AuthUser, user}, {T_AuthPwd, Check_AuthPwd, password}}) {
            const bool asked = text == ask;
            box->setText(asked ? QString() : text);
            check->setChecked(asked);
            box->setEnabled(!asked);
        }
        QString url = scheme + QStringLiteral("://");
        if (!path.isEmpty() || !authority.isEmpty())
            url += authority + QLatin1Char('/') + StdModul::TextBefore(path, QStringLiteral("?"));
        T_Url->setText(url);
        // proxyClicked returns at once while the box is disabled, so changing the check mark here
        // cannot open the proxy dialog.
        Check_Proxy->setEnabled(false);
        Check_Proxy->setChecked(!Check_ProxyTag.isEmpty());
        Check_Proxy->setEnabled(true);
        Check_Proxy->show();
    } else if (syncdoc.IsDirectSync()) {
        SetLocationType(10);
        // The writer appended a separator; an empty location stays empty.
        T_Verz1->setText(location.isEmpty() ? QString() : location.chopped(1));
        Check_Proxy->hide();
    } else {
        // A mounted network share, as "\\server\share" was elsewhere.
        const bool share = location.startsWith(Share) || location.startsWith(QStringLiteral("\\\\"));
        SetLocationType(share ? 8 : 9);
        T_Url->setText(location);
        Check_Proxy->hide();
    }
    m_locationType = GetLocationType();
    showAuthFields();
    showUrlExamples();
    // Comes last, so that filling the fields does not count as an edit and an unparsed location is
    // kept.
    m_locationEdited = false;
}

// Joins the lines of the box with "|": the lines "a=x" and "b=y" give "a=x|b=y". Bars at the end
// are cut, while an empty line in the middle stays as "||".
QString SyncWizard::GetSourceList() const
{
    if (GetLocationType() != 11)
        return QString();
    QString list = T_Url2->toPlainText().replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    list.replace(QLatin1Char('\n'), QLatin1Char('|'));
    while (list.endsWith(QLatin1Char('|')))
        list.chop(1);
    return list;
}

// ConvertUrlForType runs first, while m_locationType still tells the type being left. Setting the
// chosen code again then enables or disables the web list to match.
void SyncWizard::locationTypeChosen()
{
    ConvertUrlForType();
    SetLocationType(GetLocationType());
}

void SyncWizard::ConvertUrlForType()
{
    // Has to be built before m_locationType and the address change. A switch to type 11 keeps it
    // in the first source line, from which a later switch back takes the address.
    const QString previous = BuildSyncFolder();
    QString address;
    if (m_locationType == 11) {
        const QString first = T_Url2->toPlainText().section(QLatin1Char('\n'), 0, 0);
        const qsizetype equals = first.indexOf(QLatin1Char('='));
        address = equals < 0 ? QString() : first.mid(equals + 1);
    } else {
        address = T_Url->text();
    }
    address.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString path;
    const QString homeFolder = home() + QLatin1Char('/');
    if (address.mid(1, 2) == QLatin1String(":/")) {
        path = address.mid(3);
    } else if (address.contains(QStringLiteral("//"))) {
        path = address.mid(address.indexOf(QStringLiteral("//")) + 2);
        QString host = StdModul::GetToken(path, QStringLiteral("/"));
        // Strips proxy and login in front of the server, which the first source line of type 11
        // can hold: "a:b@px!u:p@h" is cut at "!" to "u:p@h" and at "@" to "h".
        for (const char* mark : {"!", "@", "}", "!"}) {
            const qsizetype at = host.indexOf(QLatin1String(mark));
            if (at >= 0)
                host = host.mid(at + 1);
        }
        m_rememberedHost = host;
        if (path.endsWith(QLatin1Char('?')))
            path.chop(1);
    } else if (address.startsWith(Share)) {
        // A mounted share: its first folder stands for the server.
        path = address.mid(Share.size());
        m_rememberedHost = StdModul::GetToken(path, QStringLiteral("/"));
    } else if (address.startsWith(homeFolder)) {
        path = address.mid(homeFolder.size());
    } else if (address.startsWith(QLatin1Char('/'))) {
        path = address.mid(1);
    } else {
        path = address;
    }
    m_locationType = GetLocationType();
    const QString& host = m_rememberedHost;
    // A folder of this computer names no server: an address without a known server starts empty after its
    // scheme, so the server is typed first instead of a local path standing where the server belongs.
    const bool noServer = host.isEmpty() && m_locationType >= 1 && m_locationType <= 7;
    if (noServer)
        path.clear();
    switch (m_locationType) {
    case 1:
        T_Url->setText(QStringLiteral("ftp://") + host + QLatin1Char('/') + path);
        break;
    case 2:
    case 3:
    case 4:
        T_Url->setText(QStringLiteral("http://") + host + QLatin1Char('/') + path);
        break;
    case 5:
    case 6:
    case 7:
        T_Url->setText(QStringLiteral("https://") + host + QLatin1Char('/') + path);
        break;
    case 8:
        T_Url->setText(Share + host + QLatin1Char('/') + path);
        break;
    case 9:
    case 10:
        T_Url->setText(homeFolder + path);
        break;
    case 11:
        T_Url2->setPlainText(StdRes::GetText(3152) + QLatin1Char('=') + previous + QLatin1Char('\n') +
                             StdRes::GetText(3153) + QLatin1Char('=') + homeFolder + QLatin1Char('\n'));
        T_Url->setText(QStringLiteral("%"));
        break;
    default:
        break;
    }
    if (noServer)
        T_Url->setText(T_Url->text().chopped(1));
    m_locationEdited = true;
    showUrlExamples();
    if (isInternet(m_locationType)) {
        Check_Proxy->show();
    } else {
        Check_Proxy->hide();
        // Otherwise the proxy of the old address would return once an internet type is chosen
        // again.
        Check_ProxyTag.clear();
    }
    showAuthFields();
    EnableDataOptions();
}

// T_Url and T_Url2 take turns, the list replacing the address for type 11; ShowPage checks whether
// T_Url is hidden to place the focus.
void SyncWizard::showAuthFields()
{
    const int code = GetLocationType();
    for (QWidget* widget : {static_cast<QWidget*>(LabelAuth),
                            static_cast<QWidget*>(L_Auth1),
                            static_cast<QWidget*>(L_Auth2),
                            static_cast<QWidget*>(T_AuthUser),
                            static_cast<QWidget*>(T_AuthPwd),
                            static_cast<QWidget*>(Check_AuthUser),
                            static_cast<QWidget*>(Check_AuthPwd)})
        widget->setVisible(isInternet(code));
    vuskButton2->setVisible(code == 9 || code == 10);
    T_Url->setVisible(code != 11);
    T_Url2->setVisible(code == 11);
    vuskButton_Test->setVisible(code != 11);
}

void SyncWizard::showUrlExamples()
{
    const QString folder = home() + QStringLiteral("/verzeichnis/");
    const QString share = Share + QStringLiteral("server/verzeichnis/");
    QString first;
    QString second;
    switch (GetLocationType()) {
    case 1:
        first = StdRes::GetText(3084), second = StdRes::GetText(3085);
        break;
    case 2:
    case 3:
        first = StdRes::GetText(3090), second = StdRes::GetText(3091);
        break;
    case 4:
        first = StdRes::GetText(3090), second = StdRes::GetText(3092);
        break;
    case 5:
    case 6:
        first = StdRes::GetText(3094), second = StdRes::GetText(3095);
        break;
    case 7:
        first = StdRes::GetText(3094), second = StdRes::GetText(3096);
        break;
    case 8:
        first = share, second = share + QStringLiteral("index.dat");
        break;
    case 9:
        first = folder, second = folder + QStringLiteral("index.dat");
        break;
    case 10:
        first = folder;
        break;
    case 11:
        first = StdRes::GetText(3111);
        break;
    default:
        return;
    }
    L_Url1->setText(first);
    L_Url2->setText(second);
}

void SyncWizard::urlLeft()
{
    const QString text = T_Url->text();
    if (text.isEmpty() || text.endsWith(QLatin1Char('?')) || text.endsWith(QLatin1Char('\\')) ||
        text.endsWith(QLatin1Char('/')) || StdModul::FileName(text).contains(QLatin1Char('.')))
        return;
    const int code = GetLocationType();
    if (isInternet(code))
        T_Url->setText(text + QLatin1Char('/'));
    else if (code >= 8 && code <= 10)
        T_Url->setText(StdModul::AddSeparator(text));
}

// Opens the proxy dialog and stores its result as "user:password@server:port" in Check_ProxyTag,
// the form ParseSyncFolder finds in front of "!". The box stays disabled meanwhile, so a second
// call returns at once. An accepted dialog with an empty server removes the proxy.
void SyncWizard::proxyClicked()
{
    if (!Check_Proxy->isEnabled())
        return;
    Check_Proxy->setEnabled(false);
    if (!m_proxyDialog)
        m_proxyDialog = std::make_unique<SyncProxy>(this);
    SyncProxy& dialog = *m_proxyDialog;
    if (!Check_ProxyTag.isEmpty()) {
        QString rest = Check_ProxyTag;
        QString credentials = takeUnescaped(rest, QStringLiteral("@"));
        dialog.T_Server->setText(StdModul::TextBefore(rest, QStringLiteral(":")));
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        dialog.T_Port->setText(colon < 0 ? QString() : rest.mid(colon + 1));
        QString user = credentials;
        QString password;
        if (StdModul::FindUnescaped(credentials, QStringLiteral(":")) > 0) {
            user = takeUnescaped(credentials, QStringLiteral(":"));
            password = credentials;
        }
        dialog.T_User->setText(StdHttp::UnscramblePassword(user));
        dialog.T_Passwd->setText(StdHttp::UnscramblePassword(password));
    }
    dialog.Tag.clear();
    dialog.exec();
    if (dialog.Tag == QLatin1String("*")) {
        const QString server = dialog.T_Server->text().trimmed();
        if (server.isEmpty()) {
            Check_ProxyTag.clear();
        } else {
            QString credentials;
            if (!dialog.T_User->text().isEmpty() || !dialog.T_Passwd->text().isEmpty())
                credentials = StdHttp::ScramblePassword(dialog.T_User->text()) + QLatin1Char(':') +
                              StdHttp::ScramblePassword(dialog.T_Passwd->text()) + QLatin1Char('@');
            Check_ProxyTag = credentials + server;
            if (!dialog.T_Port->text().isEmpty())
                Check_ProxyTag += QLatin1Char(':') + dialog.T_Port->text();
        }
        // After an accepted input the next call starts with a new dialog filled from the tag;
        // after a cancel the old one is kept and reused.
        m_proxyDialog.reset();
        m_locationEdited = true;
    }
    // A click toggles the box by itself, so the mark is set to what the tag says, also after a
    // cancel.
    Check_Proxy->setChecked(!Check_ProxyTag.isEmpty());
    Check_Proxy->setEnabled(true);
}

// Tests the location as BuildSyncFolder would store it now. An empty answer leaves the options
// alone; otherwise a missing word switches its option off: "zip version" checks Check1 and Check3
// and clears Check2.
void SyncWizard::connectionTest()
{
    const std::unique_ptr<SyncEngine> engine = SyncEngineTransport::NewEngine();
    engine->setProxy(Proxy);
    const QString answer = engine->Test(BuildSyncFolder());
    if (answer.isEmpty())
        return;
    Check1->setChecked(vuskSyncModule::HasWord(answer, QStringLiteral("zip")));
    Check2->setChecked(vuskSyncModule::HasWord(answer, QStringLiteral("encrypt")));
    Check3->setChecked(vuskSyncModule::HasWord(answer, QStringLiteral("version")));
    m_flags.saveversion = vuskSyncModule::HasWord(answer, QStringLiteral("saveversinfo"));
    m_flags.saveattributes = vuskSyncModule::HasWord(answer, QStringLiteral("saveattributes"));
    m_flags.deltasync = vuskSyncModule::HasWord(answer, QStringLiteral("deltasync"));
}
