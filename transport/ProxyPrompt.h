#pragma once

#include <QString>

// The controls of the connection-failed dialog that the HTTP client fills before the modal show and reads
// afterwards.
struct StdProxyFields
{
    QString Caption;
    bool C_OfflineVisible = false; // offer "Offline arbeiten"
    // Before the show: the proxy in use (a proxy text); afterwards: "" when "Proxy-Server verwenden" is
    // unticked, else the scrambled user ":" scrambled password "@" server ":" port.
    QString Proxy;
    bool SaveProxy = false; // "Einstellung speichern" ticked
    // Why the request failed: its status (0 no connection or answer, 403, 407) and the client's error text.
    qint16 Status = 0;
    QString Reason;
    // After the show: "" Abbrechen, "-" Offline arbeiten, anything else (namely "*") Wiederholen.
    QString Tag;
};

// The connection-failed dialog as the transport layer sees it. The program installs the real dialog at
// start; tests install a scripted one; without either, ProxyPromptUnattended answers.
class ProxyPrompt
{
public:
    virtual ~ProxyPrompt() = default;

    // Shows the dialog modally; fields.Tag, fields.Proxy and fields.SaveProxy hold the answer afterwards.
    virtual void ShowProxy(StdProxyFields& fields) = 0;

    // The installed dialog, or the unattended answer when none is installed.
    static ProxyPrompt& Current();
    // Installs a dialog for the whole process (not owned); nullptr goes back to the unattended answer.
    static void Install(ProxyPrompt* prompt);
};

// For runs without anyone at the screen: "Abbrechen", written to the log as a warning.
class ProxyPromptUnattended : public ProxyPrompt
{
public:
    void ShowProxy(StdProxyFields& fields) override;
};
