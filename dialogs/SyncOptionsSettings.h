#pragma once

#include <QString>

class QWidget;
class SyncOptions;

// What the options need of the main window: its current proxy and difference program, and the steps it
// takes after the settings were stored.
class SyncOptionsHost
{
public:
    virtual ~SyncOptionsHost() = default;

    virtual QString Proxy() const = 0;
    virtual QString DiffPgm() const = 0;
    // Applies the stored global settings (proxy, log level, difference program, flags, start list).
    virtual void LoadGlobalSettings() = 0;
    // True while a configuration is open (its name is not empty).
    virtual bool ConfigurationOpen() const = 0;
    virtual void ShowStart() = 0;
    // The loaded language changed: captions anew, then a refresh.
    virtual void LanguageChanged() = 0;
};

// Filling the options from the stores and writing them back after "Ok".
namespace SyncOptionsSettings {

// The proxy fields of a proxy text "[user:password@]server[:port]" (user and password scrambled).
struct ProxyFields
{
    bool on = false;
    QString server;
    QString port;
    QString user;
    QString password;
};
ProxyFields SplitProxy(const QString& proxy);
QString JoinProxy(const ProxyFields& fields);

// [Global] "Flags" with the words of the cache page set anew; every other word stays.
QString CacheFlags(const QString& flags, bool loadOnce, bool scanConfig, bool scanPreview, bool scanAction);

// 1 ticked, 0 unticked, 2 grey: the encrypt and decrypt verbs of the registry store.
qint16 CryptVerbsState();
// The commands the verbs run: the program in double quotes, the switch and "%1" in double quotes.
QString CryptCommand(const QString& verb);

// A Sync-ID names a folder below the data folder: one plain name, no separator, no "." or "..", no
// control character.
bool IsPlainName(const QString& id);

// Fills the form from the stores and the host.
void Fill(SyncOptions& form, const SyncOptionsHost& host);
// Writes the settings of the form after "Ok", in order: flags, proxy, difference program, the host's
// global settings, registrations, Sync-ID, start page, language.
void Store(const SyncOptions& form, SyncOptionsHost& host);
// Fills, shows the form modally over owner and stores after "Ok"; true when "Ok" was pressed.
bool Show(QWidget* owner, SyncOptionsHost& host);

} // namespace SyncOptionsSettings
