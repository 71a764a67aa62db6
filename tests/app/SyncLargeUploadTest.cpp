// A large file on its way into a zipped, encrypted exchange folder (a web folder on apache or rclone, or a
// local folder): the window keeps answering while the file is packed, encrypted and sent, its bytes move
// while they go up, and "Abbrechen" stops the run at each step, leaving no data file in the exchange folder.
// On its way back out of a local folder, "Abbrechen" stops its decryption as well. Each promise is counted
// in events (timer ticks, blocks of bytes), never timed: a busy machine is slow, not wrong.
#include "ConfigViews.h"

#include "WebDavPeer.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/QtSyncDialogs.h"
#include "dialogs/SyncKey.h"
#include "support/ModalScript.h"
#include "support/Screenshot.h"
#include "support/ScriptedPrompter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

namespace {

// Megabytes of the large file; VUSK_LARGE_UPLOAD_MB measures another size.
qint64 largeBytes()
{
    const int mb = qEnvironmentVariableIntValue("VUSK_LARGE_UPLOAD_MB");
    return qint64(mb > 0 ? mb : 40) << 20;
}

// Text of words that packs to about a third of its size, at the pace of real documents.
void writeLargeFile(const QString& file, qint64 size)
{
    static const char* const words[] = {"Rechnung ",
                                        "Angebot ",
                                        "Lieferung ",
                                        "Kunde ",
                                        "Datum ",
                                        "Betrag ",
                                        "Summe ",
                                        "Steuer ",
                                        "Artikel ",
                                        "Menge\n",
                                        "Preis ",
                                        "Konto ",
                                        "Zahlung ",
                                        "Mahnung ",
                                        "Auftrag ",
                                        "Termin ",
                                        "Notiz\n",
                                        "Seite "};
    QRandomGenerator random(11);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QByteArray block;
    block.reserve(1 << 20);
    for (qint64 written = 0; written < size;) {
        block.clear();
        while (block.size() < (1 << 20) - 16) {
            block += words[random.bounded(int(std::size(words)))];
            block += QByteArray::number(random.bounded(100000));
            block += ' ';
        }
        block.truncate(int(std::min<qint64>(block.size(), size - written)));
        ASSERT_EQ(out.write(block), block.size());
        written += block.size();
    }
}

// The ticks of a timer the window's event loop handled, and the longest time it did not turn, from start()
// on. The time is only shown; the ticks tell whether the loop turned.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            ++m_ticks;
            m_longest = std::max(m_longest, m_since.restart());
        });
    }
    void start()
    {
        if (m_timer.isActive())
            return;
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

struct LargeUploadWindow
{
    ConfigWindow w;
    WebDavServer dav;
    QtSyncDialogs dialogs;
    ScriptedPrompter prompter;
    ModalScript script{120000};

    WebDavServer rclone{DavServer::Rclone};
    // Before rclone: a cut upload goes on being written there until rclone refused the run's look or delete.
    LyingWebDavFront front;
    enum class Exchange { Apache, Rclone, RcloneStillWriting, Local };
    Exchange kind;
    bool web;

    explicit LargeUploadWindow(Exchange where = Exchange::Apache)
        : kind(where)
        , web(where != Exchange::Local)
    {
        SyncDialogs::Install(&dialogs);
        if (kind == Exchange::Apache) {
            EXPECT_TRUE(dav.start()) << dav.error.toStdString();
            QDir().mkpath(dav.disk() + QStringLiteral("austausch"));
            w.exchange = dav.url(QStringLiteral("/austausch/"));
        } else if (kind != Exchange::Local) {
            EXPECT_TRUE(rclone.start()) << rclone.error.toStdString();
            QDir().mkpath(rclone.disk() + QStringLiteral("austausch"));
            w.exchange = rclone.url(QStringLiteral("/austausch/"));
            if (kind == Exchange::RcloneStillWriting) {
                EXPECT_TRUE(front.start(rclone.port())) << front.error.toStdString();
                front.holdCutUploads(true);
                w.exchange = front.url(QStringLiteral("/austausch/"));
            }
        }
        writeLargeFile(w.docs + QStringLiteral("/Briefe/gross.bin"), largeBytes());
        w.writeConfig(QStringLiteral("EncryptExtension=.bf\r\nFlags=zip encrypt\r\n"),
                      QStringLiteral("Path=$Docs\r\n"));
        w.control.OpenFolder(w.config, false);
        // The key is typed into the prompt and confirmed by Return.
        script.then<SyncKey>([](SyncKey* key) {
            QTest::keyClicks(key->T_Key, QStringLiteral("geheim"));
            QTest::keyClick(key->T_Key, Qt::Key_Return);
        });
    }
    ~LargeUploadWindow() { SyncDialogs::Install(nullptr); }

    // The exchange folder on the disk.
    QString exchangeDisk() const
    {
        return kind == Exchange::Apache  ? dav.disk() + QStringLiteral("austausch/")
               : kind == Exchange::Local ? w.exchange
                                         : rclone.disk() + QStringLiteral("austausch/");
    }
    // Files of the exchange folder that hold the large file's data, finished or not.
    QStringList dataFilesLeft() const
    {
        QStringList left;
        for (const QString& file : filesBelow(exchangeDisk())) {
            if (file.contains(QStringLiteral("gross")) || file.contains(QStringLiteral("tmp")))
                left << file;
        }
        return left;
    }
    // Files of a megabyte or more in the program's temporary folder: an archive or an encrypted copy.
    static QStringList largeTemporaries()
    {
        QStringList large;
        for (const QFileInfo& file : QDir(vuskSyncModule::TempPath()).entryInfoList(QDir::Files | QDir::Hidden)) {
            if (file.size() >= (1 << 20))
                large << file.fileName();
        }
        return large;
    }
    std::string rows() const { return rowTexts(*w.control.vuskSheet1).join(u'\n').toStdString(); }
};

// The bytes the window is given in each step of the large file: packing ("komprimiere"), encrypting
// ("verschlüssele") and sending, which follows the encryption and whose total is the encrypted file's.
struct Steps
{
    explicit Steps(ConfigWindow& window)
        : w(window)
    {}
    ConfigWindow& w;
    QString status;
    QStringList seen;
    QList<qint32> packed;
    QList<qint32> encrypted;
    QList<qint32> sent;
    qint32 archiveBytes = -1;

    void follow(const QString& event)
    {
        if (event == QLatin1String("StatusText")) {
            status = w.control.ProgressTexts().value(0);
            if (!status.isEmpty() && !seen.contains(status))
                seen << status;
            return;
        }
        if (event != QLatin1String("ProgressBytes"))
            return;
        const qint32 done = w.control.ProgressBytesDone();
        const qint32 total = w.control.ProgressBytesTotal();
        if (done <= 0 || total <= 0)
            return;
        QList<qint32>* bytes = nullptr;
        if (status.startsWith(QStringLiteral("komprimiere gross.bin")) && total == largeBytes()) {
            bytes = &packed;
        } else if (status.startsWith(QStringLiteral("verschlüssele gross.bin")) && archiveBytes < 0) {
            archiveBytes = total;
            bytes = &encrypted;
        } else if (total == archiveBytes) {
            bytes = &encrypted;
        } else if (archiveBytes > 0 && total > archiveBytes && total <= archiveBytes + 8) {
            bytes = &sent;
        }
        if (bytes && (bytes->isEmpty() || bytes->last() != done))
            *bytes << done;
    }
};

} // namespace

