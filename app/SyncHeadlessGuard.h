#pragma once

#include <QObject>

// Without a display nobody can choose in a popup menu or answer a modal window, and the program would wait
// for ever. While the guard lives, each menu or modal dialog that opens all the same is closed again at
// once (a dialog as by "Abbrechen"), and stderr says what was refused.
class SyncHeadlessGuard : public QObject
{
public:
    SyncHeadlessGuard();
    ~SyncHeadlessGuard() override;
    SyncHeadlessGuard(const SyncHeadlessGuard&) = delete;
    SyncHeadlessGuard& operator=(const SyncHeadlessGuard&) = delete;

    // How many menus and dialogs were refused: a command that needed one was not carried out.
    int Refused() const { return m_refused; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_refused = 0;
};
