#pragma once

#include "core/SyncLocalConnector.h"
#include "transport/vuskConnectorBackend.h"

#include <functional>
#include <memory>

// Lists and copies the items of any location without its caller knowing the location's kind: picks the
// connector by the start of the location, keeps it (with its caches and login) while the locations keep
// that kind, and forwards every operation to it (see vuskConnectorBackend for what each one answers).
//
// Every member but Connect and Disconnect connects first with its own location, so a caller may call any
// member directly. When no connector can be had, Message is "Keine Klasse" and each member gives its
// default: false, an empty list, no item, or the given date.
class vuskConnector : public SyncLocalConnector
{
public:
    // Location kinds, by the start of the text (exact case): a drive path ("X:\"), a network path ("\\")
    // or an absolute Linux path ("/") is Path; "ftp://" Ftp; "http://" WebDAV; "outlook://" Outlook;
    // anything else None.
    enum class Kind { None, Path, Ftp, WebDAV, Outlook };
    using Factory = std::function<std::unique_ptr<vuskConnectorBackend>()>;

    vuskConnector();
    ~vuskConnector() override;
    vuskConnector(const vuskConnector&) = delete;
    vuskConnector& operator=(const vuskConnector&) = delete;

    static Kind KindOf(const QString& url);
    // Installs, for the whole process, the maker of the connector of a kind that lives in a subsystem above
    // this one (the Outlook connector). An empty factory removes it. A kind without a connector answers
    // like an unknown location.
    static void SetFactory(Kind kind, Factory factory);

    // The last message copied from the current connector.
    QString Message;
    // The result of the last SelectItem.
    std::optional<vuskConnectorItem> SelectedItem;

    // true at once, forwarding nothing, when url equals the last location and the last Connect succeeded.
    // A location of another kind replaces the connector; one of no known kind keeps the current one.
    bool Connect(const QString& url);
    // The connector's message when the location of another kind than Path cannot be connected.
    QString Unreachable(const QString& url) override;
    // Logs the connector out and releases it with its caches; the next Connect runs in full.
    void Disconnect() override;
    // Passed on to every connector it connects through.
    void MayMakeStore(bool may) override { m_mayMakeStore = may; }
    QList<vuskConnectorItem> ListItems(const QString& url);
    QStringList ListFolders(const QString& url) override;
    // The names of ListItems.
    QStringList ListFileNames(const QString& url) override;
    // Of the last ListItems, ListFolders or ListFileNames.
    QString ListingProblem() const override { return m_listingProblem; }
    bool GetItem(const QString& url, const QString& file) override;
    // url comes back as the connector changed it.
    bool SetItem(QString& url, const QString& file);
    bool AddItem(QString& url, const QString& file);
    bool DeleteItem(const QString& url);
    // Sets SelectedItem; true when there is one. Message is not copied.
    bool SelectItem(const QString& url) override;
    void KnowStatus(const QString& url, std::optional<FileSystem::Status> status) override;
    void KnowNames(const QString& url, const QStringList& names) override;
    // Message is not copied.
    bool Exists(const QString& url);
    // The item's time afterwards; dat when the connector has no such member or cannot be reached.
    QString SetDateTime(const QString& url, const QString& dat) override;
    void DateOfNextItem(const QString& url, const QString& dat) override;

    // Of SelectedItem, for the per-file decision of the core (0 and "" without one). A length beyond 32 bits
    // keeps its low 32 bits, as every stored size of the system does.
    QString SelectedDatum() const override;
    qint64 SelectedLength() const override;
    qint32 SelectedCRC() override;

private:
    std::unique_ptr<vuskConnectorBackend> m_current;
    Kind m_currentKind = Kind::None;
    QString m_lastLocation;
    bool m_connected = false;
    bool m_mayMakeStore = false;
    QString m_knownLocation;
    QString m_listingProblem;
    std::optional<FileSystem::Status> m_knownStatus;
    // The names KnowNames told, passed on with the folder's next listing once it is connected.
    QString m_knownNamesLocation;
    QStringList m_knownNames;
    void tellKnownNames(const QString& url);
};
