#include "transport/vuskConnector.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// What the dispatcher did with the connectors it made. The Outlook kind has no connector on this
// computer's transport layer, so the tests install this one in its place.
struct Calls
{
    int made = 0;
    QStringList connects;
    int disconnects = 0;
    bool connectResult = true;
};

class CountingConnector : public vuskConnectorBackend
{
public:
    explicit CountingConnector(Calls& calls)
        : calls_(calls)
    {
        ++calls_.made;
    }
    bool Connect(const QString& url) override
    {
        calls_.connects.append(url);
        Message = calls_.connectResult ? QString() : QStringLiteral("refused ") + url;
        return calls_.connectResult;
    }
    void Disconnect() override { ++calls_.disconnects; }
    QList<vuskConnectorItem> ListItems(const QString& url) override
    {
        vuskConnectorItem item;
        item.Name = QStringLiteral("entry.msg");
        item.Path = url;
        return {item};
    }
    QStringList ListFolders(const QString&) override { return {QStringLiteral("Inbox")}; }
    // Stores under a name of its own choosing, as an Outlook folder does.
    std::optional<vuskConnectorItem> SelectItem(const QString&) override
    {
        Message = QStringLiteral("selected");
        return std::nullopt;
    }
    bool Exists(const QString&) override
    {
        Message = QStringLiteral("looked");
        return true;
    }
    bool SetItem(QString& url, const QString&) override
    {
        url += QStringLiteral("/0001.msg");
        Message = QStringLiteral("stored");
        return true;
    }

private:
    Calls& calls_;
};

class Dispatcher : public testing::Test
{
protected:
    void SetUp() override
    {
        vuskConnector::SetFactory(vuskConnector::Kind::Outlook,
                                  [this] { return std::make_unique<CountingConnector>(calls); });
    }
    void TearDown() override { vuskConnector::SetFactory(vuskConnector::Kind::Outlook, {}); }

    Calls calls;
    vuskConnector connector;
    TempDir dir;
};

