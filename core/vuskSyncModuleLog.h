#pragma once

#include <QDate>
#include <QString>

// vuskSyncModule: keeping a configuration's log file short.
namespace vuskSyncModule {

// Drops the deeper levels of old lines: lines younger than 3 days stay; from 3 days on only levels 0 to 2,
// from 14 days on levels 0 and 1, from 28 days on level 0. Empty lines and separators ("-") always stay.
// A line's level is its number of three-blank indents where the text of a log line starts. The file is
// replaced in one step; any failure leaves it as it was.
void ThinHistory(const QString& path);
// The same, counting ages up to the given day.
void ThinHistory(const QString& path, const QDate& today);

} // namespace vuskSyncModule
