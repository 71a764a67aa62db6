#pragma once

#include "core/SyncEngineEvents.h"

#include <cstdio>

// An engine's owner for whole runs in the benches: counts the errors of a run and prints the first five.
class EngineErrorCounter : public SyncEngineEvents
{
public:
    int errors = 0;
    void ListError(const QString& msg) override
    {
        if (++errors <= 5)
            std::fprintf(stderr, "error: %s\n", msg.toUtf8().constData());
    }
    void ListEndAction(const QString& errtxt) override
    {
        if (!errtxt.isEmpty())
            ListError(errtxt);
    }
};