TEST(SyncLargeUpload, TheWindowAnswersWhileTheFileIsPackedEncryptedAndSent)
{
    for (const bool web : {true, false}) {
        SCOPED_TRACE(web ? "webdav" : "pfad");
        LargeUploadWindow t(web ? LargeUploadWindow::Exchange::Apache : LargeUploadWindow::Exchange::Local);
        StallMeter meter;
        Steps steps(t.w);
        bool shot = false;
        // The meter's ticks at each step's first and last block of bytes.
        QHash<const QList<qint32>*, QPair<int, int>> ticksOf;
        EventTap tap(*t.w.control.Sync);
        tap.after = [&](const QString& event) {
            const qsizetype before = steps.packed.size() + steps.encrypted.size() + steps.sent.size();
            steps.follow(event);
            if (steps.status.startsWith(QStringLiteral("komprimiere gross.bin")))
                meter.start();
            if (steps.packed.size() + steps.encrypted.size() + steps.sent.size() != before) {
                for (const QList<qint32>* bytes : {&steps.packed, &steps.encrypted, &steps.sent}) {
                    if (bytes->size() == 1)
                        ticksOf[bytes] = {meter.ticks(), meter.ticks()};
                    else if (!bytes->isEmpty())
                        ticksOf[bytes].second = meter.ticks();
                }
            }
            if (!shot && web && steps.sent.size() > 3 && steps.sent.last() > t.w.control.ProgressBytesTotal() / 2) {
                shot = true;
                SaveScreenshot(&t.w.form, QStringLiteral("sync-large-upload-sending"));
            }
        };
        ASSERT_TRUE(clickCaption(*t.w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        EXPECT_TRUE(t.script.done());
        EXPECT_EQ(t.w.control.ResultType, 0) << t.w.control.ResultText.toStdString() << '\n' << t.rows();
        std::printf("large upload of %lld MB (%s): longest stall of the window %lld ms\n",
                    static_cast<long long>(largeBytes() >> 20),
                    web ? "webdav" : "pfad",
                    static_cast<long long>(meter.longestMs()));
        EXPECT_TRUE(steps.seen.contains(QStringLiteral("komprimiere gross.bin ...")))
            << steps.seen.join(u'|').toStdString();
        EXPECT_TRUE(steps.seen.contains(QStringLiteral("verschlüssele gross.bin ...")))
            << steps.seen.join(u'|').toStdString();
        EXPECT_GT(meter.ticks(), 0);
        // Each step's bytes move while it goes, and end whole, and the window's loop turns between its first
        // and its last block; the local folder takes the encrypted archive straight from memory.
        for (const QList<qint32>* bytes : {&steps.packed, &steps.encrypted, &steps.sent}) {
            if (!web && bytes != &steps.packed)
                continue;
            EXPECT_GE(bytes->size(), 5);
            EXPECT_GT(ticksOf.value(bytes).second, ticksOf.value(bytes).first)
                << "the window stood still during a step";
            QStringList shown;
            for (const qint32 b : *bytes)
                shown << QString::number(b);
            EXPECT_TRUE(std::is_sorted(bytes->begin(), bytes->end())) << shown.join(u' ').toStdString();
        }
        EXPECT_EQ(steps.packed.value(steps.packed.size() - 1), largeBytes());
        const QStringList stored = t.dataFilesLeft();
        ASSERT_EQ(stored.size(), 1) << stored.join(u' ').toStdString();
        if (web) {
            EXPECT_EQ(steps.sent.value(steps.sent.size() - 1), QFileInfo(t.exchangeDisk() + stored[0]).size());
        }
        EXPECT_TRUE(t.prompter.messages.isEmpty());
    }
}

TEST(SyncLargeUpload, AbbrechenStopsEachStepAndLeavesNoDataFile)
{
    // MostSent: three quarters of the bytes or more went out, not all. Sent: the last byte went out, and the
    // server stores the file while the answer is awaited.
    enum class Step { Packing, Encrypting, Sending, MostSent, Sent };
    using Exchange = LargeUploadWindow::Exchange;
    struct Case
    {
        const char* name;
        Step step;
        Exchange exchange = Exchange::Apache;
    };
    const Case cases[] = {
        {"beim-komprimieren", Step::Packing},
        {"beim-verschluesseln", Step::Encrypting},
        {"beim-hochladen", Step::Sending},
        {"nach-dem-senden", Step::Sent},
        {"rclone-beim-hochladen", Step::Sending, Exchange::Rclone},
        {"rclone-nach-dem-senden", Step::Sent, Exchange::Rclone},
        // rclone keeps what came of a cut upload under its name, and until it has seen the connection end it
        // answers the run's look with 500 or its delete with 423: the cancel reaches it late here.
        {"rclone-schreibt-noch", Step::MostSent, Exchange::RcloneStillWriting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LargeUploadWindow t(c.exchange);
        // The run asks whether to keep the index it has; "Ja".
        t.prompter.answer(Prompter::Answer::Yes);
        Steps steps(t.w);
        const QList<qint32>& bytes = c.step == Step::Packing      ? steps.packed
                                     : c.step == Step::Encrypting ? steps.encrypted
                                                                  : steps.sent;
        // The step's blocks of bytes when the cancel came. A worker stops at its next block: the window sees at
        // most the block it was in and one it had reported before the cancel but not yet shown.
        qsizetype blocksAtCancel = -1;
        const auto cancel = [&] {
            SaveScreenshot(&t.w.form, QStringLiteral("sync-large-upload-abbrechen-") + QLatin1String(c.name));
            blocksAtCancel = bytes.size();
            EXPECT_TRUE(clickCaption(*t.w.control.vuskMenuBar1, QStringLiteral("Abbrechen")));
        };
        bool armed = false;
        EventTap tap(*t.w.control.Sync);
        tap.after = [&](const QString& event) {
            steps.follow(event);
            const qint32 total = t.w.control.ProgressBytesTotal();
            if (armed || bytes.size() < 2 || (c.step == Step::MostSent && bytes.last() < total / 4 * 3) ||
                (c.step == Step::Sent && bytes.last() != total))
                return;
            armed = true;
            // While packing or encrypting, the click comes from the window's own loop, as a person's does; a
            // send on this machine ends before a timer would fire.
            if (c.step >= Step::Sending)
                cancel();
            else
                QTimer::singleShot(50, &t.w.form, cancel);
        };
        ASSERT_TRUE(clickCaption(*t.w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
        ASSERT_GE(blocksAtCancel, 0) << "never cancelled\n" << t.rows();
        EXPECT_LE(bytes.size() - blocksAtCancel, 2) << "the step went on after the cancel";
        EXPECT_NE(t.w.control.ResultType, 0) << t.w.control.ResultText.toStdString();
        if (c.exchange == Exchange::RcloneStillWriting) {
            ASSERT_TRUE(t.front.cutHeld()) << "the server had the whole upload before the cancel";
            // What the server keeps once it sees the end counts as left by the run: the end is given now, if
            // the run's clean-up did not bring it about, and the server's answer to the cut upload awaited.
            t.front.releaseCut();
            EXPECT_TRUE(waitUntil([&] { return !t.front.cutReleased().isEmpty(); }, 60000));
        }
        EXPECT_TRUE(t.dataFilesLeft().isEmpty()) << t.dataFilesLeft().join(u' ').toStdString() << '\n' << t.rows();
        // Nothing of the file is left in this computer's temporary folder either.
        EXPECT_TRUE(t.largeTemporaries().isEmpty()) << t.largeTemporaries().join(u' ').toStdString();
        ASSERT_EQ(t.prompter.messages.size(), 1);
        EXPECT_EQ(t.prompter.messages[0].text, QStringLiteral("Änderungen in Index speichern?"));
        SaveScreenshot(&t.w.form, QStringLiteral("sync-large-upload-abgebrochen-") + QLatin1String(c.name));
    }
}

// The other way: a large file that another computer put into a local, zipped and encrypted exchange folder is
// decrypted on its way in. "Abbrechen" stops that at its next block, and nothing of the file is left in the
// documents or the temporary folder; the next run brings it whole.
TEST(SyncLargeDownload, AbbrechenWhileTheFileIsDecryptedStopsAtOnceAndLeavesNothing)
{
    LargeUploadWindow t(LargeUploadWindow::Exchange::Local);
    const QString mine = t.w.docs + QStringLiteral("/Briefe/gross.bin");
    ASSERT_TRUE(QFile::remove(mine));
    RunComputer b(t.w.world.root, QStringLiteral("b"), t.w.exchange);
    b.settings().flags = QStringLiteral("zip encrypt");
    b.settings().EncryptExtension = QStringLiteral(".bf");
    b.settings().SavedKey = QStringLiteral("geheim");
    // Bytes that do not pack: the decryption takes the whole size.
    QByteArray noise(largeBytes(), Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    b.write(QStringLiteral("Briefe/gross.bin"), noise);
    b.run();
    ASSERT_TRUE(b.recorder.errors.isEmpty()) << b.recorder.events.join(u'\n').toStdString();

    QStringList statuses;
    int blocksAfterCancel = -1;
    QPair<qint32, qint32> decrypted{0, 0}; // the decryption's last bytes done and total
    EventTap tap(*t.w.control.Sync);
    tap.after = [&](const QString& event) {
        if (event == QLatin1String("StatusText"))
            statuses << t.w.control.ProgressTexts().value(0);
        if (event != QLatin1String("ProgressBytes") ||
            !statuses.value(statuses.size() - 1).startsWith(QStringLiteral("entschlüssele gross.bin")) ||
            t.w.control.ProgressBytesDone() <= 0)
            return;
        decrypted = {t.w.control.ProgressBytesDone(), t.w.control.ProgressBytesTotal()};
        if (blocksAfterCancel >= 0) {
            ++blocksAfterCancel;
            return;
        }
        SaveScreenshot(&t.w.form, QStringLiteral("sync-large-download-abbrechen-beim-entschluesseln"));
        blocksAfterCancel = 0;
        EXPECT_TRUE(clickCaption(*t.w.control.vuskMenuBar1, QStringLiteral("Abbrechen")));
    };
    ASSERT_TRUE(clickCaption(*t.w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    ASSERT_GE(blocksAfterCancel, 0) << "never cancelled: " << statuses.join(u'|').toStdString() << '\n' << t.rows();
    // The worker stops at its next block; the window may still show the one before (see above).
    EXPECT_LE(blocksAfterCancel, 2) << "the decryption went on after the cancel";
    EXPECT_NE(t.w.control.ResultType, 0) << t.w.control.ResultText.toStdString();
    // The decryption itself stopped, short of its end, and nothing was unpacked after it.
    EXPECT_LT(decrypted.first, decrypted.second);
    EXPECT_FALSE(statuses.join(u'|').contains(QStringLiteral("entpacke gross.bin")))
        << statuses.join(u'|').toStdString();
    EXPECT_EQ(filesBelow(t.w.docs), QStringList()) << t.rows();
    EXPECT_TRUE(t.largeTemporaries().isEmpty()) << t.largeTemporaries().join(u' ').toStdString();
    EXPECT_TRUE(t.prompter.messages.isEmpty());

    tap.after = {};
    t.script.then<SyncKey>([](SyncKey* key) {
        QTest::keyClicks(key->T_Key, QStringLiteral("geheim"));
        QTest::keyClick(key->T_Key, Qt::Key_Return);
    });
    ASSERT_TRUE(clickCaption(*t.w.control.vuskMenuBar1, QStringLiteral("Jetzt Synchronisieren")));
    EXPECT_EQ(t.w.control.ResultType, 0) << t.w.control.ResultText.toStdString() << '\n' << t.rows();
    EXPECT_TRUE(fileBytes(mine) == b.read(QStringLiteral("Briefe/gross.bin")));
}
