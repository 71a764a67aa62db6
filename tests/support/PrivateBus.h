#pragma once

#include <QProcess>
#include <QString>

// A dbus-daemon of the test's own, listening on a socket in the given folder; stopped with the object.
class PrivateBus
{
public:
    explicit PrivateBus(const QString& folder);
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The bus address ("unix:path=..."), "" when the daemon did not start.
    QString address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};
