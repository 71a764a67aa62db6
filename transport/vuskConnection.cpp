/*
 * Routes work on an exchange folder to the implementation for its kind of location and holds what
 * the kinds share, such as the FTP and HTTP clients, the cancel flag, the login and the protocol
 * handlers. A location's text gives its kind, the kind picks the entry in m_kinds, and that object
 * does the work. Signals of the two clients come back here and go on to the core as Closed and
 * ProgressBytes. The kind is worked out anew on each call, so a handler must be added before a
 * location that names it is used.
 */
#include "transport/vuskConnection.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "core/SyncDialogs.h"
#include "transport/ExchangeConnector.h"
#include "transport/ExchangeFtp.h"
#include "transport/ExchangeHandler.h"
#include "transport/ExchangeLinks.h"
#include "transport/ExchangePath.h"
#include "transport/ExchangeScript.h"
#include "transport/ExchangeWebDav.h"
#include "transport/vuskConnector.h"
#include "transport/vuskProtocolHandler.h"

namespace {

// Size of a lock document of an older installation; its transfer shows no progress.
constexpr int LockDocumentBytes = 19;

} // namespace

vuskConnection::vuskConnection(QObject* parent)
    : SyncConnection(parent)
{
    connect(&ftp, &FtpClient::Closed, this, &vuskConnection::ftp_Closed);
    connect(&ftp, &FtpClient::Progress, this, &vuskConnection::ftp_Progress);
    connect(&http, &HttpClient::Closed, this, &vuskConnection::http_Closed);
    connect(&http, &HttpClient::Progress, this, &vuskConnection::http_Progress);
    // The slot fills in User and Passwd by reference, so it must have run before the client's emit
    // returns.
    connect(&http, &HttpClient::GetLogin, this, &vuskConnection::http_GetLogin, Qt::DirectConnection);
    setCancel(false);
    const auto put = [this](LocationKind kind, std::shared_ptr<ExchangeKind> implementation) {
        m_kinds[size_t(kind)] = std::move(implementation);
    };
    // exchange() dereferences its entry unchecked, so each kind that Kind can return needs one
    // here.
    put(LocationKind::Path, std::make_shared<ExchangePath>(*this));
    put(LocationKind::Ftp, std::make_shared<ExchangeFtp>(*this));
    const auto webDav = std::make_shared<ExchangeWebDav>(*this);
    put(LocationKind::WebDav, webDav);
    put(LocationKind::FtpProxy, webDav);
    put(LocationKind::Script, std::make_shared<ExchangeScript>(*this));
    put(LocationKind::Handler, std::make_shared<ExchangeHandler>(*this));
    put(LocationKind::Connector, std::make_shared<ExchangeConnector>(*this));
}

vuskConnection::~vuskConnection() = default;

vuskConnection::LocationKind vuskConnection::KindOf(const QString& url)
{
    return ::KindOf(url);
}

vuskConnection::LocationKind vuskConnection::Kind(const QString& url) const
{
    const LocationKind kind = KindOf(url);
    int nr = 0;
    // Handlers are looked up only for a text that would otherwise go to the connectors, so they
    // cannot take over a location of another kind.
    if (kind == LocationKind::Connector && GetProtocolHandler(url, nr))
        return LocationKind::Handler;
    return kind;
}

ExchangeKind& vuskConnection::exchange(const QString& url)
{
    return *m_kinds[size_t(Kind(url))];
}

bool vuskConnection::IsWebKind(LocationKind kind)
{
    return kind == LocationKind::Script || kind == LocationKind::WebDav || kind == LocationKind::FtpProxy;
}

bool vuskConnection::Connect(const QString& url, const QString& skey)
{
    ConnectUrl = url;
    ConnectKey = skey;
    m_localRoot.clear();
    // Clear runs Disconnect and empties LastError, so the kind's connect starts with Connected
    // false and no older failure.
    Clear();
    LoginRefused = false;
    Unreached = false;

    return exchange(url).connect(url);
}

bool vuskConnection::refuseLink(const QString& path)
{
    const QString failure = ExchangeLinks::Check(m_localRoot, path);
    if (failure.isEmpty())
        return false;
    LastError = failure;
    StdLog::WriteLog(failure, 1, StdLog::LogKind::Plain);
    return true;
}

void vuskConnection::Disconnect()
{
    exchange(ConnectUrl).disconnect();
    // The folder of a local exchange folder held open goes with any connection: a connection to a server
    // after one to a memory stick holds nothing on the stick.
    if (ExchangeKind& path = *m_kinds[size_t(LocationKind::Path)]; &path != &exchange(ConnectUrl))
        path.disconnect();
    Connected = false;
    m_room.clear();
    m_roomDevice.clear();
}

void vuskConnection::Clear()
{
    Disconnect();
    LastError.clear();
    SavedFilename.clear();
}

void vuskConnection::setCancel(bool value)
{
    CancelFlag = value;
    ftp.setCancel(value);
    http.setCancel(value);
}

