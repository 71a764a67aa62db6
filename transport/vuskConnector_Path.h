#pragma once

#include "platform/FileSystem.h"

#include "transport/vuskConnectorBackend.h"

// The connector of local and network paths: an absolute Linux path, or a drive ("X:\") or share ("\\")
// path whose root the drive table knows. Items are described with a UtcStamp. It keeps the scan of one
// folder: listing the same folder text again reads nothing until DeleteItem or the end of the connector,
// so a file stored by SetItem into that folder shows only in a later connector's listing.
class vuskConnector_Path : public vuskConnectorBackend
{
public:
    // The root of the location exists; else Message "Laufwerk existiert nicht".
    bool Connect(const QString& url) override;
    QList<vuskConnectorItem> ListItems(const QString& url) override;
    QStringList ListFileNames(const QString& url) override;
    QStringList ListFolders(const QString& url) override;
    bool GetItem(const QString& url, const QString& file) override;
    // Creates the item's folders; the item is replaced only by a complete copy.
    bool SetItem(QString& url, const QString& file) override;
    bool AddItem(QString& url, const QString& file) override;
    bool DeleteItem(const QString& url) override;
    bool Exists(const QString& url) override;
    std::optional<vuskConnectorItem> SelectItem(const QString& url) override;
    QString SetDateTime(const QString& url, const QString& dat) override;

    // The file folder + name, of which status was taken, as an item; none when it is not an existing file.
    static std::optional<vuskConnectorItem>
    describe(const QString& folder, const QString& name, const FileSystem::Status& status);

private:
    void scanFolder(const QString& folder);
    // The file folder + name as an item; none when it is not an existing file. One stat.
    static std::optional<vuskConnectorItem> describe(const QString& folder, const QString& name);

    bool m_scanValid = false;
    QString m_scanFolder;
    QStringList m_scanFiles;
    QStringList m_scanFolders;
};
