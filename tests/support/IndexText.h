#pragma once

#include <QByteArray>
#include <QString>

// An index's text as an earlier version saves it: its last line without the sum of the records. A test that sets
// a field of an index by hand drops the sum with it, so that the index stands for the earlier version's save it
// shows and does not read as a damaged one.
inline QByteArray withoutSum(QByteArray index)
{
    const qsizetype lastLine = index.lastIndexOf('\n', index.size() - 2) + 1;
    const qsizetype sum = index.indexOf("|Sum=", lastLine);
    if (sum >= 0 && index.indexOf("|Type=indexend|", lastLine) >= 0) {
        const qsizetype end = index.indexOf('\r', sum);
        index.remove(sum, (end < 0 ? index.size() - 1 : end) - sum);
    }
    return index;
}

inline QString withoutSum(const QString& index)
{
    return QString::fromUtf8(withoutSum(index.toUtf8()));
}
