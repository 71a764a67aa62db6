#include "core/CommandAllowances.h"

#include "base/VisibleText.h"
#include "platform/RegistryStore.h"
#include "platform/UserAccount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <memory>

namespace CommandAllowances {

namespace {

constexpr int UsersHive = 1; // HKEY_CURRENT_USER
const QString AllowedKey = QStringLiteral("Software\\vusk\\Sync\\AllowedCommands");

std::unique_ptr<RegistryStore>& keptApart()
{
    static std::unique_ptr<RegistryStore> store;
    return store;
}

RegistryStore& store()
{
    const auto& apart = keptApart();
    return apart ? *apart : RegistryStore::instance();
}

// The file as it is on disk, links resolved, so one file has one allowance whatever road names it.
QString pathOf(const QString& configuration)
{
    const QString canonical = QFileInfo(configuration).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(configuration).absoluteFilePath()) : canonical;
}

// The value's name: the hash of the path and the command (value names ignore case; a path must not).
QString valueName(const QString& path, const QString& command)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(path.toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(command.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

// The last count characters of a text.
QString lastCharacters(const QString& text, qsizetype count)
{
    qsizetype at = text.size();
    for (qsizetype n = 0; n < count && at > 0; ++n) {
        --at;
        if (text.at(at).isLowSurrogate() && at > 0 && text.at(at - 1).isHighSurrogate())
            --at;
    }
    return text.mid(at);
}

} // namespace

bool IsAllowed(const QString& configuration, const QString& command)
{
    return IsGiven(configuration, command) && WhyNotTheUsersAlone(configuration).isEmpty();
}

QString WhyNotTheUsersAlone(const QString& configuration)
{
    const QString canonical = QFileInfo(configuration).canonicalFilePath();
    if (canonical.isEmpty())
        return configuration + QStringLiteral(" ist nicht da");
    return UserAccount::whyOthersMayChange(canonical);
}

bool IsGiven(const QString& configuration, const QString& command)
{
    if (configuration.isEmpty() || command.isEmpty())
        return false;
    const QString path = pathOf(configuration);
    const auto value = store().value(UsersHive, AllowedKey, valueName(path, command));
    // The value holds the path it was given for: a second look against a clash of hashes costs nothing.
    return value && value->type == RegistryStore::Sz && value->data == path + QChar(0);
}

void Allow(const QString& configuration, const QString& command)
{
    if (configuration.isEmpty() || command.isEmpty())
        return;
    const QString path = pathOf(configuration);
    RegistryStore& allowances = store();
    RegistryStore::Batch batch(allowances);
    allowances.createKey(UsersHive, QString(), AllowedKey);
    allowances.setValue(
        UsersHive, AllowedKey, valueName(path, command), RegistryStore::Value{RegistryStore::Sz, path + QChar(0)});
}

void Forget(const QString& configuration, const QString& command)
{
    if (configuration.isEmpty() || command.isEmpty())
        return;
    store().deleteValue(UsersHive, AllowedKey, valueName(pathOf(configuration), command));
}

void KeepIn(const QString& usersStore)
{
    auto& apart = keptApart();
    if (usersStore.isEmpty())
        apart.reset();
    else
        apart = std::make_unique<RegistryStore>(usersStore);
}

QString Visible(const QString& command)
{
    return VisibleText::Visible(command);
}

QString Question(const QString& configuration, const QString& command)
{
    // A command longer than this is shown with its end first: the part that runs last stays in sight.
    constexpr qsizetype LongCommand = 300;
    constexpr qsizetype EndShown = 80;
    const QString shown = Visible(command);
    const qsizetype length = VisibleText::Characters(command).size();
    QString text = QStringLiteral("Konfiguration: ") + Visible(configuration) + QStringLiteral("\n\nBefehl (") +
                   QLocale(QLocale::German).toString(length) + QStringLiteral(" Zeichen)");
    if (shown.size() > LongCommand)
        text += QStringLiteral(", sein Ende: …") + Visible(lastCharacters(command, EndShown)) +
                QStringLiteral("\n\nDer ganze Befehl");
    return text + QStringLiteral(": ") + shown;
}

} // namespace CommandAllowances
