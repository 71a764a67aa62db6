#pragma once

#include "transport/vuskConnection.h"

#include <QList>
#include <QPair>
#include <QStringList>

// Records the events a connection raises, in order.
class ConnectionEvents
{
public:
    explicit ConnectionEvents(vuskConnection& connection)
    {
        QObject::connect(&connection, &vuskConnection::ProgressBytes, [this](qint64& bytes, qint64& total) {
            progress.append({bytes, total});
        });
        QObject::connect(&connection, &vuskConnection::StatusText, [this](QString& text) { status.append(text); });
        QObject::connect(&connection, &vuskConnection::Closed, [this]() { ++closed; });
    }

    QList<QPair<qint64, qint64>> progress;
    QStringList status;
    int closed = 0;
};
