#pragma once

#include "StoreFixture.h"

#include "RunComputer.h"
#include "outlook/vuskConnector_Outlook.h"
#include "platform/mailstore/ItemKey.h"
#include "platform/mailstore/MailFolder.h"
#include "platform/mailstore/MailItem.h"
#include "platform/mailstore/MailStore.h"
#include "transport/vuskConnector.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <memory>

namespace TwoComputers {

inline QString idOf(const char* key)
{
    return ItemKey::EntryId(QString::fromUtf8(key));
}

inline QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace TwoComputers

// Two computers, each with its own store, share a local exchange folder; their contacts, calendar and
// inbox are items of the configuration.
class TwoComputersWithOutlook : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        vuskConnector_Outlook::Register();
        exchange = startExchange();
        if (HasFailure())
            return;
        a = std::make_unique<RunComputer>(dir, QStringLiteral("a"), exchange);
        b = std::make_unique<RunComputer>(dir, QStringLiteral("b"), exchange);
        for (RunComputer* c : {a.get(), b.get()}) {
            on(*c);
            ASSERT_TRUE(MailStore::Open());
            configure(c->settings());
        }
    }
    // The exchange folder's location: a local folder, unless a suite serves it otherwise.
    virtual QString startExchange()
    {
        const QString folder = dir.file(QStringLiteral("austausch/"));
        QDir().mkpath(folder);
        return folder;
    }
    // The configuration both computers run.
    virtual void configure(SyncDocument& doc)
    {
        doc.flags = QStringLiteral("zip encrypt");
        doc.EncryptExtension = QStringLiteral(".bf");
        doc.SavedKey = QStringLiteral("Schlüssel für alle");
        for (const char* folder : {"outlook:///contacts/", "outlook:///calendar/", "outlook:///inbox/"})
            doc.RootItem->NewItem(QStringLiteral("Path"), QLatin1String(folder), QStringLiteral("scan"), QString());
    }
    void TearDown() override
    {
        vuskConnector::SetFactory(vuskConnector::Kind::Outlook, {});
        StoreFixture::TearDown();
    }
    QString storeOf(const RunComputer& c) const { return c.docs() + QStringLiteral("../mail"); }
    // The contacts anna and bert made on A, and both computers' runs after it.
    void twoContactsInStep()
    {
        for (const char* name : {"anna", "bert"})
            fixture(QStringLiteral("vcard"),
                    storeOf(*a) + QStringLiteral("/Persönliche Ordner/Kontakte/%1.vcf").arg(QLatin1String(name)),
                    QStringLiteral(R"({"uid": "%1", "fn": "%1"})").arg(QLatin1String(name)).toUtf8());
        run(*a, kDeleteBothWays);
        run(*b, kDeleteBothWays);
    }
    void on(const RunComputer& c) { qputenv("VUSK_MAIL_ROOT", storeOf(c).toLocal8Bit()); }
    void run(RunComputer& c, const QString& flags = QStringLiteral("scanadd"))
    {
        on(c);
        c.run(flags);
        EXPECT_TRUE(c.recorder.errors.isEmpty()) << c.recorder.errors.join(QLatin1Char('\n')).toStdString();
        for (const QString& result : c.recorder.results)
            EXPECT_FALSE(result.contains(QLatin1String("Fehler")))
                << c.recorder.events.join(QLatin1Char('\n')).toStdString();
    }
    std::shared_ptr<MailItem> find(const RunComputer& c, const char* key)
    {
        on(c);
        return MailStore::Open()->GetItemFromID(TwoComputers::idOf(key));
    }
    // Every file of both stores and the exchange folder with its bytes.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        for (const QString& folder : {storeOf(*a), storeOf(*b), exchange})
            for (const QString& name : filesBelow(folder))
                if (!name.endsWith(QLatin1String("itemtype")))
                    files.insert(folder + name, TwoComputers::bytesOf(folder + QLatin1Char('/') + name));
        return files;
    }

    // A run that ends well and finds nothing changed that it cannot decide.
    void settledRun(RunComputer& c)
    {
        run(c);
        EXPECT_FALSE(reportedFailure(c)) << c.recorder.events.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(c.recorder.events.join(QLatin1Char('\n')).contains(QStringLiteral("keine Aktion")))
            << c.recorder.events.join(QLatin1Char('\n')).toStdString();
    }
    int countOf(const RunComputer& c, int folder)
    {
        on(c);
        return MailStore::Open()->GetDefaultFolder(folder)->ItemCount();
    }
    QStringList idsOf(const RunComputer& c, int folder)
    {
        on(c);
        const auto f = MailStore::Open()->GetDefaultFolder(folder);
        QStringList ids;
        for (int n = 1; n <= f->ItemCount(); ++n)
            ids << f->Item(n)->EntryID();
        ids.sort();
        return ids;
    }
    // The files of both stores and the exchange folder that are new, gone or changed since the snapshot.
    QStringList changedSince(const QMap<QString, QByteArray>& before) const
    {
        const auto after = snapshot();
        QStringList changed;
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            if (!before.contains(it.key()) || before.value(it.key()) != it.value())
                changed << it.key();
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            if (!after.contains(it.key()))
                changed << it.key();
        return changed;
    }
    // The files of a computer's inbox by name: a flag lives in the name.
    QStringList inboxFiles(const RunComputer& c) const
    {
        QStringList names = filesBelow(storeOf(c) + QStringLiteral("/Persönliche Ordner/Posteingang"))
                                .filter(QRegularExpression(QStringLiteral("^(cur|new)/")));
        return names;
    }

    QString exchange;
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;
};
