#pragma once

#include <QString>
#include <QStringList>

// Dial-up entries by name: NetworkManager's dial-up and tunnel profiles (mobile broadband, PPPoE, ADSL,
// VPN, WireGuard). Where NetworkManager is missing there are no entries and dialling fails with a message.
namespace StdPPP {

// Reads the active dial-up connections into the process-wide list.
void RefreshConnections();
// The active dial-up connections as last read.
QStringList Connections();
int ConnectionCount();

// Brings the entry up and waits until it is connected or has failed; true when connected. An entry that
// does not exist (or no NetworkManager) shows "PPP-Fehler" and gives false.
bool Dial(const QString& entry);
// Takes down the connection this program dialled, when it is still active; a connection somebody else
// made is left alone.
void HangUp();
// The entries' names, each followed by LF; "" when there are none.
QString ListEntries();

} // namespace StdPPP
