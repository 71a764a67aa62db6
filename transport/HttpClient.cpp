/*
 * Sends HTTP requests over one event-driven socket and parses the answers as they arrive. SetUrl
 * clears the last answer and splits the URL, OpenConnection connects directly or through a proxy
 * (with a CONNECT tunnel for https), then request line, headers and body go out in that order.
 * While WaitResponse pumps events, the socket's signals feed ParseResponse, which goes from the
 * status line over the header lines to the body and puts that into OutFile or Document. A call
 * blocks its caller but still handles events, so setCancel can end a wait. ParseState, Pending and
 * the byte counters carry the parser from one piece to the next.
 */
#include "transport/HttpClient.h"

#include "base/StdHttp.h"
#include "base/StdLog.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "platform/Dravik.h"
#include "transport/ProxyText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QUrl>
#include <limits>

namespace {

// Longer bodies meant for Document wait in a temporary file until they are complete.
constexpr qint64 DocumentInMemory = qint64(8) << 20;

const QString CrLf = QStringLiteral("\r\n");

// A line break inside a value would start a header line of its own.
QString oneLine(const QString& text)
{
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// The largest length read from a header: one more digit could not overflow.
constexpr qint64 MaxLength = (std::numeric_limits<qint64>::max() - 9) / 10;

// The number at the start of the text (blanks skipped); 0 when there is none or it does not fit.
qint64 leadingNumber(const QString& text, qint64 limit)
{
    // Reading stops at the first character that is no digit, so "200 OK" gives 200. The limit is
    // checked after every digit, which keeps the value small enough for the next multiplication;
    // with a limit of 32767, "40000" gives 0.
    const QString t = text.trimmed();
    qint64 value = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > limit)
            return 0;
    }
    return value;
}

// What the log may show of a header value: credentials never.
QString traceValue(const QString& name, const QString& value)
{
    const QString lower = name.toLower();
    // The scheme stays readable because it tells which login was tried: "Basic abc" is logged as
    // "Basic ***".
    if (lower == QLatin1String("authorization") || lower == QLatin1String("proxy-authorization"))
        return StdModul::TextBefore(value, QStringLiteral(" ")) + QStringLiteral(" ***");
    if (lower == QLatin1String("cookie")) {
        QStringList entries = value.split(QLatin1Char(';'));
        for (QString& entry : entries) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            // Only entries whose name contains "pass" are masked: "id=7; userpass=abc" becomes
            // "id=7; userpass=***". An entry without "=" or with nothing before it has no name to
            // test and stays as it is.
            if (eq > 0 && entry.left(eq).contains(QLatin1String("pass"), Qt::CaseInsensitive))
                entry = entry.left(eq + 1) + QStringLiteral("***");
        }
        return entries.join(QLatin1Char(';'));
    }
    return value;
}

} // namespace

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
{
    // The member Socket hides the class of the same name, hence the leading "::" wherever the
    // class is meant.
    Socket.SSLCAFile = ::Socket::DefaultCAFile();
    UserAgent = StdRes::GetText(Text::ProductName); // the product name
    connect(&Socket, &::Socket::Closed, this, &HttpClient::Socket_Closed);
    connect(&Socket, &::Socket::DataArrival, this, &HttpClient::Socket_DataArrival);
    connect(&Socket, &::Socket::Error, this, &HttpClient::Socket_Error);
    connect(&Socket, &::Socket::Progress, this, &HttpClient::Socket_Progress);
}

HttpClient::~HttpClient()
{
    // The signals are cut before the connection is closed, so that closing cannot call slots of an
    // object that is being destroyed.
    Socket.disconnect(this);
    Socket.Disconnect();
    Cancelled = true;
}

void HttpClient::Trace(const QString& text, qint16 level) const
{
    if (!text.isEmpty())
        StdLog::WriteLog(text, level);
}

// ---- request cycle ----------------------------------------------------------------------------------

void HttpClient::GetDocument(const QString& location, const QString& PostData, const QString& PostFile)
{
    // Decided once for all attempts, so a repeated request keeps its verb. Text to post or at
    // least one attachment makes it a POST.
    const bool post = !PostData.isEmpty() || !AttachmentParts.isEmpty();
    SetUrl(location);
    // NextAttempt decides whether there is another round. A failed connection goes back to it as
    // well, so it sees that outcome just as it sees a finished answer.
    while (NextAttempt()) {
        if (!OpenConnection())
            continue;
        SendGetOrPost(QStringLiteral("GetDocument"), post, location, PostData, PostFile);
        WaitResponse();
        // The page sent with a status above 200, such as 302 or 404, goes into the log, since it
        // often explains the status. The body of a plain 200 does not.
        if (Returnvalue > 200)
            LogBody(QString());
    }
}

