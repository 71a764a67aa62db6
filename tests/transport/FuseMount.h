#pragma once

#include "NetTestSupport.h"

#include <QString>

// A folder shown again through FUSE at a mount point of the test's own, as users mount network storage, and
// unmounted when the object ends (a test that dies takes the FUSE process and with it the mount along).
class FuseMount
{
public:
    enum class Kind {
        Linkless,            // linkless_fuse: no hard links, no flags of renameat2
        LinklessNoExclusive, // the same, and no exclusive create either: nothing create-only at all
        Rclone,              // rclone mount of a local folder, its writes through rclone's cache
        // fusefat on a FAT disk image (the "folder", formatted when missing), every file shown 0777 as a stick
        // mounted for everybody shows them
        FatStick,
    };

    FuseMount() = default;
    ~FuseMount();
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Why this machine cannot mount FUSE at all (no /dev/fuse); "" when it can.
    static QString unavailable();
    // Shows folder (made when missing) at mountPoint (made when missing), once the mount is there; false with
    // the reason in error.
    bool mount(Kind kind, const QString& folder, const QString& mountPoint);
    void unmount();
    // The file that asks linkless_fuse for a fault (beside the folder it shows): a line "rename FROM TO" makes
    // the next rename from a file named FROM to a name that begins with TO happen and still return EIO, once;
    // "rename-eio FROM TO" makes it fail with EIO without happening.
    static QString faultsOf(const QString& folder);
    QString error;

private:
    PeerProcess process_;
    QString mountPoint_;
};
