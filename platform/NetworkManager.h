#pragma once

#include <QList>
#include <QString>

#include <optional>

// NetworkManager's connection profiles through its command-line client, in place of the dial-up phone
// book: profiles are listed, brought up and down by name. The client is started without a shell.
namespace NetworkManager {

// The client program ("nmcli", searched in PATH, by default).
QString program();
void setProgram(const QString& path);
// True when the client program can be found.
bool available();

struct Connection
{
    QString name;
    QString type; // NetworkManager's type name: "gsm", "pppoe", "vpn", ...
};

// The profiles (all, or only the active ones) in the client's order; nothing when the client is missing
// or fails.
std::optional<QList<Connection>> connections(bool activeOnly);

// Brings the profile up and waits until it is connected or has failed (at most timeoutSeconds).
bool up(const QString& name, int timeoutSeconds = 90);
// Takes the profile down without waiting for the line to be released.
bool down(const QString& name);

// Types that stand for dial-up and tunnel entries of a phone book.
bool isDialUpType(const QString& type);

} // namespace NetworkManager
