// The expiry of backup sets on a web folder whose save of the version list fails (the server's 503, or the answer
// lost): the command names the list it did not save and fails, and the list never names a set whose index is gone.
#include "ExchangeKinds.h"
#include "RunComputer.h"

#include "base/StdModul.h"
#include "base/TextFile.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QDateTime kMonday(QDate(2023, 3, 6), QTime(10, 15, 30));
const QDateTime kTuesday(QDate(2023, 3, 7), QTime(8, 0, 2));
const QString kNone = QStringLiteral("keine Anfrage heißt so");
// The upload of a save of the version list.
const QString kListSave = QStringLiteral(R"(^PUT \S*/index\.dat\.versions\.upload~)");

std::string eventsOf(const RunComputer& c)
{
    return c.recorder.events.join(u'\n').toStdString();
}

class VersionListSave : public ::testing::TestWithParam<RequestFront::Failure>
{
protected:
    TempDir root;
    TempDir computers;
    ExchangeServer server{ExchangeKind::WebDav};
    std::unique_ptr<RunComputer> a;

    // Four backups: three sets behind the live one.
    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_TRUE(server.failRequest(1, RequestFront::Failure::LoseAnswer, kNone)) << server.error.toStdString();
        a = std::make_unique<RunComputer>(computers, QStringLiteral("a"), server.location());
        a->settings().typ = QStringLiteral("galdern");
        a->settings().FilePattern = QStringLiteral("[ID][EXT]");
        const char* contents[] = {"eins", "zwei", "drei", "vier"};
        for (int n = 0; n < 4; ++n) {
            a->write(QStringLiteral("a.txt"), contents[n], kMonday.addDays(n));
            a->write(QStringLiteral("neu %1.txt").arg(n), contents[n], kTuesday.addDays(n));
            a->recorder.clear();
            a->engine().Galdern(QStringLiteral("scanadd version"), QString());
            ASSERT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
        }
        a->recorder.clear();
    }
    // The sets the list on the server names (the old index of each, the newest one being the live index).
    QStringList listedSets() const
    {
        QString text;
        TextFile::read(server.disk() + QStringLiteral("index.dat.versions"), text);
        QStringList sets;
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            if (StdModul::GetPropertyValue(line, QStringLiteral("Type")) == QLatin1String("version"))
                sets << StdModul::GetPropertyValue(line, QStringLiteral("DataFile"));
        }
        return sets;
    }
    // Each set the list names has its index (all but the newest, whose index is the live one).
    void everyListedSetHasItsIndex() const
    {
        const QStringList sets = listedSets();
        ASSERT_FALSE(sets.isEmpty());
        for (const QString& set : sets.first(sets.size() - 1))
            EXPECT_TRUE(QFileInfo::exists(server.disk() + set)) << set.toStdString() << " is listed, its index gone";
    }
};

} // namespace

TEST_P(VersionListSave, AListNotSavedIsNamedAndNamesNoSetWhoseIndexIsGone)
{
    ASSERT_EQ(listedSets().size(), 4);
    a->settings().BackupCycles = 1;
    server.failRequest(1, GetParam(), kListSave);
    a->engine().DeleteVersions(QStringLiteral("*"));
    ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(*a);
    EXPECT_FALSE(a->recorder.errors.filter(QStringLiteral("index.dat.versions nicht gespeichert: ")).isEmpty())
        << eventsOf(*a);
    everyListedSetHasItsIndex();
    EXPECT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock")));

    // The next expiry does what was left.
    a->recorder.clear();
    a->engine().DeleteVersions(QStringLiteral("*"));
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
    EXPECT_EQ(listedSets().size(), 1);
    everyListedSetHasItsIndex();
}

// A title and "Läuft nie ab" whose list was not saved fail with the reason.
TEST_P(VersionListSave, ATitleOrAnExpiryMarkNotSavedFails)
{
    const QString set = listedSets().value(0);
    ASSERT_FALSE(set.isEmpty());
    server.failRequest(1, GetParam(), kListSave);
    a->engine().VersionSetTitle(set, QStringLiteral("Titel"));
    ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(*a);
    EXPECT_FALSE(a->recorder.errors.filter(QStringLiteral("index.dat.versions nicht gespeichert: ")).isEmpty())
        << eventsOf(*a);

    a->recorder.clear();
    server.failRequest(1, GetParam(), kListSave);
    a->engine().VersionSetExpiration(set, true);
    ASSERT_FALSE(server.failed().isEmpty()) << eventsOf(*a);
    EXPECT_FALSE(a->recorder.errors.filter(QStringLiteral("index.dat.versions nicht gespeichert: ")).isEmpty())
        << eventsOf(*a);
    EXPECT_FALSE(QFileInfo::exists(server.disk() + QStringLiteral("index.dat.lock")));

    a->recorder.clear();
    a->engine().VersionSetTitle(set, QStringLiteral("Titel"));
    EXPECT_TRUE(a->recorder.errors.isEmpty()) << eventsOf(*a);
}

INSTANTIATE_TEST_SUITE_P(Apache,
                         VersionListSave,
                         ::testing::Values(RequestFront::Failure::ServerError, RequestFront::Failure::LoseAnswer),
                         [](const auto& info) {
                             return std::string(info.param == RequestFront::Failure::ServerError ? "ServerError"
                                                                                                 : "AnswerLost");
                         });
