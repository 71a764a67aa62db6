// The real program without a display, on three computers whose deletions travel both ways, where A's folder of
// documents is a disk (ext4, and XFS where the machine has it). The disk is the same disk by any of its names:
// /dev/disk/by-uuid there at one run and not at the next (a start in a container, or before udev made the
// links), and the image on another loop device each time. A's edits and deletions travel, B's arrive, and
// every run ends 0.
#include "AppFixture.h"

#include "support/LoopDisk.h"
#include "support/PrivateMounts.h"

#include <iostream>

namespace {

const QString kFlags = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};

} // namespace

TEST(SameDisk, IsTheSameWithOrWithoutByUuidAndOnAnotherLoopDevice)
{
    for (const QString& type : {QStringLiteral("ext4"), QStringLiteral("xfs")}) {
        SCOPED_TRACE(type.toStdString());
        TempDir root;
        PrivateMounts mounts;
        if (!mounts.reason().isEmpty())
            GTEST_SKIP() << mounts.reason().toStdString();
        const QString image = root.file(QStringLiteral("platte.img"));
        const QString why = LoopDisk::make(image, type);
        if (!why.isEmpty()) {
            std::cout << "skipped " << type.toStdString() << ": " << why.toStdString() << "\n";
            continue;
        }
        // Where the machine has the links, hidden at the runs that go without them.
        if (QFileInfo::exists(QStringLiteral("/dev/disk/by-uuid"))) {
            ASSERT_TRUE(mounts.tmpfs(QStringLiteral("/dev/disk"))) << mounts.reason().toStdString();
        }
        const QString exchange = root.file(QStringLiteral("austausch/"));
        QDir().mkpath(exchange);
        const Computer a(root, QStringLiteral("a"), exchange, kFlags);
        const Computer b(root, QStringLiteral("b"), exchange, kFlags);
        const Computer c(root, QStringLiteral("c"), exchange, kFlags);
        for (const char* name : {"eins.txt", "zwei.txt", "drei.txt", "vier.txt", "fünf.txt"})
            b.write(QString::fromUtf8(name), QByteArray("von B: ") + name);
        for (const Computer* each : {&b, &c})
            ASSERT_EQ(runSync(*each, kSyncAndExit).status, 0);

        // Each round: the disk mounted anew on another loop device, the links there or not; one edit and one
        // deletion on A, one edit on B.
        struct Round
        {
            bool links;
            const char* editA;
            const char* goneA;
            const char* editB;
        };
        const Round rounds[] = {
            {true, nullptr, nullptr, nullptr},
            {false, "eins.txt", "zwei.txt", "drei.txt"},
            {true, "drei.txt", "vier.txt", "eins.txt"},
            {false, "fünf.txt", nullptr, nullptr},
        };
        QStringList devices;
        for (const Round& round : rounds) {
            std::unique_ptr<LoopDisk::ByUuidLinks> links;
            if (round.links) {
                links = std::make_unique<LoopDisk::ByUuidLinks>(root.file(QStringLiteral("dev%1").arg(devices.size())));
                ASSERT_TRUE(links->made());
            }
            const LoopDisk::OnAnotherDevice disk(image, a.docs, devices);
            ASSERT_TRUE(disk.mounted()) << devices.join(u' ').toStdString();
            devices << disk.device();
            if (links) {
                ASSERT_TRUE(links->link(disk.device()));
            }
            if (round.editA)
                a.write(QString::fromUtf8(round.editA), QByteArray("von A: ") + round.editA);
            if (round.goneA) {
                ASSERT_TRUE(QFile::remove(a.docs + QLatin1Char('/') + QString::fromUtf8(round.goneA)));
            }
            if (round.editB)
                b.write(QString::fromUtf8(round.editB), QByteArray("von B, neu: ") + round.editB);
            for (const Computer* each : {&a, &b, &c, &a}) {
                const ProgramRun run = runSync(*each, kSyncAndExit);
                EXPECT_EQ(run.status, 0) << shown(run, *each);
            }
            for (const Computer* each : {&a, &b, &c}) {
                if (round.editA) {
                    EXPECT_EQ(each->read(QString::fromUtf8(round.editA)), QByteArray("von A: ") + round.editA)
                        << each->docs.toStdString();
                }
                if (round.goneA) {
                    EXPECT_FALSE(QFileInfo::exists(each->docs + QLatin1Char('/') + QString::fromUtf8(round.goneA)))
                        << each->docs.toStdString() << " " << round.goneA;
                }
                if (round.editB) {
                    EXPECT_EQ(each->read(QString::fromUtf8(round.editB)), QByteArray("von B, neu: ") + round.editB)
                        << each->docs.toStdString();
                }
            }
        }
    }
}
