#include "transport/vuskConnector_WebDAV.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "platform/FileSystem.h"
#include "transport/HttpClient.h"
#include "transport/WebDavNames.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString Dav = QStringLiteral("DAV:");
// Longest listing of a folder taken, in bytes.
constexpr qint64 MaxListing = qint64(16) << 20;

// The path of an href or URL without a trailing "/", for comparing a resource with the folder asked for
// (servers answer with an encoded path, some with a whole URL; the locations here are written plain).
QString comparablePath(const QString& hrefOrUrl, bool encoded)
{
    QString path = hrefOrUrl;
    if (path.contains(QLatin1String("://"))) {
        const QString server = WebDavNames::ServerPart(path);
        path = QLatin1Char('/') + path.mid(qMin(server.size(), path.size()));
    }
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return encoded ? WebDavNames::DecodeSegment(path) : path;
}

// The Windows-1252 bytes of a text; "" when a character has none.
QByteArray windows1252(const QString& text)
{
    QStringEncoder encoder("windows-1252");
    const QByteArray bytes = encoder.encode(text);
    return encoder.hasError() ? QByteArray() : bytes;
}

bool controlByte(uchar byte)
{
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// Where a multi-status answer in UTF-8 holds bytes that are no part of UTF-8 or control characters no XML may
// hold, U+FFFD in their place. An answer in another encoding is left to the reader but for the controls.
QByteArray readableXml(const QByteArray& xml)
{
    static const QRegularExpression declared(QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"));
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(xml.left(200)));
    const bool utf8 = !match.hasMatch() || match.captured(1).compare(QLatin1String("utf-8"), Qt::CaseInsensitive) == 0;
    if ((!utf8 || QByteArrayView(xml).isValidUtf8()) &&
        std::none_of(xml.cbegin(), xml.cend(), [](char byte) { return controlByte(uchar(byte)); }))
        return xml;
    const QByteArray replacement("\xef\xbf\xbd");
    QByteArray readable;
    readable.reserve(xml.size() + 64);
    for (qsizetype at = 0; at < xml.size();) {
        const uchar byte = uchar(xml.at(at));
        if (controlByte(byte)) {
            readable += replacement;
            ++at;
        } else if (byte < 0x80 || !utf8) {
            readable += char(byte);
            ++at;
        } else {
            // One character's bytes, whole and valid, or U+FFFD for the first byte.
            const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            const QByteArrayView sequence(xml.constData() + at, qMin(length, xml.size() - at));
            const bool whole = sequence.size() == length && byte >= 0xC2 && sequence.isValidUtf8();
            readable += whole ? sequence : QByteArrayView(replacement);
            at += whole ? length : 1;
        }
    }
    return readable;
}

// An href's text without what pretty-printing put around it: white space at an end goes only where it holds a
// line break; blanks that belong to the name (written unencoded by a server) stay.
QString hrefText(const QString& text)
{
    const auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    qsizetype end = text.size();
    while (end > start && text.at(end - 1).isSpace())
        --end;
    const QStringView head = QStringView(text).first(start);
    const QStringView tail = QStringView(text).sliced(end);
    const qsizetype from = std::any_of(head.begin(), head.end(), isBreak) ? start : 0;
    const qsizetype to = std::any_of(tail.begin(), tail.end(), isBreak) ? end : text.size();
    return text.mid(from, to - from);
}

qint64 leadingNumber(const QString& text)
{
    qint64 value = 0;
    for (const QChar c : text.trimmed()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        if (value > (INT64_MAX - 9) / 10)
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

QString vuskConnector_WebDAV::Resource::name() const
{
    QString path = href;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString decoded = WebDavNames::DecodeSegment(segment);
    // A display name read with characters XML cannot carry replaced is no name.
    const bool shown = !displayname.isEmpty() && !displayname.contains(QChar::ReplacementCharacter);
    if (segment.isEmpty() && shown)
        return displayname;
    if (shown && FileSystem::hasUndecodedBytes(decoded) &&
        QByteArray::fromPercentEncoding(segment.toUtf8()) == windows1252(displayname))
        return displayname;
    return decoded;
}

vuskConnector_WebDAV::vuskConnector_WebDAV() = default;
vuskConnector_WebDAV::~vuskConnector_WebDAV() = default;

QList<vuskConnector_WebDAV::Resource> vuskConnector_WebDAV::ParseMultiStatus(const QByteArray& xml)
{
    QList<Resource> result;
    const QByteArray readable = readableXml(xml);
    QXmlStreamReader reader(readable);
    Resource current;
    bool inResponse = false;
    int resourceTypeDepth = 0; // > 0 inside a resourcetype element
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (reader.namespaceUri() != Dav)
                continue;
            if (reader.name() == QLatin1String("resourcetype"))
                resourceTypeDepth = 0;
            else if (reader.name() == QLatin1String("response") && inResponse) {
                result.append(current);
                inResponse = false;
            }
            continue;
        }
        if (token != QXmlStreamReader::StartElement || reader.namespaceUri() != Dav)
            continue;
        const QStringView name = reader.name();
        if (name == QLatin1String("response")) {
            current = Resource();
            inResponse = true;
        } else if (!inResponse) {
            continue;
        } else if (name == QLatin1String("resourcetype")) {
            resourceTypeDepth = 1;
        } else if (resourceTypeDepth > 0 && name == QLatin1String("collection")) {
            current.collection = true;
        } else if (name == QLatin1String("href") && current.href.isEmpty()) {
            current.href = hrefText(reader.readElementText(QXmlStreamReader::SkipChildElements));
        } else if (name == QLatin1String("displayname")) {
            current.displayname = reader.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (name == QLatin1String("getlastmodified")) {
            current.getlastmodified = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        } else if (name == QLatin1String("getcontentlength")) {
            current.getcontentlength = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        }
    }
    return result;
}

QString vuskConnector_WebDAV::EncodeUrlPath(const QString& url)
{
    const QString server = WebDavNames::ServerPart(url);
    if (server.isEmpty())
        return url;
    const QStringList segments = url.mid(qMin(server.size(), url.size())).split(QLatin1Char('/'));
    QStringList encoded;
    for (const QString& segment : segments)
        encoded.append(StdHttp::UrlEncode(segment));
    return server + encoded.join(QLatin1Char('/'));
}

HttpClient& vuskConnector_WebDAV::client()
{
    if (!m_http) {
        m_http = std::make_unique<HttpClient>();
        m_http->UserAgent.clear();
    }
    return *m_http;
}

bool vuskConnector_WebDAV::Connect(const QString& url)
{
    Q_UNUSED(url);
    return true;
}

void vuskConnector_WebDAV::Disconnect() {}

bool vuskConnector_WebDAV::list(const QString& url, QList<Resource>& resources)
{
    HttpClient& http = client();
    // A folder's listing is held whole in memory: a server that does not stop is cut off early.
    const qint64 document = http.MaxDocument;
    http.MaxDocument = MaxListing;
    http.GetDirectory(WebDavNames::EncodePath(url));
    http.MaxDocument = document;
    // No answer, or one cut off, says nothing of what the folder holds.
    if (http.BrokeBound() || http.Returnvalue == 0)
        ListingProblem = http.LastError.isEmpty() ? QStringLiteral("keine Antwort des Servers") : http.LastError;
    if (http.Returnvalue < 200 || http.Returnvalue >= 300) {
        // A refusal is no empty folder; only a folder the server does not know is gone.
        if (ListingProblem.isEmpty() && http.Returnvalue != 404)
            ListingProblem = QStringLiteral("HTTP ") + QString::number(http.Returnvalue);
        return false;
    }
    resources = ParseMultiStatus(StdModul::ToAnsiBytes(http.Document));
    return true;
}

vuskConnectorItem vuskConnector_WebDAV::MakeItem(const Resource& resource, const QString& url)
{
    vuskConnectorItem item;
    item.Name = resource.name();
    item.Path = url;
    item.Datum = StdHttp::ParseHttpDate(resource.getlastmodified);
    item.length = leadingNumber(resource.getcontentlength);
    return item;
}

QList<vuskConnectorItem> vuskConnector_WebDAV::ListItems(const QString& url)
{
    QList<vuskConnectorItem> items;
    QList<Resource> resources;
    if (!list(url, resources))
        return items;
    for (const Resource& resource : std::as_const(resources)) {
        if (!resource.collection && StdModul::IsSingleName(resource.name()))
            items.append(MakeItem(resource, url));
    }
    return items;
}

QStringList vuskConnector_WebDAV::ListFolders(const QString& url)
{
    QStringList folders;
    QList<Resource> resources;
    if (!list(url, resources))
        return folders;
    const QString self = comparablePath(url, false);
    for (const Resource& resource : std::as_const(resources)) {
        if (!resource.collection || comparablePath(resource.href, true) == self)
            continue;
        // A folder is one name below this one or none: "..", "a/b" or a location never become folders.
        if (StdModul::IsSingleName(resource.name()))
            folders.append(resource.name());
    }
    return folders;
}

bool vuskConnector_WebDAV::Exists(const QString& url)
{
    HttpClient& http = client();
    http.GetDirectory(WebDavNames::EncodePath(url));
    if (http.Returnvalue >= 400) {
        Prompter::MsgBox(http.Document,
                         Prompter::Buttons::Ok,
                         Prompter::Icon::None,
                         QString::number(http.Returnvalue) + QLatin1Char(' ') + EncodeUrlPath(url));
    }
    // No answer at all says nothing about the item.
    return http.Returnvalue > 0 && http.Returnvalue < 400;
}

std::optional<vuskConnectorItem> vuskConnector_WebDAV::SelectItem(const QString& url)
{
    QList<Resource> resources;
    if (!list(url, resources))
        return std::nullopt;
    for (const Resource& resource : std::as_const(resources)) {
        if (!StdModul::IsSingleName(resource.name()))
            continue;
        // The item lies in the folder of the URL, so that filename() names it again.
        QString folder = url;
        while (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        return MakeItem(resource, StdModul::ParentPath(folder));
    }
    return std::nullopt;
}

QString vuskConnector_WebDAV::SetDateTime(const QString& url, const QString& dat)
{
    const std::optional<vuskConnectorItem> item = SelectItem(url);
    return item ? item->Datum : dat;
}
