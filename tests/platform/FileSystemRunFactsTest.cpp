// The umask is read once per run, and again by the next run: a umask set between two runs counts.
#include "platform/FileSystem.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(FileSystemRunFacts, AUmaskSetBetweenTwoRunsCounts)
{
    const mode_t before = ::umask(022);
    const auto back = qScopeGuard([before] { ::umask(before); });
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        ::umask(mask);
        const FileSystem::RunFacts run;
        EXPECT_EQ(FileSystem::creationMask(), mask);
        {
            // Nested inside the run, as a restore started from within one would be.
            const FileSystem::RunFacts inner;
            EXPECT_EQ(FileSystem::creationMask(), mask);
        }
        EXPECT_EQ(FileSystem::creationMask(), mask);
    }
    ::umask(027);
    EXPECT_EQ(FileSystem::creationMask(), mode_t(027)) << "outside a run every call reads it";
}
