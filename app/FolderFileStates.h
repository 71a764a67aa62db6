#pragma once

#include "core/SyncLocalConnector.h"
#include "platform/FileSystem.h"
#include "transport/vuskConnectorItem.h"

#include <optional>

// The local files of one opened folder as a file list states them: the folder is held open while its rows are
// stated, so each file costs one look at its own name. Files dated within the last seconds (a run may wait
// those out) and locations outside the folder go to the engine's own connector, as does everything but
// looking files up.
class FolderFileStates : public SyncLocalConnector
{
public:
    // folder: a local path without its trailing separator; engine: the connector that answers the rest.
    FolderFileStates(const QString& folder, SyncLocalConnector& engine);

    bool SelectItem(const QString& location) override;
    QString SelectedDatum() const override;
    qint64 SelectedLength() const override;
    qint32 SelectedCRC() override;

private:
    SyncLocalConnector& m_engine;
    QString m_prefix;
    FileSystem::OpenFolder m_folder;
    qint64 m_recentFrom = 0;
    // The last selection, when it was answered here.
    std::optional<vuskConnectorItem> m_selected;
    bool m_byEngine = false;
};
