#pragma once

#include "platform/FileSystem.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// This computer's own record of local files that a run looked at within the second of their date: their
// nanosecond date, change time and file number. The configuration keeps a file's state in whole seconds (as
// every computer reads it), so a same-size write later in that second would look like the state recorded;
// with the record the run need not wait until that second is over. One small text file beside the
// configuration, read only when a run needs it; it holds only the files dated in the second of a look.
//
// A line is "<check>\t<second>\t<size>\t<ns>\t<change ns>\t<file number>\t<path, percent-encoded>", the first
// line "<check>\tdates\t1\t<since>\t<damaged>"; <check> is the first 8 hex digits of the MD5 of the rest. A
// line that fails its check makes the record damaged: every file dated from <since> on whose state is not
// confirmed by an entry counts as changed (a needless upload at worst, never a lost edit) until a run that
// looked at every file has marked those it did not record.
class SubSecondDates
{
public:
    explicit SubSecondDates(QString file);

    const QString& file() const { return m_file; }

    // Keeps the state of `path`, looked at within the second of its date, on the disk before the caller goes
    // on without waiting; false when it could not (the caller must wait the second out).
    bool note(const QString& path, const FileSystem::Status& st);
    // True when `path` now has the second and size of a kept state but not its finer date, change time or
    // file number: it was written again after that look. Remembers the look for settle().
    bool changed(const QString& path, const FileSystem::Status& st);
    // The configuration's state of `path` was rewritten: from the run's look at the file (fromLook), or from
    // something else (a download).
    void recorded(const QString& path, bool fromLook);
    // Whether recorded() would keep anything for `path`.
    bool tracks(const QString& path) const { return m_loaded && (m_damaged || m_entries.contains(path)); }
    // After the configuration holds the run's states (its note of states `statesFile` is flushed first):
    // keeps what those states still need and drops the rest. `everyFile`: the run looked at every file of
    // the configuration, so that a damaged record can be made whole.
    void settle(const QString& statesFile, bool everyFile);

private:
    struct Stamp
    {
        qint64 second = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        quint64 inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const FileSystem::Status& st);
    static QByteArray entryLine(const QByteArray& encodedPath, const Stamp& s);
    void load();
    bool rewrite();

    QString m_file;
    bool m_loaded = false;
    bool m_damaged = false;
    bool m_badLines = false;
    qint64 m_since = 0;
    QHash<QString, QList<Stamp>> m_entries;
    // Of this run: the last look at each path that has entries, the paths noted, the rewritten states.
    QHash<QString, Stamp> m_looks;
    QSet<QString> m_noted;
    QHash<QString, bool> m_recorded;
    QSet<QString> m_unconfirmed; // counted as changed for the damage alone
};
