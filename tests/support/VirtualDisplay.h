#pragma once

#include <QProcess>
#include <QString>

// An X server of the test's own (Xvfb) on a display it picked itself, while this lives.
class VirtualDisplay
{
public:
    explicit VirtualDisplay(const QString& screen);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when no server started; then why() says why.
    QString display() const { return display_; }
    QString why() const { return why_; }

private:
    // Starts one server and waits until a client is answered on its display; false with why_ set otherwise.
    bool start(const QString& screen);
    void stop();
    QProcess xvfb_;
    QString display_;
    QString why_;
};
