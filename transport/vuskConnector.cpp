/*
 * Routes operations on a location to a single backend held in m_current, chosen by the start of
 * the url. The item and listing members go through Connect first, which reuses, replaces or makes
 * the backend, and they touch m_current only when it returned true. Results come back as return
 * values, while Message and the listing problem are copied out of the backend by the members that
 * report them. A file status and a folder's names can be told in advance; they wait here until a
 * later selection or listing takes them.
 */
#include "transport/vuskConnector.h"

#include "transport/vuskConnector_Ftp.h"
#include "transport/vuskConnector_Path.h"
#include "transport/vuskConnector_WebDAV.h"

#include <QHash>

namespace {

// Built on the first call, so a factory can be installed even while another file's static objects
// are being constructed.
QHash<int, vuskConnector::Factory>& factories()
{
    static QHash<int, vuskConnector::Factory> table;
    return table;
}

std::unique_ptr<vuskConnectorBackend> makeConnector(vuskConnector::Kind kind)
{
    switch (kind) {
    case vuskConnector::Kind::Path:
        return std::make_unique<vuskConnector_Path>();
    case vuskConnector::Kind::Ftp:
        return std::make_unique<vuskConnector_Ftp>();
    case vuskConnector::Kind::WebDAV:
        return std::make_unique<vuskConnector_WebDAV>();
    default:
        break;
    }
    // Path, Ftp and WebDAV have returned above, so a factory installed for one of them is not
    // consulted. Testing *it matters because calling an empty std::function throws.
    const auto it = factories().constFind(int(kind));
    return it != factories().constEnd() && *it ? (*it)() : nullptr;
}

} // namespace

vuskConnector::vuskConnector() = default;
vuskConnector::~vuskConnector() = default;

// For "C:\Data" the two characters from index 1 are ":\", which makes it a Path; the drive letter
// itself is not checked. A text too short for that gives an empty view and falls through to the
// later tests.
vuskConnector::Kind vuskConnector::KindOf(const QString& url)
{
    // Asked for every file a list shows: no copies of the url.
    if (QStringView(url).mid(1, 2) == QLatin1String(":\\") || url.startsWith(QLatin1String("\\\\")) ||
        url.startsWith(QLatin1Char('/')))
        return Kind::Path;
    if (url.startsWith(QLatin1String("ftp://")))
        return Kind::Ftp;
    if (url.startsWith(QLatin1String("http://")))
        return Kind::WebDAV;
    if (url.startsWith(QLatin1String("outlook://")))
        return Kind::Outlook;
    return Kind::None;
}

void vuskConnector::SetFactory(Kind kind, Factory factory)
{
    if (factory)
        factories().insert(int(kind), std::move(factory));
    else
        factories().remove(int(kind));
}

QString vuskConnector::Unreachable(const QString& url)
{
    // The order keeps Connect from running for Path and None, so a location of no known kind also
    // gives an empty text here.
    if (KindOf(url) == Kind::Path || KindOf(url) == Kind::None || Connect(url))
        return {};
    // An empty text means reachable, so a failure without a message needs this substitute.
    return Message.isEmpty() ? QStringLiteral("keine Verbindung") : Message;
}

bool vuskConnector::Connect(const QString& url)
{
    if (m_connected && url == m_lastLocation)
        return true;
    m_lastLocation = url;

    const Kind kind = KindOf(url);
    if (kind != Kind::None && (!m_current || kind != m_currentKind)) {
        // A connector of the same kind is kept with its caches; another kind starts afresh.
        m_current = makeConnector(kind);
        m_currentKind = m_current ? kind : Kind::None;
    }
    if (!m_current) {
        m_connected = false;
        Message = QStringLiteral("Keine Klasse");
        return false;
    }
    // Handed over before connecting. A flag changed later reaches the backend at the next full
    // Connect, not through the shortcut above.
    m_current->MayMakeStore = m_mayMakeStore;
    m_connected = m_current->Connect(url);
    Message = m_current->Message;
    return m_connected;
}

void vuskConnector::Disconnect()
{
    if (m_current) {
        m_current->Disconnect();
        m_current.reset();
        m_currentKind = Kind::None;
    }
    // m_lastLocation keeps its value, so this flag alone stops the shortcut in Connect from
    // reporting success with no backend.
    m_connected = false;
}

