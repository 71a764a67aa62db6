#include "core/CommandAllowances.h"

#include "platform/RegistryStore.h"
#include "platform/UserAccount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <iterator>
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

// Whether a character shows as itself: not as nothing, as a plain blank it is not, or on top of its neighbour.
bool showsAsItself(char32_t code)
{
    if (code == U' ')
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Mark_NonSpacing: // combining marks and variation selectors
    case QChar::Mark_Enclosing:
        return false;
    default:
        break;
    }
    // Letters and symbols drawn as blanks: the Hangul fillers and the braille pattern without dots.
    static constexpr char32_t Blanks[] = {0x115F, 0x1160, 0x2800, 0x3164, 0xFFA0};
    return std::find(std::begin(Blanks), std::end(Blanks), code) == std::end(Blanks);
}

QString escaped(char32_t code)
{
    return QStringLiteral("\\u{") + QString::number(uint(code), 16).toUpper().rightJustified(4, u'0') +
           QLatin1Char('}');
}

// The characters of a text, a pair of surrogates as one; a lone surrogate stays as it is.
QList<char32_t> charactersOf(const QString& text)
{
    QList<char32_t> codes;
    codes.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            codes.append(QChar::surrogateToUcs4(*it, *(it + 1)));
            ++it;
        } else {
            codes.append(it->unicode());
        }
    }
    return codes;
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
    const QList<char32_t> codes = charactersOf(command);
    QString shown;
    shown.reserve(command.size());
    for (qsizetype i = 0; i < codes.size();) {
        const char32_t code = codes.at(i);
        if (showsAsItself(code)) {
            shown += QString::fromUcs4(&code, 1);
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < codes.size() && codes.at(i + run) == code)
            ++run;
        shown += escaped(code);
        if (run > 1)
            shown += QChar(0x00D7) + QString::number(run);
        i += run;
    }
    return shown;
}

QString Question(const QString& configuration, const QString& command)
{
    // A command longer than this is shown with its end first: the part that runs last stays in sight.
    constexpr qsizetype LongCommand = 300;
    constexpr qsizetype EndShown = 80;
    const QString shown = Visible(command);
    const qsizetype length = charactersOf(command).size();
    QString text = QStringLiteral("Konfiguration: ") + Visible(configuration) + QStringLiteral("\n\nBefehl (") +
                   QLocale(QLocale::German).toString(length) + QStringLiteral(" Zeichen)");
    if (shown.size() > LongCommand)
        text += QStringLiteral(", sein Ende: …") + Visible(lastCharacters(command, EndShown)) +
                QStringLiteral("\n\nDer ganze Befehl");
    return text + QStringLiteral(": ") + shown;
}

} // namespace CommandAllowances