void HttpClient::SendGetOrPost(
    const QString& call, bool post, const QString& location, const QString& PostData, const QString& PostFile)
{
    // The request line goes first, also because it sets Method and RequestVersion, which
    // SendRequestHeaders reads. SendRequestHeaders leaves the header block open: without a body
    // EndHeaders closes it below, while a POST leaves the rest to SendBody.
    SendRequestLine(post ? QStringLiteral("POST") : QStringLiteral("GET"));
    SendRequestHeaders(location);
    Trace(QStringLiteral("( ") + call + QStringLiteral(" [") + User + QStringLiteral("] ") + QString::number(AuthType) +
          QLatin1Char(' ') + QString::number(Challenge.size()) + QStringLiteral(") ") +
          QString::number(PostData.size()) + QLatin1Char(' ') + QString::number(PostFile.size()));
    // Every attempt carries the whole body: a request must never reach a server empty.
    if (post)
        SendBody(PostData, PostFile);
    else
        EndHeaders();
}

void HttpClient::SetUrl(const QString& location)
{
    // Must come before the URL is taken apart, and has a rule for callers: ResetRequest also
    // clears OutFile and Cancelled, so a target file or a cancel set before SetUrl is lost.
    ResetRequest();
    this->url = location;
    QString scheme, host, options, user, password, proxy, path;
    qint32 port = 0;
    StdHttp::ParseUrl(location, scheme, host, port, options, user, password, proxy, path, true);
    Scheme = scheme;
    Host = host;
    Port = port;
    Path = path;
    Socket.SSLEnable = Scheme == QLatin1String("https");
    // Login, cookie and proxy are replaced only when the URL brings its own; otherwise the values
    // set earlier stay in force.
    if (!user.isEmpty()) {
        User = user;
        Password = password;
    }
    if (!options.isEmpty())
        Cookie = options;
    if (!proxy.isEmpty())
        Proxy = proxy;
    ResolveLogin();
    // A digest answer is computed from the server's challenge, so an old one is not carried over
    // to a new URL. With AuthType 0 no Authorization header goes out until StoreHeader has seen a
    // new challenge.
    if (AuthType == 2) {
        AuthType = 0;
        Challenge.clear();
    }
}

void HttpClient::ResetRequest()
{
    // Only the state of one answer is reset. Login, challenge, cookie, proxy, extra headers and
    // attachments describe the request and survive.
    Returnvalue = 0;
    NotConnected = false;
    Document.clear();
    header.clear();
    LastError.clear();
    Cancelled = false;
    ResponseHeaders.clear();
    Received = 0;
    ContentLength = 0;
    ProgressOn = false;
    ParseState = 0;
    Pending.clear();
    // Without OutFile, StoreBody collects the body in Document, so a download has to set it after
    // this reset.
    OutFile = nullptr;
    Chunked = false;
    ChunkLeft = 0;
    Chunk = ChunkSize;
    TimedOut = false;
    BodyBytes = 0;
    DocumentSpill.reset();
    HeaderBytes = 0;
    QuietBytes = 0;
    Overran = false;
}

bool HttpClient::OpenConnection()
{
    QString host = Host;
    qint32 port = Port;
    if (!Proxy.isEmpty()) {
        const ProxyText proxy = ProxyText::Parse(Proxy);
        host = proxy.Server;
        port = proxy.Port;
    }
    // Through a proxy the connection starts in plain text, because CONNECT must be answered before
    // TLS can begin; OpenTunnel then calls SSLInit itself. The server's name is handed over
    // separately, as the socket is connected to the proxy's host.
    Socket.SSLAutoInitialize = Proxy.isEmpty();
    Socket.SSLPeerName = Proxy.isEmpty() ? QString() : Host;
    Trace(StdRes::GetText(Text::ConnectingShort) + QLatin1Char(' ') + host + QLatin1Char(':') + QString::number(port) +
          QStringLiteral("... (already ") + QString::number(SocketList().size()) + QStringLiteral(" connections!)"));

    // The result shows up in Socket.state while events are pumped, so the loop below has to run
    // them.
    Socket.Connect(host, port);
    // The socket's connect timer ends this wait; our own bound only guards against a socket without one.
    const int limit = Socket.timeout != 0 ? int(quint16(Socket.timeout)) + 2000 : ResponseTimeout;
    // A socket timeout of 30000 gives a bound of 32000 ms, leaving the socket's own timer 2
    // seconds to fire first. When that timeout is 0, ResponseTimeout is the bound, and if that is
    // not positive either, the wait has no end of its own.
    const QDeadlineTimer deadline = limit > 0 ? QDeadlineTimer(limit) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (Socket.state == SocketConnecting && !Cancelled) {
        if (deadline.hasExpired()) {
            Socket.Disconnect();
            break;
        }
        SocketModule::PumpMessage(20);
    }
    // Checked before the general failure, whose text would otherwise replace the reason for the
    // refusal. NotConnected stays false here: the server was reached, only its certificate was not
    // accepted.
    if (Socket.SSLCertificateRefused) {
        LastError = ::Socket::CertificateRefusedText(QStringLiteral("%1:%2").arg(host).arg(port));
        Trace(LastError);
        return false;
    }
    if (Socket.state != SocketConnected) {
        // A cancel by the user is not reported as an unreachable server.
        NotConnected = !Cancelled;
        LastError = StdRes::GetText(Text::ConnectionWith) + QLatin1Char(' ') +
                    StdRes::GetText(Proxy.isEmpty() ? Text::Server : Text::Proxy) + QLatin1Char(' ') +
                    StdRes::GetText(Text::NotPossible) + QStringLiteral(" (%1:%2)").arg(host).arg(port);
        Trace(LastError);
        return false;
    }
    Trace(StdRes::GetText(Text::ConnectedShort) + QStringLiteral(" (") + QString::number(Socket.SocketHandle) +
          QLatin1Char(')'));
    // A direct connection is ready at this point, and a plain request through a proxy needs no
    // tunnel, because RequestTarget then names the whole URL.
    if (Proxy.isEmpty() || !Socket.SSLEnable)
        return true;
    return OpenTunnel();
}

