#include "core/SideFiles.h"

#include "base/StdModulFiles.h"
#include "base/StdModulValues.h"
#include "core/PathNames.h"
#include "platform/FileSystem.h"

#include <QRegularExpression>

namespace SideFiles {

namespace {

// The longest file name most file systems and servers take, in bytes.
constexpr qsizetype MaxNameBytes = 255;

QString cutToBytes(const QString& name, qsizetype bytes)
{
    QString cut = name;
    while (!cut.isEmpty() && cut.toUtf8().size() > bytes) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate())
            cut.chop(1);
    }
    return cut;
}

} // namespace

QString NewName(const QString& target, int digits)
{
    return NameWith(target, StdModul::RandomHex(digits));
}

QString NameWith(const QString& target, const QString& digits)
{
    const QString suffix = QStringLiteral(".~") + digits;
    const QString name = PathNames::FileName(target);
    return PathNames::ParentPath(target) + cutToBytes(name, MaxNameBytes - suffix.size()) + suffix;
}

QString NewLocalName(const QString& target)
{
    for (;;) {
        const QString side = NewName(target, 6);
        if (!FileSystem::present(side))
            return side;
    }
}

bool LooksLikeSideName(const QString& name)
{
    // The form ends in "~" and six or eight hex digits: most names are told apart without the expression.
    const qsizetype tail = name.size() - name.lastIndexOf(QLatin1Char('~'));
    if (tail != 7 && tail != 9)
        return false;
    static const QRegularExpression form(QStringLiteral(R"(\.~[0-9a-f]{6}(?:[0-9a-f]{2})?$|\.upload~~?[0-9a-f]{6}$)"));
    return form.match(name).hasMatch();
}

bool BelongsTo(const QString& side, const QString& folder, const QString& name)
{
    if (PathNames::ParentPath(side) != folder)
        return false;
    const QString own = PathNames::FileName(side);
    if (name == own)
        return true;
    // Older versions copied into the side file through a side file of its own: its name, ".~" and six hex
    // digits.
    static const QRegularExpression copy(QStringLiteral(R"(^(.+)\.~[0-9a-f]{6}$)"));
    const QRegularExpressionMatch match = copy.match(name);
    return match.hasMatch() && match.captured(1) == own;
}

QString LookedSection()
{
    return QStringLiteral("SideFiles");
}

QString ReplacedSection()
{
    return QStringLiteral("DataReplaced");
}

} // namespace SideFiles
