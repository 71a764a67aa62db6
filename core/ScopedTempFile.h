#pragma once

#include "core/vuskSyncModuleSettings.h"

#include <QString>

#include <utility>

// A path from vuskSyncModule::NewTempFile that is deleted, with what the name holds, when the object
// goes: every way out of a step cleans up after itself.
class ScopedTempFile
{
public:
    ScopedTempFile() = default;
    explicit ScopedTempFile(QString path)
        : m_path(std::move(path))
    {}
    ~ScopedTempFile() { reset(); }
    ScopedTempFile(const ScopedTempFile&) = delete;
    ScopedTempFile& operator=(const ScopedTempFile&) = delete;

    const QString& path() const { return m_path; }
    // Deletes the file held so far and holds path from now on.
    void reset(QString path = QString())
    {
        if (!m_path.isEmpty())
            vuskSyncModule::DeleteTempFiles(m_path);
        m_path = std::move(path);
    }

private:
    QString m_path;
};
