#include "app/FolderFileStates.h"

#include "transport/vuskConnector_Path.h"

#include <QDateTime>

namespace {

// A date this close to now (or ahead of it) may still be waited out when the file is looked at.
constexpr qint64 kRecentSecs = 5;

QString openable(const QString& folder)
{
    // Only a path from the file system's root: drive and share paths go through the drive table.
    return folder.startsWith(QLatin1Char('/')) ? folder : QString();
}

} // namespace

FolderFileStates::FolderFileStates(const QString& folder, SyncLocalConnector& engine)
    : m_engine(engine)
    , m_prefix(folder + QLatin1Char('/'))
    , m_folder(openable(folder))
    , m_recentFrom(QDateTime::currentSecsSinceEpoch() - kRecentSecs)
{}

bool FolderFileStates::SelectItem(const QString& location)
{
    m_selected.reset();
    m_byEngine = false;
    if (m_folder.isOpen() && location.size() > m_prefix.size() && location.startsWith(m_prefix)) {
        const QString name = location.sliced(m_prefix.size());
        if (!name.contains(QLatin1Char('/'))) {
            const FileSystem::Status st = m_folder.status(name);
            if (!st.exists || st.folder || st.modified < m_recentFrom) {
                m_selected = vuskConnector_Path::describe(m_prefix, name, st);
                return m_selected.has_value();
            }
        }
    }
    m_byEngine = true;
    return m_engine.SelectItem(location);
}

QString FolderFileStates::SelectedDatum() const
{
    if (m_byEngine)
        return m_engine.SelectedDatum();
    return m_selected ? m_selected->Datum : QString();
}

qint64 FolderFileStates::SelectedLength() const
{
    if (m_byEngine)
        return m_engine.SelectedLength();
    return m_selected ? m_selected->length : 0;
}

qint32 FolderFileStates::SelectedCRC()
{
    if (m_byEngine)
        return m_engine.SelectedCRC();
    return m_selected ? m_selected->CreateCRC() : 0;
}
