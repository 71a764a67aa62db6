#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QThread;

// A service manager that speaks the part of systemd's D-Bus interface the system uses
// (org.freedesktop.systemd1: LoadUnit, GetUnit, StartUnit, StopUnit, Reload, EnableUnitFiles,
// DisableUnitFiles; the units' ActiveState, LoadState and FragmentPath). It serves on a bus of the test
// from a thread of its own, so it answers while the test waits. A unit exists when its file lies in the
// unit folder. As systemd does, the stop of an active unit runs its ExecStop= as the unit file and the
// drop-ins of the runtime folder ($XDG_RUNTIME_DIR/systemd/user/UNIT.d/*.conf) give it, the drop-ins as
// the last Reload found them. This machine runs no systemd of its own for the user.
class FakeSystemd
{
public:
    FakeSystemd(const QString& busAddress, const QString& unitFolder);
    ~FakeSystemd();
    FakeSystemd(const FakeSystemd&) = delete;
    FakeSystemd& operator=(const FakeSystemd&) = delete;

    bool serving() const;

    void setActiveState(const QString& unit, const QString& state);
    QString activeState(const QString& unit) const;
    // After a stop request the unit reads "deactivating" this many times, then "inactive"; -1 never stops.
    void setStopReads(const QString& unit, int reads);

    // A unit whose file lies elsewhere (installed by a package).
    void addPackagedUnit(const QString& unit, const QString& file);

    // The manager calls that change something, in order, as "Method arg arg" (not LoadUnit and GetUnit).
    QStringList calls() const;
    // How often the unit's state was read.
    int stateReads(const QString& unit) const;
    // The stop actions the stops ran, as "UNIT: COMMAND".
    QStringList stopActions() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    QThread* thread_;
    bool serving_ = false;
};
