#pragma once

#include "base/StdLog.h"
#include "base/StdModulText.h"

#include <QString>

// Small judgements of an HTTP answer shared by the web branches of the connection.
namespace WebAnswer {

inline bool success(qint16 status)
{
    return status / 100 == 2;
}

// The answer's body into the log at the network level, line by line.
inline void logBodyLines(const QString& document)
{
    QString text = document;
    while (!text.isEmpty())
        StdLog::WriteLog(StdModul::GetLine(text), 3);
}

} // namespace WebAnswer
