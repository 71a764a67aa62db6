#pragma once

#include "RunComputer.h"

#include "support/TempDir.h"

#include <QDir>
#include <QString>

// Two computers A and B on one local exchange folder, in a place of their own, each with the flags given.
struct TwoOnOneFolder
{
    explicit TwoOnOneFolder(const QString& flags = {})
    {
        if (flags.isEmpty())
            return;
        a.settings().flags = flags;
        b.settings().flags = flags;
    }

    TempDir place;
    QString exchange = made(place.file(QStringLiteral("exchange")));
    RunComputer a{place, QStringLiteral("a"), exchange};
    RunComputer b{place, QStringLiteral("b"), exchange};

private:
    static QString made(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }
};
