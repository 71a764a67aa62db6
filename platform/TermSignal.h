#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM as a Qt signal while an object of this class lives: the handler only writes to a pipe, and
// received() comes from the event loop. The former handling is restored when the object goes. One
// object at a time per process.
class TermSignal : public QObject
{
    Q_OBJECT

public:
    explicit TermSignal(QObject* parent = nullptr);
    ~TermSignal() override;
    TermSignal(const TermSignal&) = delete;
    TermSignal& operator=(const TermSignal&) = delete;

Q_SIGNALS:
    void received();

private:
    QSocketNotifier* m_notifier = nullptr;
};
