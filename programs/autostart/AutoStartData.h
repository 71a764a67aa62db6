#pragma once

#include <QString>

// One command of a list of autostart.ini.
class AutoStartData
{
public:
    // The line exactly as read (not trimmed).
    QString Befehl;
    // The text of the command's row in the progress list; "" = the command gets no row.
    QString Caption;
    // The number of the command's row in the progress list; 0 while it has none.
    qint32 Zeile = 0;
};