bool HttpClient::OpenTunnel()
{
    // Asks the proxy for a raw connection to Host and Port and starts TLS on it. The proxy's
    // answer runs through the same parser as a real response, so its traces must be cleared before
    // the request itself is sent.
    const ProxyText proxy = ProxyText::Parse(Proxy);
    const QString line = QStringLiteral("CONNECT ") + oneLine(Host) + QLatin1Char(':') + QString::number(Port) +
                         QStringLiteral(" HTTP/1.0");
    Trace(line);
    SendText(line + CrLf);
    SendHeader(QStringLiteral("User-Agent"), UserAgent);
    SendHeader(QStringLiteral("Host"), Host + QLatin1Char(':') + QString::number(Port));
    SendHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
    SendHeader(QStringLiteral("Proxy-Connection"), QStringLiteral("Keep-Alive"));
    SendHeader(QStringLiteral("Pragma"), QStringLiteral("no-cache"));
    // The proxy's login belongs in the CONNECT request: what follows is encrypted for the server,
    // and the proxy can no longer read it.
    if (proxy.HasCredentials)
        SendHeader(QStringLiteral("Proxy-Authorization"), proxy.BasicCredentials());
    EndHeaders();

    // Ends as soon as the header block is complete (ParseState 2). The proxy keeps the connection
    // open after a success, so waiting for a close as WaitResponse does would run into the
    // timeout.
    WaitForPeer([this] { return ParseState < 2 && Socket.state == SocketConnected && !Cancelled; });
    Trace(header + QStringLiteral("-----"));

    // A refusal counts with the proxy's status and reason, also when the proxy closed right after it.
    const bool answered = ParseState == 2 && Returnvalue != 0;
    // Any 2xx status opens the tunnel; 407 / 100 is 4 and counts as a refusal. LastError already
    // holds the proxy's reason phrase from ParseLine.
    if (answered && Returnvalue / 100 != 2) {
        Trace(LastError);
        Socket.Disconnect();
        return false;
    }
    if (Socket.state != SocketConnected) {
        // After a timeout WaitForPeer has set LastError, and that text says more than a lost
        // connection.
        if (!TimedOut)
            LastError = StdRes::GetText(Text::ProxyConnectionLost);
        Trace(LastError);
        return false;
    }
    // The proxy's answer is not the response: nothing of it may count as a header of the real one.
    ParseState = 0;
    header.clear();
    Returnvalue = 0;
    LastError.clear();
    ResponseHeaders.clear();
    Pending.clear();
    // The parser has to be back at its start before this call, since from here on the bytes that
    // arrive come from the server.
    Socket.SSLInit();
    if (Socket.SSLCertificateRefused) {
        LastError = ::Socket::CertificateRefusedText(Host + QLatin1Char(':') + QString::number(Port));
        Trace(LastError);
        return false;
    }
    // The handshake can also fail without a refused certificate; then the socket is simply no
    // longer connected.
    if (Socket.state != SocketConnected) {
        LastError = StdRes::GetText(Text::ConnectionWith) + QLatin1Char(' ') + StdRes::GetText(Text::Server) +
                    QLatin1Char(' ') + StdRes::GetText(Text::NotPossible);
        Trace(LastError);
        return false;
    }
    return true;
}

// The target as the origin server sees it: the path with blanks (and line breaks) encoded.
QString HttpClient::OriginTarget() const
{
    QString path = Path;
    path.replace(QLatin1Char(' '), QStringLiteral("%20"));
    path.replace(QLatin1Char('\r'), QStringLiteral("%0D"));
    path.replace(QLatin1Char('\n'), QStringLiteral("%0A"));
    return path;
}

QString HttpClient::RequestTarget(bool forTrace) const
{
    // A server reached directly or through a tunnel gets only the path. A proxy that forwards a
    // plain request needs the full form, scheme, host and port before the path, to know where to
    // send it.
    if (Proxy.isEmpty() || Socket.SSLEnable)
        return OriginTarget();
    QString target = Scheme + QStringLiteral("://");
    // A proxy fetching from an FTP server takes the login from the URL. The variant for the log
    // shows "***" in place of the password.
    if (Scheme == QLatin1String("ftp") && !User.isEmpty())
        target += User + QLatin1Char(':') + (forTrace ? QStringLiteral("***") : Password) + QLatin1Char('@');
    return oneLine(target + Host) + QLatin1Char(':') + QString::number(Port) + OriginTarget();
}

