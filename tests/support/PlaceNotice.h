#pragma once

#include <QRegularExpression>
#include <QString>

// What a run of `sync` printed on stderr without the line a user's first run of a program that lies where
// others may change it rightly gives (a checkout below /tmp): that notice is no failure of the run, and a test
// that wants a run's stderr empty, or a sentence alone on it, judges what is left.
inline QString withoutPlaceNotice(QString err)
{
    static const QRegularExpression notice(
        QStringLiteral("^sync: Dieses Programm wird nicht beim Desktop angemeldet \\(keine Dateizuordnung, keine "
                       "Desktop-Dateien, kein Autostart\\): [^\n]*\n"),
        QRegularExpression::MultilineOption);
    return err.remove(notice);
}
