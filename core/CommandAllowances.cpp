#include "core/CommandAllowances.h"

#include "base/StdRegistry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace CommandAllowances {

namespace {

const QString AllowedKey = QStringLiteral("Software\\vusk\\Sync\\AllowedCommands");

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

} // namespace

bool IsAllowed(const QString& configuration, const QString& command)
{
    if (configuration.isEmpty() || command.isEmpty())
        return false;
    const QString path = pathOf(configuration);
    // The value holds the path it was given for: a second look against a clash of hashes costs nothing.
    return StdRegistry::ReadValue(StdRegistry::HKEY_CURRENT_USER, AllowedKey, valueName(path, command)) == path;
}

void Allow(const QString& configuration, const QString& command)
{
    if (configuration.isEmpty() || command.isEmpty())
        return;
    const QString path = pathOf(configuration);
    StdRegistry::WriteText(StdRegistry::HKEY_CURRENT_USER, AllowedKey, valueName(path, command), path);
}

QString Visible(const QString& command)
{
    QString shown;
    shown.reserve(command.size());
    for (auto it = command.cbegin(); it != command.cend(); ++it) {
        char32_t code = it->unicode();
        if (it->isHighSurrogate() && it + 1 != command.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        const QChar::Category category = QChar::category(code);
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format ||
                            category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
                            category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned;
        if (hidden)
            shown += QStringLiteral("\\u{") + QString::number(uint(code), 16).toUpper().rightJustified(4, u'0') +
                     QLatin1Char('}');
        else
            shown += QString::fromUcs4(&code, 1);
    }
    return shown;
}

} // namespace CommandAllowances
