#pragma once

#include "ExchangeKinds.h"
#include "RunComputer.h"

#include <gtest/gtest.h>

#include <memory>

// Two computers a and b sharing an exchange folder of the parameter's kind on its real server, each with plain
// data files or with data files zipped and encrypted as the parameter says.
class TwoComputers : public ::testing::TestWithParam<ExchangeParam>
{
protected:
    TempDir root;
    ExchangeServer server{GetParam().kind};
    std::unique_ptr<RunComputer> a;
    std::unique_ptr<RunComputer> b;

    void SetUp() override
    {
        startOrSkip(server, root);
        if (IsSkipped() || HasFailure())
            return;
        a = computer(QStringLiteral("a"));
        b = computer(QStringLiteral("b"));
    }

    // One more computer on the same folder, its data files as the parameter says.
    std::unique_ptr<RunComputer> computer(const QString& name)
    {
        auto c = std::make_unique<RunComputer>(root, name, server.location());
        if (GetParam().packed) {
            SyncDocument& doc = c->settings();
            doc.flags = QStringLiteral("zip encrypt");
            doc.EncryptExtension = QStringLiteral(".bf");
            doc.SavedKey = QStringLiteral("Schlüssel für alle");
        }
        return c;
    }
};