void HttpClient::SendRequestLine(const QString& verb)
{
    // Kept for SendRequestHeaders, which leaves out an extra Content-Type only for a POST with
    // attachments.
    Method = verb;
    const bool always11 =
        verb == QLatin1String("DELETE") || verb == QLatin1String("COPY") || verb == QLatin1String("MOVE");
    RequestVersion = always11 ? QStringLiteral("1.1") : HTTPVersion;
    const QString version = QStringLiteral(" HTTP/") + RequestVersion;
    Trace(verb + QLatin1Char(' ') + RequestTarget(true) + version);
    SendText(verb + QLatin1Char(' ') + RequestTarget(false) + version + CrLf);
}

QString HttpClient::HostAndPort() const
{
    if (Port == StdHttp::DefaultPort(Scheme.toLower()))
        return Host;
    return Host + QLatin1Char(':') + QString::number(Port);
}

void HttpClient::SendRequestHeaders([[maybe_unused]] const QString& location)
{
    // The port belongs to the Host header whenever it is not the default: servers compare it with the
    // Destination of COPY and MOVE, which always carries it.
    SendHeader(QStringLiteral("Host"), HostAndPort());
    if (!Referer.isEmpty())
        SendHeader(QStringLiteral("Referer"), Referer);
    if (!UserAgent.isEmpty())
        SendHeader(QStringLiteral("User-Agent"), UserAgent);
    // Basic needs nothing but the login and goes out at once. Digest waits for a challenge, so a
    // first request without one is sent without Authorization and the server's 401 supplies it.
    if (!User.isEmpty() && AuthType == 1)
        SendHeader(QStringLiteral("Authorization"), BasicCredentials());
    else if (!User.isEmpty() && AuthType == 2 && !Challenge.isEmpty())
        SendHeader(QStringLiteral("Authorization"), DigestCredentials());
    if (!Cookie.isEmpty())
        SendHeader(QStringLiteral("Cookie"), Cookie);
    // Only for requests the proxy reads itself. For https the credentials went out with CONNECT,
    // and sending them here would hand them to the server.
    if (!Proxy.isEmpty() && !Socket.SSLEnable) {
        const ProxyText proxy = ProxyText::Parse(Proxy);
        if (proxy.HasCredentials)
            SendHeader(QStringLiteral("Proxy-Authorization"), proxy.BasicCredentials());
    }
    if (HasExtraHeaders) {
        // A form carries its own Content-Type with the boundary; a second one would hide it.
        const bool form = Method == QLatin1String("POST") && !AttachmentParts.isEmpty();
        for (const QString& extra : std::as_const(ExtraHeaders)) {
            // AddHeader stores "name:text". Splitting at the first colon leaves later colons, such
            // as those of a URL, in the value.
            const qsizetype colon = extra.indexOf(QLatin1Char(':'));
            if (form && extra.left(colon).compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0)
                continue;
            SendHeader(extra.left(colon), extra.mid(colon + 1));
        }
    }
    // The end of the answer is the end of the connection: a 1.1 request line (also the one DELETE, COPY
    // and MOVE always write) must ask for the close, or the server keeps the connection open.
    if (RequestVersion == QLatin1String("1.1"))
        SendHeader(QStringLiteral("Connection"), QStringLiteral("close"));
}

void HttpClient::SendHeader(const QString& name, const QString& value)
{
    const QString n = oneLine(name);
    const QString v = oneLine(value);
    // The log gets the masked value, the socket the full one. Both are built from the text without
    // line breaks, so one call yields exactly one header line.
    Trace(n + QStringLiteral(": ") + traceValue(n, v));
    SendText(n + QStringLiteral(": ") + v + CrLf);
}

void HttpClient::SendText(const QString& text, bool progress)
{
    if (!text.isEmpty())
        Socket.SendData(StdModul::ToAnsiBytes(text), progress);
}

void HttpClient::EndHeaders()
{
    // The empty line ends the header block; a header sent after it would be read as body.
    SendText(CrLf);
}