bool vuskConnection::RegSvr(const QString& file)
{
    return StdRegistry::RegisterDll(file, 1) == 4;
}

void vuskConnection::setLocalConnectors(SyncLocalConnector* source, SyncLocalConnector* destination)
{
    connector_src = dynamic_cast<vuskConnector*>(source);
    connector_dst = dynamic_cast<vuskConnector*>(destination);
}

bool vuskConnection::GetProtocolHandler(const QString& urlstr, int& nr) const
{
    for (int i = 0; i < HandlerNames.size(); ++i) {
        const QString prefix = HandlerNames.at(i).toLower() + QLatin1String("://");
        if (urlstr.left(prefix.size()).toLower() == prefix) {
            nr = i + 1;
            return true;
        }
    }
    return false;
}

void vuskConnection::AddProtocol(const QString& pname, std::shared_ptr<vuskProtocolHandler> pobject)
{
    // Both lists must grow together: the position GetProtocolHandler finds in HandlerNames is also
    // the handler's place in Handlers, counted from 1 in nr.
    Handlers.append(std::move(pobject));
    HandlerNames.append(pname);
}

void vuskConnection::ftp_Closed()
{
    Connected = false;
    Q_EMIT Closed();
}

void vuskConnection::http_Closed()
{
    Connected = false;
    Q_EMIT Closed();
}

void vuskConnection::ftp_Progress(qint64 bytes, qint64 bytestotal)
{
    // The total alone marks a lock document, so another file of exactly 19 bytes shows no progress
    // either.
    if (bytestotal != LockDocumentBytes && !m_quietProgress)
        raiseProgress(bytes, bytestotal);
}

void vuskConnection::http_Progress(qint64 bytes, qint64 bytestotal)
{
    if (bytestotal != LockDocumentBytes && !m_quietProgress)
        raiseProgress(bytes, bytestotal);
}

void vuskConnection::http_GetLogin(QString& User, QString& Passwd)
{
    if (!TmpUser.isEmpty())
        User = TmpUser;
    if (!TmpPasswd.isEmpty())
        Passwd = TmpPasswd;
    // A "?" in either part opens the dialog, with the other part filled in. What is entered is
    // kept in TmpUser and TmpPasswd, and where not empty it replaces the client's values on the
    // next call.
    const QString ask = QStringLiteral("?");
    if (User != ask && Passwd != ask)
        return;
    SyncAuthFields fields;
    fields.T_User = User == ask ? QString() : User;
    fields.T_Passwd = Passwd == ask ? QString() : Passwd;
    SyncDialogs::Current().ShowAuth(fields);
    User = fields.T_User;
    Passwd = fields.T_Passwd;
    TmpUser = User;
    TmpPasswd = Passwd;
}

void vuskConnection::raiseProgress(qint64 bytes, qint64 bytestotal)
{
    // Lock renewal during a transfer hangs on relayed progress: reports held back by the two
    // progress slots renew nothing here.
    keepLocks(true);
    Q_EMIT ProgressBytes(bytes, bytestotal);
}

void vuskConnection::raiseStatus(const QString& text)
{
    QString txt = text;
    Q_EMIT StatusText(txt);
}

QString vuskConnection::LocalDataName(const QString& text, const QString& ext)
{
    QString name = StdModul::FileName(text);
    // The first "?" splits the name, and ext must match in case: "s.php?a.zip" gives "a" with
    // ".zip" but "a.zip" with ".ZIP".
    const int query = name.indexOf(QLatin1Char('?'));
    if (query >= 0)
        name = name.mid(query + 1);
    if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseSensitive))
        name.chop(ext.size());
    return name;
}

QString vuskConnection::ScriptRequestUrl(const QString& location, bool dataFile)
{
    QString query = location;
    const QString address = StdHttp::SplitUrlQuery(query);
    // A data file's name is always the value of "open", also when it holds "=": it names no command.
    QString command = QStringLiteral("open");
    QString name = query;
    // Only the first "=" splits: "list=a=b" gives the command "list" and the name "a=b"; for a
    // data file the whole text stays the name.
    const qsizetype eq = query.indexOf(QLatin1Char('='));
    if (!dataFile && eq >= 0) {
        command = query.left(eq);
        name = query.mid(eq + 1);
    }
    return address + QLatin1Char('?') + command + QLatin1Char('=') + StdHttp::UrlEncode(name);
}

bool vuskConnection::MakeFtpFolders(const QString& path)
{
    bool sent = false;
    // Starting at 1 skips the root slash, and parents come before their children: "/a/b/c.txt"
    // sends "/a", then "/a/b"; "/c.txt" sends nothing.
    for (qsizetype at = path.indexOf(QLatin1Char('/'), 1); at > 0; at = path.indexOf(QLatin1Char('/'), at + 1)) {
        ftp.MkDir(path.left(at));
        sent = true;
    }
    return sent;
}
