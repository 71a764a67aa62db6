#pragma once

#include "support/TempDir.h"
#include "transport/vuskConnector.h"

#include <QString>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// One place a connector reaches, set up for the behaviour suite: the location of an empty test folder, and
// the same folder on this computer so the suite can lay out and look at files behind the connector's back.
class ConnectorPeer
{
public:
    virtual ~ConnectorPeer() = default;
    // Starts what the connector talks to; false with the reason in error.
    virtual bool start(QString& error) = 0;
    // The test folder as a location of the connector's kind, with its trailing separator.
    virtual QString root() const = 0;
    // The same folder on disk, with a trailing "/".
    virtual QString disk() const = 0;
    // A location of this kind that cannot be reached.
    virtual QString unreachable() const = 0;
    // The connector offers SelectItem and SetDateTime.
    virtual bool describesItems() const = 0;
    // SetDateTime changes the item's date (else it only reports the date the item has).
    virtual bool setsDates() const { return true; }
    // The connector stores, fetches and deletes items (else it only lists and describes them).
    virtual bool storesItems() const { return true; }
    // Connect finds out whether the place can be reached (else the first listing does).
    virtual bool connectChecksReach() const { return true; }
};

struct ConnectorKind
{
    const char* name;
    std::function<std::unique_ptr<ConnectorPeer>()> make;
};

// Test names read "…/Ftp  # GetParam() = Ftp", the same in every run.
inline void PrintTo(const ConnectorKind& kind, std::ostream* os)
{
    *os << kind.name;
}

inline std::string ConnectorKindName(const testing::TestParamInfo<ConnectorKind>& info)
{
    return info.param.name;
}

// The contract of vuskConnectorBackend, run through the dispatcher against every connector. Each
// connector's own test file instantiates it:
//   INSTANTIATE_TEST_SUITE_P(Path, ConnectorSuite, testing::Values(ConnectorKind{"Path", ...}), ConnectorKindName);
class ConnectorSuite : public testing::TestWithParam<ConnectorKind>
{
protected:
    void SetUp() override;

    // Writes a file below the test folder directly on disk.
    void put(const QString& relative, const QByteArray& bytes) const;
    QByteArray onDisk(const QString& relative) const;
    bool existsOnDisk(const QString& relative) const;
    // A local file outside the test folder with the given bytes.
    QString localFile(const QString& name, const QByteArray& bytes) const;

    std::unique_ptr<ConnectorPeer> peer;
    TempDir local;
    vuskConnector connector;
};

// Names that have broken connectors elsewhere: blanks (several in a row), umlauts, "%", "#", quotes, a long
// name, two names that differ only in case, and characters outside Windows-1252.
QStringList hostileNames();