bool HttpClient::HasHeader(const QString& name) const
{
    // Looks only at headers added with AddHeader, not at those SendRequestHeaders writes on its
    // own, such as Host or Cookie.
    if (!HasExtraHeaders)
        return false;
    for (const QString& extra : ExtraHeaders) {
        if (StdModul::TextBefore(extra, QStringLiteral(":")).compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ---- waits ------------------------------------------------------------------------------------------

// Runs the event loop while `waiting` holds; a peer that makes no progress for ResponseTimeout (sends fewer
// than MinProgressBytes in that time) ends the wait and the connection.
bool HttpClient::WaitForPeer(const std::function<bool()>& waiting)
{
    // Both measures of silence start afresh with the wait, so time spent before it does not count
    // against the peer. Socket_DataArrival and Socket_Progress restart the clock while events are
    // pumped below.
    PeerSilence.start();
    QuietBytes = 0;
    TimedOut = false;
    while (waiting()) {
        // A ResponseTimeout of 0 or less switches this bound off.
        if (ResponseTimeout > 0 && PeerSilence.hasExpired(ResponseTimeout)) {
            TimedOut = true;
            LastError = QStringLiteral("Timeout");
            Trace(QStringLiteral("no answer for ") + QString::number(ResponseTimeout) + QStringLiteral(" ms"));
            Socket.Disconnect();
            return false;
        }
        SocketModule::PumpMessage(100);
    }
    // True only means that the condition ended by itself, which a lost connection or a cancel
    // brings about too. Callers have to look at the socket's state, Cancelled or Complete() to
    // learn how it ended.
    return true;
}

void HttpClient::WaitResponse()
{
    ProgressOn = true;
    // The answer is over when the connection is, which is why SendRequestHeaders asks for the
    // close with HTTP 1.1. The body is parsed and stored by the socket's signals during this wait.
    WaitForPeer([this] { return Socket.state == SocketConnected && !Cancelled; });
    Trace(QString::number(Socket.BytesSent) + QStringLiteral(" bytes sent, ") + QString::number(Socket.BytesReceived) +
          QStringLiteral(" bytes received"));
    if (Cancelled)
        Trace(QStringLiteral("(cancelled)"));
    Trace(header);
    if (Socket.SSLEnable) {
        Trace(CrLf);
        Trace(Socket.SSLIssuer);
        Trace(Socket.SSLSubject);
        Trace(Socket.SSLCipher);
        Trace(Socket.SSLTrusted ? QStringLiteral("True") : QStringLiteral("False"));
    }
    Trace(CrLf);
    ProgressOn = false;
    // Done after the wait because only then is the temporary file complete; callers find the whole
    // text in Document.
    TakeSpilledDocument();
}

// ---- response parser --------------------------------------------------------------------------------

void HttpClient::Overrun(const QString& reason)
{
    // Gives up an answer that breaks a limit or cannot be stored. With Overran set, ParseResponse
    // drops whatever still arrives and Complete() is false; with Returnvalue 0 no earlier 200 can
    // pass for a success.
    Overran = true;
    Returnvalue = 0;
    LastError = reason;
    Pending.clear();
    Trace(reason);
    Socket.Disconnect();
}

void HttpClient::ParseResponse(const QByteArray& piece)
{
    if (Overran)
        return;
    // Pieces end anywhere, also in the middle of a line, so the bytes are joined to what the last
    // call left over.
    Pending += piece;
    if (StdLog::LogLevel() >= 3)
        Trace(QStringLiteral("> = ") + QString::number(piece.size()));
    while (ParseState < 2) {
        const qsizetype lf = Pending.indexOf('\n');
        // The limit holds for a finished line and for one whose end has not come yet. Without the
        // second case a peer that sends no line feed could let Pending grow without bound.
        if (lf < 0 ? Pending.size() > MaxHeaderLine : lf > MaxHeaderLine) {
            Overrun(QStringLiteral("Kopfzeile der Server-Antwort zu lang"));
            return;
        }
        if (lf < 0)
            break;
        // Counts the line feed too, and is not reset between interim answers, so a long run of
        // them is bounded as well.
        HeaderBytes += lf + 1;
        if (HeaderBytes > MaxHeaderBytes) {
            Overrun(QStringLiteral("Kopf der Server-Antwort zu groß"));
            return;
        }
        QByteArray raw = Pending.left(lf);
        Pending.remove(0, lf + 1);
        // Lines ending in a bare LF are accepted like those ending in CR LF.
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = StdModul::FromAnsiBytes(raw);
        Trace(QStringLiteral("> ") + line);
        ParseLine(line);
    }
    // What remains after the empty line is already body: one piece often carries the end of the
    // header and the first bytes of the content.
    if (ParseState != 2 || Pending.isEmpty())
        return;
    if (!Chunked) {
        // Pending is emptied before the bytes are stored, because StoreBody emits Progress. Data
        // that arrives while a receiver runs must not find these bytes still waiting and store
        // them twice.
        const QByteArray body = Pending;
        Pending.clear();
        StoreBody(body);
    } else {
        ParseChunks();
    }
}

void HttpClient::ParseLine(const QString& line)
{
    // ParseState is 0 before the status line, 1 among the header lines and 2 from the empty line
    // on. An empty line therefore decides how the body will be read.
    if (line.isEmpty()) {
        // An interim answer (100 Continue and its kind): the real status line follows.
        if (Returnvalue >= 100 && Returnvalue < 200) {
            ParseState = 0;
            Returnvalue = 0;
            LastError.clear();
            header.clear();
            ResponseHeaders.clear();
            return;
        }
        ParseState = 2;
        Chunked = HeaderField(QStringLiteral("transfer-encoding")) == QLatin1String("chunked");
        ChunkLeft = 0;
        Chunk = ChunkSize;
        // A missing or unreadable length gives 0, which Complete() takes as not announced.
        ContentLength = leadingNumber(HeaderField(QStringLiteral("content-length")), MaxLength);
        return;
    }
    header += line + CrLf;
    if (ParseState == 1) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            StoreHeader(line.left(colon), line.mid(colon + 1).trimmed());
        return;
    }
    QString rest = line;
    // Drops the protocol version: "HTTP/1.1 404 Not Found" leaves 404 for Returnvalue and "Not
    // Found" for LastError. LastError is thus filled on success too, for example with "OK", and is
    // no sign of a failure by itself.
    StdModul::GetToken(rest, QStringLiteral(" "));
    if (Returnvalue == 0) {
        Returnvalue = qint16(leadingNumber(StdModul::GetToken(rest, QStringLiteral(" ")), 32767));
        LastError = rest.trimmed();
    }
    ParseState = 1;
}

void HttpClient::ParseChunks()
{
    // Takes the body out of its chunk framing. Chunk and ChunkLeft remember the position between
    // calls, so a piece may end inside a size line, the data or the line break after it.
    while (!Pending.isEmpty()) {
        switch (Chunk) {
        case ChunkDone:
            Pending.clear(); // trailer lines and the final empty line
            return;
        case ChunkSize: {
            const qsizetype lf = Pending.indexOf('\n');
            if (lf < 0 ? Pending.size() > MaxHeaderLine : lf > MaxHeaderLine) {
                Overrun(QStringLiteral("Kopfzeile der Server-Antwort zu lang"));
                return;
            }
            if (lf < 0)
                return;
            const QByteArray line = Pending.left(lf);
            Pending.remove(0, lf + 1);
            qint64 size = 0;
            for (const char c : line) {
                // Hexadecimal digits in either case are read up to the first other character,
                // which skips the CR and any extension: "1A;x" gives 1 * 16 + 10 = 26.
                const int digit = QByteArray("0123456789abcdef").indexOf(char(QChar::toLower(uint(uchar(c)))));
                if (digit < 0)
                    break;
                size = size * 16 + digit;
                if (size > INT32_MAX)
                    break;
            }
            // The chunk of size 0 ends the body; what follows it is trailer and is dropped by the
            // ChunkDone case.
            if (size <= 0 || size > INT32_MAX) {
                Chunk = ChunkDone;
                break;
            }
            ChunkLeft = size;
            Chunk = ChunkData;
            break;
        }
        case ChunkData: {
            const qsizetype n = qMin<qint64>(ChunkLeft, Pending.size());
            const QByteArray data = Pending.left(n);
            Pending.remove(0, n);
            // The position moves on before StoreBody runs, for the same reason as in
            // ParseResponse: its Progress signal may let further data in. With 100 bytes left and
            // 60 pending, 40 remain for the next piece.
            ChunkLeft -= n;
            if (ChunkLeft == 0)
                Chunk = ChunkDataEnd;
            StoreBody(data);
            if (Overran)
                return;
            break;
        }
        case ChunkDataEnd:
            // The line break after the data is not part of the chunk's size. It has to be removed
            // here, or the next size line would read as empty.
            if (Pending.startsWith("\r\n"))
                Pending.remove(0, 2);
            else if (Pending.startsWith('\n'))
                Pending.remove(0, 1);
            else if (Pending == "\r")
                return; // its LF comes with the next piece
            Chunk = ChunkSize;
            break;
        }
    }
}

void HttpClient::StoreBody(const QByteArray& bytes)
{
    // Counts bytes as they came, without chunk framing and before decryption, so the sum can be
    // compared with ContentLength.
    BodyBytes += bytes.size();
    // The expected size bounds the file asked for. The page of an answer that is no success (the 404 of a
    // data file gone) is bounded as any answer: its status must stay known.
    const bool fileBody = OutFile && Returnvalue / 100 == 2;
    if (fileBody && MaxDownload >= 0 && BodyBytes > MaxDownload) {
        Overrun(QStringLiteral("Download größer als erwartet"));
        return;
    }
    // MaxDocument bounds each body without OutFile, and with OutFile the page of an answer that is
    // no success when MaxDownload is set. A successful download with a negative MaxDownload has no
    // bound.
    if ((!OutFile || (!fileBody && MaxDownload >= 0)) && BodyBytes > MaxDocument) {
        Overrun(QStringLiteral("Antwort des Servers zu groß"));
        return;
    }
    if (OutFile) {
        QString failed;
        // Once StoreFailed is set, neither branch writes any more. A piece that cannot be
        // decrypted does not end the answer: the rest is still received and counted.
        if (CipherHandle > 0 && !StoreFailed) {
            QByteArray plain;
            if (dravik::bf_decrypt(CipherHandle, bytes, plain, false) != 1)
                StoreFailed = true;
            else if (!plain.isEmpty())
                failed = StdModul::WriteAll(*OutFile, plain.constData(), plain.size());
        } else if (!StoreFailed) {
            failed = StdModul::WriteAll(*OutFile, bytes.constData(), bytes.size());
        }
        // A write that fails (a full disk) ends the answer at once: reading on would only fill the disk.
        if (!failed.isEmpty()) {
            StoreFailed = true;
            Overrun(StdRes::GetText(Text::DownloadFailed) + QStringLiteral(": ") + failed);
            return;
        }
        Received += bytes.size();
        Q_EMIT Progress(Received, ContentLength);
        return;
    }
    // Once the temporary file exists, all later pieces must go there too, or the text would get
    // out of order.
    if (DocumentSpill || BodyBytes > DocumentInMemory) {
        SpillDocument(bytes);
        return;
    }
    Document += StdModul::FromAnsiBytes(bytes);
}

void HttpClient::SpillDocument(const QByteArray& bytes)
{
    if (!DocumentSpill) {
        DocumentSpill = std::make_unique<QTemporaryFile>();
        // The text collected so far goes in first, turned back into bytes. With 7 MB in Document
        // and a piece of 2 MB, the sum of 9 MB exceeds the 8 MB allowed, and the file receives the
        // 7 MB and then the 2.
        if (!DocumentSpill->open() || DocumentSpill->write(StdModul::ToAnsiBytes(Document)) < 0) {
            DocumentSpill.reset();
            Overrun(QStringLiteral("Antwort des Servers kann nicht zwischengespeichert werden"));
            return;
        }
        Document.clear();
        Document.squeeze();
    }
    if (DocumentSpill->write(bytes) != bytes.size()) {
        DocumentSpill.reset();
        Overrun(QStringLiteral("Antwort des Servers kann nicht zwischengespeichert werden"));
    }
}

// The spilled body into Document, read in pieces into text of its final size.
void HttpClient::TakeSpilledDocument()
{
    if (!DocumentSpill)
        return;
    // Ownership moves to this local, so the temporary file is deleted on every way out and the
    // member is free for the next answer.
    const std::unique_ptr<QTemporaryFile> spill = std::move(DocumentSpill);
    // After an overrun Document stays empty rather than showing a body that was cut off.
    if (Overran || !spill->flush() || !spill->seek(0))
        return;
    Document.clear();
    Document.reserve(qsizetype(spill->size()));
    while (!spill->atEnd()) {
        const QByteArray piece = spill->read(1 << 20);
        if (piece.isEmpty())
            break;
        Document += StdModul::FromAnsiBytes(piece);
    }
}

void HttpClient::StoreHeader(const QString& name, const QString& value)
{
    const QString key = name.toLower();
    // Of a repeated header the first value is kept here, whereas Challenge takes the last
    // www-authenticate line.
    if (!ResponseHeaders.contains(key))
        ResponseHeaders.insert(key, value);
    if (key != QLatin1String("www-authenticate"))
        return;
    Challenge = value;
    const QString scheme = StdModul::TextBefore(value, QStringLiteral(" ")).toLower();
    if (scheme == QLatin1String("basic"))
        AuthType = 1;
    else if (scheme == QLatin1String("digest"))
        AuthType = 2;
}

namespace {

// Scheme, host and port of a URL in comparable form. FollowRedirect uses it to decide whether
// login and cookie may go along.
struct Origin
{
    QString scheme;
    QString host;
    qint32 port = 0;
    bool plain = true; // no proxy, options or credentials in the host part

    explicit Origin(const QString& url)
    {
        QString options, user, password, proxy, path;
        StdHttp::ParseUrl(url, scheme, host, port, options, user, password, proxy, path, false);
        scheme = scheme.toLower();
        host = host.toLower();
        // A port of 0 becomes the scheme's default, so a URL that leaves the port out equals one
        // that spells the default out.
        if (port == 0)
            port = StdHttp::DefaultPort(scheme);
        plain = options.isEmpty() && user.isEmpty() && password.isEmpty() && proxy.isEmpty();
    }
    bool operator==(const Origin& other) const
    {
        return scheme == other.scheme && host == other.host && port == other.port;
    }
};

} // namespace

bool HttpClient::FollowRedirect(const QString& from, const std::function<void(const QString&)>& request)
{
    const QString location = HeaderField(QStringLiteral("Location"));
    if (location.isEmpty())
        return false;
    // A location may be relative, so it is resolved against the URL that was asked for.
    const QString target = StdHttp::ResolveUrl(location, from);
    const Origin source(from);
    const Origin destination(target);
    // A location of its own scheme ("file:", "data:") is no path on this server, whatever the resolution
    // made of it.
    const QString scheme = QUrl(location).scheme().toLower();
    const bool otherScheme = !scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https");
    QString refusal;
    if (otherScheme || (destination.scheme != QLatin1String("http") && destination.scheme != QLatin1String("https")))
        refusal = QStringLiteral("Weiterleitung auf ein anderes Protokoll abgelehnt");
    else if (source.scheme == QLatin1String("https") && destination.scheme == QLatin1String("http"))
        refusal = QStringLiteral("Weiterleitung von https auf http abgelehnt");
    else if (!destination.plain)
        refusal = QStringLiteral("Weiterleitung mit eigenen Zugangsdaten abgelehnt");
    // The refusal replaces the reason phrase in LastError and no request is sent. False stands for
    // a missing location as well; LastError is then unchanged.
    if (!refusal.isEmpty()) {
        LastError = refusal;
        Trace(refusal + QStringLiteral(": ") + StdHttp::MaskCredentials(target));
        return false;
    }
    // Same scheme, host and port: the login and cookie stay in place. A step from http to https on
    // the same host is already another origin and goes the other way.
    if (destination == source) {
        request(target);
        return true;
    }
    // The login and the cookie belong to the server they were given for.
    const QString user = User, password = Password, cookie = Cookie, challenge = Challenge;
    const qint16 authType = AuthType;
    User.clear();
    Password.clear();
    Cookie.clear();
    Challenge.clear();
    AuthType = 0;
    request(target);
    // Put back whatever the request's outcome, so the next call to the original server still has
    // its login. A challenge received from the other server is overwritten here.
    User = user;
    Password = password;
    Cookie = cookie;
    Challenge = challenge;
    AuthType = authType;
    return true;
}

bool HttpClient::Complete() const
{
    if (ParseState != 2 || Cancelled || TimedOut || Overran)
        return false;
    // A chunked body is whole once its last chunk was read. Otherwise 500 bytes of an announced
    // 800 are incomplete, and without an announced length the end of the connection has to do as
    // the end of the body.
    return Chunked ? Chunk == ChunkDone : ContentLength <= 0 || BodyBytes >= ContentLength;
}

QString HttpClient::HeaderField(const QString& name) const
{
    return ResponseHeaders.value(name.toLower());
}

void HttpClient::LogBody(const QString& file)
{
    QString text;
    if (file.isEmpty()) {
        // Works on a copy, because GetLine takes each line off the text it is given.
        text = Document;
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return;
        text = StdModul::FromAnsiBytes(f.readAll());
    }
    while (!text.isEmpty())
        Trace(QStringLiteral("> ") + StdModul::GetLine(text));
}

// ---- members ----------------------------------------------------------------------------------------

QString HttpClient::GetSSLInfo() const
{
    return QStringLiteral("SSLCipher=") + Socket.SSLCipher + QStringLiteral("\n\nSSLIssuer=") + Socket.SSLIssuer +
           QStringLiteral("\n\nSSLSubject=") + Socket.SSLSubject + QStringLiteral("\n\nSSLTrusted=") +
           (Socket.SSLTrusted ? QStringLiteral("True") : QStringLiteral("False"));
}

void HttpClient::setCancel(bool value)
{
    // The flag is set before the socket is closed, so a wait that ends through the close already
    // finds Cancelled and does not report a failed connection. Passing false only clears the flag.
    Cancelled = value;
    if (!value || Socket.SocketHandle == 0)
        return;
    Trace(QStringLiteral("connection closed by user (") + QString::number(Socket.SocketHandle) +
          QStringLiteral(", noch ") + QString::number(SocketList().size() - 1) + QStringLiteral(" connections)"));
    Socket.Disconnect();
}

void HttpClient::AddHeader(const QString& name, const QString& text)
{
    HasExtraHeaders = true;
    // Adds without replacing: the same name given twice is sent twice. The headers stay for later
    // requests until ClearHeaders.
    ExtraHeaders.append(name + QLatin1Char(':') + text);
}

void HttpClient::ClearHeaders()
{
    HasExtraHeaders = false;
    ExtraHeaders.clear();
}

void HttpClient::setLogFilename(const QString& file)
{
    StdLog::OpenLog(file, 99);
}

// ---- socket events ----------------------------------------------------------------------------------

void HttpClient::Socket_Closed()
{
    // Logged before Disconnect, while the handle still names the connection. The server's close is
    // the normal end of an answer, since WaitResponse waits for exactly that.
    Trace(QStringLiteral("connection closed by server (") + QString::number(Socket.SocketHandle) +
          QStringLiteral(", noch ") + QString::number(SocketList().size() - 1) + QStringLiteral(" connections)"));
    Socket.Disconnect();
}

void HttpClient::Socket_DataArrival(const QByteArray& data, const QString&)
{
    QuietBytes += data.size();
    // The clock restarts only after MinProgressBytes have come together, so a peer sending single
    // bytes now and then still runs into ResponseTimeout.
    if (QuietBytes >= MinProgressBytes) {
        QuietBytes = 0;
        PeerSilence.restart();
    }
    ParseResponse(data);
}

void HttpClient::Socket_Error(qint32, const QString& description)
{
    // Only the text is kept. The waits notice the failure by the socket's state, and
    // OpenConnection replaces the text with its own when no connection came about.
    LastError = description;
}

void HttpClient::Socket_Progress(qint64 bytes, qint64 bytestotal)
{
    // Restarts the clock whatever the number of bytes and even when ProgressOn is false, so a long
    // transfer that reports progress is not taken for silence.
    PeerSilence.restart();
    if (ProgressOn)
        Q_EMIT Progress(bytes, bytestotal);
}
