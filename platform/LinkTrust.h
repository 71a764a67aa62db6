#pragma once

#include "platform/FileSystem.h"

#include <QHash>
#include <QString>

#include <functional>

#include <sys/types.h>

// Which symbolic links below a configured folder a run follows. A link leads the run out of the folder the
// user chose (into ~/.ssh, the autostart folder, the whole home): it is followed only where nobody but the user
// could have put it there, that is where the link is the user's (or root's) and nobody else may replace what
// is the user's in any folder from the configured folder down to it (UserAccount::keepsUsersEntries: a folder
// only the user may write, or a sticky one of the user's or root's). Any other link is not followed: nothing
// is read or written through it.
class LinkTrust
{
public:
    LinkTrust() = default;
    ~LinkTrust() { release(); }
    LinkTrust(const LinkTrust&) = delete;
    LinkTrust& operator=(const LinkTrust&) = delete;

    // Forgets what was looked at (a new run: folders may have changed).
    void clear()
    {
        m_folders.clear();
        m_lastValid = false;
    }

    // A configured folder reached from the root one step at a time, each folder opened without following a link
    // that took its place, and held open at the end. A link on the way is followed only where nobody but the
    // user (or root) could have placed it (the way above it keeps the user's entries); its target is walked the
    // same way.
    struct Held
    {
        int handle = -1;
        // The link on the way that is not followed ("" when none), or the failure of a step.
        QString refused;
        QString error;
        // The highest folder above the configured one where others may rename or replace what is the user's
        // ("" when there is none): from there down the folder could have been swapped for another.
        QString othersMayChange;
        dev_t device = 0;
        ino_t inode = 0;
    };
    // Walks the way to top and holds the folder open until release() (a new run).
    const Held& hold(const QString& top);
    // The way to top as hold() found it; nullptr when it was not walked.
    const Held* held(const QString& top) const;
    void release();

    // The first link on the way from top down to path, path itself included, that is not followed; "" when
    // there is none. top is the configured folder (followed as the user named it); a path outside it is
    // not judged. What is missing on the way hides nothing. Where path itself is there and no link, entry (when
    // given) takes what the look at it read, so that nobody needs to look again; missing (when given) is set
    // when the look found nothing under path's name.
    QString
    refusedLink(const QString& top, const QString& path, FileSystem::Status* entry = nullptr, bool* missing = nullptr);
    // True when nobody but the user may change any folder from top down to folder (then every link in
    // folder is the user's own; in a sticky folder others may add links of their own), as far as the folders
    // are there.
    bool onlyUserBelow(const QString& top, const QString& folder);

    // A folder below a configured folder, opened from the configured folder down one step at a time: a link
    // on the way is followed only where the user alone could have placed it, a folder is opened without
    // following a link that took its place meanwhile. Closes the folder with it.
    class Way
    {
    public:
        Way() = default;
        ~Way();
        Way(const Way&) = delete;
        Way& operator=(const Way&) = delete;

        bool isOpen() const { return m_fd >= 0; }
        // The folder's descriptor while open (-1 otherwise): files in it are made, opened and renamed through
        // it, never by a path that names the folder again.
        int handle() const { return m_fd; }
        // The link the way refused to follow ("" when none), or the failure of a step.
        QString refused;
        QString error;
        // True when nobody but the user may change any folder on the way.
        bool onlyUser = false;
        // True when nobody but the user may replace what is the user's in any folder on the way (onlyUser, or
        // sticky folders of the user's or root's): its paths can be used as they stand.
        bool steady = false;
        // A name of the entry `name` in the opened folder that leads through the open folder itself, never
        // along the folder's path again.
        QString entry(const QString& name) const;
        // True when the entry is a symbolic link that somebody but the user could have placed (not followed).
        bool refusesLink(const QString& name) const;

    private:
        friend class LinkTrust;
        int m_fd = -1;
    };
    // Opens folder (below top or top itself) as Way says, making missing folders with newFolderMode (before the
    // umask) when it is not -1. From topHandle (top held open) when given, else from the root as hold() walks.
    static void open(Way& way, const QString& top, const QString& folder, int newFolderMode, int topHandle = -1);
    // Tests only: called with each folder on the way after its look and before its open, where another user's
    // swap of the folder for a link would fall. Unset in the programs.
    static std::function<void(const QString& folder)> betweenLookAndOpen;

private:
    struct Verdict
    {
        bool onlyUser = false;
        bool steady = false;
        QString refused;
    };
    Verdict judge(const QString& top, const QString& folder);
    static Held walk(const QString& top);
    QHash<QString, Verdict> m_folders;
    QHash<QString, Held> m_held;
    bool m_lastValid = false;
    QString m_lastTop;
    QString m_lastFolder;
    Verdict m_lastVerdict;
};
