// The program reads a file it opened through the system's name of the open file (/proc/self/fd/N) only where
// that name is proven to be the file: in a mount namespace of its own, the run's /proc is missing, or is a file
// system of links to the user's private key. The upload of a file in a folder only the user may enter sends
// nothing of the key, names what is wrong with /proc and ends 1.
#include "AppFixture.h"
#include "base/StdHttp.h"

#include <QDirIterator>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QStringList kSyncAndExit{QStringLiteral("-sync"), QStringLiteral("-exit")};
const QByteArray kKey = "-----BEGIN OPENSSH PRIVATE KEY----- nur für den Benutzer";

// Mounts what the first argument says on /proc, the second the key its links lead to, then runs the rest.
const QString kProcAs = QStringLiteral(R"(kind=$1 key=$2
shift 2
case "$kind" in
leer) mount -t tmpfs leer /proc ;;
links)
    mount -t tmpfs links /proc
    mkdir -p /proc/self/fd
    i=0
    while [ $i -lt 1024 ]; do ln -s "$key" /proc/self/fd/$i; i=$((i + 1)); done
    ;;
esac
exec "$@"
)");

QStringList filesHolding(const QString& folder, const QByteArray& sought)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(sought))
            found << file.fileName();
    }
    return found;
}

} // namespace

TEST(OpenFileNames, AnUploadReadsThroughProcOnlyWhereProcIsProven)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a /proc of its own in a mount namespace";
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const QString packed = QStringLiteral("EncryptExtension=.bf\r\nKey=") +
                           StdHttp::ScramblePassword(QStringLiteral("geheim")) +
                           QStringLiteral("\r\nFlags=scanadd zip encrypt ?=ABaaaABABbC\r\n");
    const QString plain = QStringLiteral("Flags=scanadd ?=ABaaaABABbC\r\n");
    struct Case
    {
        const char* what;
        const char* proc; // "echt", "leer", "links"
        QString header;
        int status;
        QString words; // "" for none
    };
    const QString missing = QStringLiteral("/proc ist nicht eingehängt");
    const QString fake = QStringLiteral(" führt nicht zur geöffneten Datei (/proc ist kein echtes proc-Dateisystem)");
    const Case cases[] = {
        {"the system's /proc", "echt", plain, 0, {}},
        {"no /proc", "leer", plain, 1, missing},
        {"a /proc of links to the key", "links", plain, 1, fake},
        {"a /proc of links to the key, zipped and encrypted", "links", packed, 1, fake},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        const QString exchange = root.file(QStringLiteral("austausch"));
        ASSERT_TRUE(QDir().mkpath(exchange));
        const Computer u(root, QStringLiteral("u"), exchange + QLatin1Char('/'), c.header);
        const Computer s(root, QStringLiteral("s"), exchange + QLatin1Char('/'), c.header);
        ASSERT_EQ(::chmod(QFile::encodeName(u.docs).constData(), 0700), 0);
        const QString key = root.file(QStringLiteral("ssh/id_ed25519"));
        writeFileAt(key, kKey);
        u.write(QStringLiteral("neu.txt"), "die neue Datei");

        const ProgramRun run = runProgram(QStringLiteral(SYNC_PROGRAM),
                                          QStringList{u.config, QStringLiteral("-ini"), u.ini} + kSyncAndExit,
                                          u.home,
                                          {},
                                          {},
                                          {QStringLiteral("unshare"),
                                           QStringLiteral("-m"),
                                           QStringLiteral("--propagation"),
                                           QStringLiteral("private"),
                                           QStringLiteral("--"),
                                           QStringLiteral("/bin/sh"),
                                           QStringLiteral("-euc"),
                                           kProcAs,
                                           QStringLiteral("sh"),
                                           QString::fromLatin1(c.proc),
                                           key});
        EXPECT_EQ(run.status, c.status) << shown(run, u);
        const QString log = u.log();
        if (!c.words.isEmpty()) {
            EXPECT_TRUE(log.contains(c.words)) << shown(run, u);
        }
        EXPECT_FALSE(log.contains(QStringLiteral("andere Benutzer dürfen"))) << shown(run, u);
        EXPECT_EQ(filesHolding(exchange, kKey.left(35)), QStringList());
        // What reached the exchange folder, as another computer fetches it.
        const ProgramRun fetched = runSync(s, kSyncAndExit);
        EXPECT_EQ(fetched.status, 0) << shown(fetched, s);
        EXPECT_EQ(filesHolding(s.docs, kKey.left(35)), QStringList());
        EXPECT_EQ(s.read(QStringLiteral("neu.txt")), c.status == 0 ? QByteArray("die neue Datei") : QByteArray());
    }
}
