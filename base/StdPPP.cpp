/*
 * Dials and hangs up NetworkManager's dial-up entries and keeps two process-wide values: the
 * active names as last read and the entry dialled here. Dial checks that the entry exists, brings
 * it up, remembers it on success and rereads the active names. HangUp relies on that remembered
 * name. Connections and ConnectionCount only report the stored list, so call RefreshConnections
 * first when current data matters.
 */
#include "base/StdPPP.h"

#include "base/Prompter.h"
#include "base/StdLog.h"
#include "platform/NetworkManager.h"

namespace StdPPP {

namespace {

QStringList& active()
{
    static QStringList list;
    return list;
}

// The entry this program dialled: hanging up must never end a connection somebody else made.
QString& dialled()
{
    static QString entry;
    return entry;
}

// Dial-up entries only: a wired or wireless profile is no phone-book entry.
QStringList dialUpNames(bool activeOnly)
{
    QStringList names;
    const auto list = NetworkManager::connections(activeOnly);
    // When no list can be had the result is empty, so callers see no entries instead of an error.
    if (!list)
        return names;
    for (const NetworkManager::Connection& c : *list) {
        if (NetworkManager::isDialUpType(c.type))
            names.append(c.name);
    }
    return names;
}

} // namespace

void RefreshConnections()
{
    active() = dialUpNames(true);
}

QStringList Connections()
{
    return active();
}

int ConnectionCount()
{
    return int(active().size());
}

bool Dial(const QString& entry)
{
    if (!NetworkManager::available() || !dialUpNames(false).contains(entry)) {
        StdLog::WriteLog(NetworkManager::available() ? QStringLiteral("PPP: no dial-up entry \"") + entry + u'"'
                                                     : QStringLiteral("PPP: NetworkManager (nmcli) is not available"),
                         0,
                         StdLog::LogKind::Error);
        Prompter::MsgBox(QStringLiteral("PPP-Fehler"));
        return false;
    }
    const bool connected = NetworkManager::up(entry);
    if (connected)
        dialled() = entry;
    // Reread after a failure too, so the stored list shows the state after the attempt.
    RefreshConnections();
    return connected;
}

void HangUp()
{
    // The dialled connection may have ended in the meantime, so the active names are read afresh
    // before deciding whether to take it down.
    RefreshConnections();
    if (!dialled().isEmpty() && active().contains(dialled()))
        NetworkManager::down(dialled());
    dialled().clear();
}

QString ListEntries()
{
    QString result;
    for (const QString& name : dialUpNames(false))
        result += name + u'\n';
    return result;
}

} // namespace StdPPP