QList<vuskConnectorItem> vuskConnector::ListItems(const QString& url)
{
    // Cleared before connecting, so a failed Connect does not leave the problem of an earlier
    // listing behind.
    m_listingProblem.clear();
    if (!Connect(url))
        return {};
    m_current->ListingProblem.clear();
    QList<vuskConnectorItem> items = m_current->ListItems(url);
    m_listingProblem = m_current->ListingProblem;
    return items;
}

QStringList vuskConnector::ListFolders(const QString& url)
{
    m_listingProblem.clear();
    if (!Connect(url))
        return {};
    // Must stand between Connect, which may replace the backend, and the listing that uses the
    // names.
    tellKnownNames(url);
    m_current->ListingProblem.clear();
    QStringList names = m_current->ListFolders(url);
    m_listingProblem = m_current->ListingProblem;
    return names;
}

QStringList vuskConnector::ListFileNames(const QString& url)
{
    m_listingProblem.clear();
    if (!Connect(url))
        return {};
    tellKnownNames(url);
    m_current->ListingProblem.clear();
    QStringList names = m_current->ListFileNames(url);
    m_listingProblem = m_current->ListingProblem;
    return names;
}

bool vuskConnector::GetItem(const QString& url, const QString& file)
{
    if (!Connect(url))
        return false;
    const bool ok = m_current->GetItem(url, file);
    Message = m_current->Message;
    return ok;
}

bool vuskConnector::SetItem(QString& url, const QString& file)
{
    if (!Connect(url))
        return false;
    // The backend may change url here, while m_lastLocation holds the text from before; a
    // following call with the changed url therefore connects in full.
    const bool ok = m_current->SetItem(url, file);
    Message = m_current->Message;
    return ok;
}

bool vuskConnector::AddItem(QString& url, const QString& file)
{
    if (!Connect(url))
        return false;
    const bool ok = m_current->AddItem(url, file);
    Message = m_current->Message;
    return ok;
}

bool vuskConnector::DeleteItem(const QString& url)
{
    if (!Connect(url))
        return false;
    const bool ok = m_current->DeleteItem(url);
    Message = m_current->Message;
    return ok;
}

bool vuskConnector::SelectItem(const QString& url)
{
    SelectedItem.reset();
    // Taken out before anything can fail, so a status serves one selection at most. If it was told
    // for "C:\a.txt" and "C:\b.txt" is selected first, it is dropped and "C:\a.txt" is read afresh
    // later.
    std::optional<FileSystem::Status> known = std::exchange(m_knownStatus, std::nullopt);
    if (Connect(url)) {
        SelectedItem =
            known && url == m_knownLocation ? m_current->SelectKnownItem(url, *known) : m_current->SelectItem(url);
    }
    return SelectedItem.has_value();
}

void vuskConnector::KnowStatus(const QString& url, std::optional<FileSystem::Status> status)
{
    m_knownLocation = url;
    m_knownStatus = status;
}

void vuskConnector::KnowNames(const QString& url, const QStringList& names)
{
    m_knownNamesLocation = url;
    m_knownNames = names;
}

void vuskConnector::tellKnownNames(const QString& url)
{
    // Unlike the status in SelectItem, names told for another folder stay waiting until that
    // folder is listed or KnowNames replaces them.
    if (url != m_knownNamesLocation)
        return;
    m_knownNamesLocation.clear();
    m_current->KnowNames(url, std::exchange(m_knownNames, {}));
}

bool vuskConnector::Exists(const QString& url)
{
    return Connect(url) && m_current->Exists(url);
}

QString vuskConnector::SetDateTime(const QString& url, const QString& dat)
{
    if (!Connect(url))
        return dat;
    return m_current->SetDateTime(url, dat);
}

void vuskConnector::DateOfNextItem(const QString& url, const QString& dat)
{
    if (Connect(url))
        m_current->DateOfNextItem(url, dat);
}

QString vuskConnector::SelectedDatum() const
{
    // SelectItem resets SelectedItem first, so after a failed selection this and the two members
    // below give their defaults, not the previous item's values.
    return SelectedItem ? SelectedItem->Datum : QString();
}

qint64 vuskConnector::SelectedLength() const
{
    return SelectedItem ? SelectedItem->length : 0;
}

qint32 vuskConnector::SelectedCRC()
{
    return SelectedItem ? SelectedItem->CreateCRC() : 0;
}