TEST(vuskConnectorKind, ChosenByTheExactStartOfTheLocation)
{
    using K = vuskConnector::Kind;
    const struct
    {
        const char* location;
        K kind;
    } cases[] = {
        {"C:\\Daten\\", K::Path},
        {"c:\\", K::Path},
        {"\\\\server\\share\\x", K::Path},
        {"/home/user/", K::Path},
        {"/", K::Path},
        {"C:/Daten/", K::None},
        {"Daten\\sub\\", K::None},
        {"", K::None},
        {"ftp://host/dir/", K::Ftp},
        {"FTP://host/dir/", K::None},
        {"http://host/dav/", K::WebDAV},
        {"https://host/dav/", K::None},
        {"outlook://Posteingang", K::Outlook},
        {"Outlook://Posteingang", K::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vuskConnector::KindOf(QString::fromUtf8(c.location)), c.kind) << c.location;
}

TEST_F(Dispatcher, UnknownLocationWithoutConnectorIsNoClass)
{
    EXPECT_FALSE(connector.Connect(QStringLiteral("relative\\folder\\")));
    EXPECT_EQ(connector.Message, QStringLiteral("Keine Klasse"));
    EXPECT_TRUE(connector.ListItems(QStringLiteral("relative\\")).isEmpty());
    EXPECT_FALSE(connector.Exists(QStringLiteral("relative\\a.txt")));
    EXPECT_EQ(connector.SetDateTime(QStringLiteral("x"), QStringLiteral("01.02.2003")), QStringLiteral("01.02.2003"));
    // A kind whose connector this program lacks answers the same.
    vuskConnector::SetFactory(vuskConnector::Kind::Outlook, {});
    EXPECT_FALSE(connector.Connect(QStringLiteral("outlook://Kontakte")));
    EXPECT_EQ(connector.Message, QStringLiteral("Keine Klasse"));
}

TEST_F(Dispatcher, UnknownLocationKeepsTheCurrentConnector)
{
    ASSERT_TRUE(connector.Connect(QStringLiteral("outlook://Kontakte")));
    EXPECT_TRUE(connector.Connect(QStringLiteral("relative\\folder\\")));
    EXPECT_EQ(calls.made, 1);
    EXPECT_EQ(calls.connects,
              (QStringList{QStringLiteral("outlook://Kontakte"), QStringLiteral("relative\\folder\\")}));

    // The path connector, kept the same way, finds no root for such a location.
    connector.Disconnect();
    ASSERT_TRUE(connector.Connect(dir.path() + QStringLiteral("/")));
    EXPECT_FALSE(connector.Connect(QStringLiteral("relative\\folder\\")));
    EXPECT_EQ(connector.Message, QStringLiteral("Laufwerk existiert nicht"));
}

TEST_F(Dispatcher, SameLocationConnectsOnceUntilDisconnect)
{
    const QString where = QStringLiteral("outlook://Posteingang");
    EXPECT_TRUE(connector.Connect(where));
    EXPECT_TRUE(connector.Connect(where));
    EXPECT_EQ(connector.ListFolders(where), QStringList{QStringLiteral("Inbox")});
    EXPECT_EQ(calls.connects.size(), 1);
    EXPECT_EQ(calls.made, 1);

    // Another location of the same kind: the connector is kept and asked again.
    EXPECT_TRUE(connector.Connect(QStringLiteral("outlook://Kalender")));
    EXPECT_EQ(calls.made, 1);
    EXPECT_EQ(calls.connects.size(), 2);

    connector.Disconnect();
    EXPECT_EQ(calls.disconnects, 1);
    EXPECT_TRUE(connector.Connect(QStringLiteral("outlook://Kalender")));
    EXPECT_EQ(calls.made, 2);
    EXPECT_EQ(calls.connects.size(), 3);
}

TEST_F(Dispatcher, FailedConnectIsTriedAgain)
{
    calls.connectResult = false;
    const QString where = QStringLiteral("outlook://Posteingang");
    EXPECT_FALSE(connector.Connect(where));
    EXPECT_EQ(connector.Message, QStringLiteral("refused outlook://Posteingang"));
    EXPECT_TRUE(connector.ListItems(where).isEmpty());
    EXPECT_EQ(calls.connects.size(), 2);
    calls.connectResult = true;
    EXPECT_EQ(connector.ListItems(where).size(), 1);
    EXPECT_EQ(calls.made, 1);
}

TEST_F(Dispatcher, AnotherKindReplacesTheConnectorAndItsCache)
{
    dir.write(QStringLiteral("a.txt"), "a");
    const QString folder = dir.path() + QStringLiteral("/");
    ASSERT_EQ(connector.ListItems(folder).size(), 1);
    dir.write(QStringLiteral("b.txt"), "b");
    // Same kind: the scan is kept.
    ASSERT_EQ(connector.ListItems(folder).size(), 1);

    ASSERT_TRUE(connector.Connect(QStringLiteral("outlook://Posteingang")));
    EXPECT_EQ(calls.made, 1);
    // Back to a path: a new path connector with an empty cache.
    EXPECT_EQ(connector.ListItems(folder).size(), 2);
    // Back to Outlook: a new one there too.
    ASSERT_TRUE(connector.Connect(QStringLiteral("outlook://Posteingang")));
    EXPECT_EQ(calls.made, 2);
}

TEST_F(Dispatcher, MembersTheConnectorLacksGiveTheirDefaults)
{
    const QString item = QStringLiteral("outlook://Posteingang/abc.msg");
    EXPECT_FALSE(connector.GetItem(item, dir.file(QStringLiteral("x"))));
    EXPECT_FALSE(connector.DeleteItem(item));
    QString added = item;
    EXPECT_FALSE(connector.AddItem(added, dir.file(QStringLiteral("x"))));
    EXPECT_EQ(connector.SetDateTime(item, QStringLiteral("20200101000000UTC")), QStringLiteral("20200101000000UTC"));
}

TEST_F(Dispatcher, ChangedLocationOfAStoredItemReachesTheCaller)
{
    QString item = QStringLiteral("outlook://Posteingang");
    ASSERT_TRUE(connector.SetItem(item, dir.write(QStringLiteral("m.msg"), "m")));
    EXPECT_EQ(item, QStringLiteral("outlook://Posteingang/0001.msg"));
    EXPECT_EQ(connector.Message, QStringLiteral("stored"));
}

TEST_F(Dispatcher, SelectingAndExistsLeaveTheMessage)
{
    const QString where = QStringLiteral("outlook://Posteingang");
    QString item = where;
    ASSERT_TRUE(connector.SetItem(item, dir.write(QStringLiteral("m.msg"), "m")));
    ASSERT_EQ(connector.Message, QStringLiteral("stored"));
    EXPECT_FALSE(connector.SelectItem(where));
    EXPECT_TRUE(connector.Exists(where));
    EXPECT_EQ(connector.Message, QStringLiteral("stored"));
}

} // namespace

// A status handed over ahead stands for one SelectItem of its own location only; every other look reads the
// file. Two files of 3 and 5 bytes; the handed-over status says 99 bytes.
TEST(vuskConnectorKnownStatus, UsedOnceForItsLocationOnly)
{
    TempDir dir;
    const QString a = dir.write(QStringLiteral("a.txt"), "abc");
    const QString b = dir.write(QStringLiteral("b.txt"), "abcde");
    // Dated in the past: a file of this second would be waited for and read again.
    for (const QString& path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime));
    }
    FileSystem::Status told = FileSystem::status(a);
    ASSERT_TRUE(told.exists);
    told.size = 99;

    struct Step
    {
        bool tell;      // KnowStatus(a, told) before the look
        QString looked; // the location SelectItem looks at
        qint32 length;
    };
    const Step steps[] = {
        {true, a, 99}, // taken instead of a second read
        {false, a, 3}, // used up by the look before
        {true, b, 5},  // another location reads its file
        {false, a, 3}, // and the status of a is gone with that look
        {true, a, 99},
    };
    vuskConnector connector;
    for (const Step& step : steps) {
        if (step.tell)
            connector.KnowStatus(a, told);
        ASSERT_TRUE(connector.SelectItem(step.looked)) << step.looked.toStdString();
        EXPECT_EQ(connector.SelectedLength(), step.length) << step.looked.toStdString();
    }
    // Forgotten at once when no status is given.
    connector.KnowStatus(a, told);
    connector.KnowStatus(QString(), std::nullopt);
    ASSERT_TRUE(connector.SelectItem(a));
    EXPECT_EQ(connector.SelectedLength(), 3);
}
