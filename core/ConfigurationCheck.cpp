/*
 * Turns what is wrong with a loaded configuration into German messages that name the file and,
 * where it is known, the line. Problems goes through the lines the reader did not know, then the
 * kind, then the variables, and passes doubtful words to Closest, which picks the nearest known
 * word by counting edits. The first pass must come before the second: an unknown key that looks
 * like "Type" silences the message that the kind is missing. The document itself is not changed.
 */
#include "core/ConfigurationCheck.h"

#include "base/StdRes.h"
#include "base/Text.h"
#include "base/VisibleText.h"
#include "core/SyncDocument.h"

#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Problems looks the kind up here by exact comparison, upper and lower case included, so a new
// kind must be spelt as doc.typ holds it. Messages list the words in this order.
const QStringList& kinds()
{
    static const QStringList words{QStringLiteral("pellvar"),
                                   QStringLiteral("directsync"),
                                   QStringLiteral("galdern"),
                                   QStringLiteral("brannock"),
                                   QStringLiteral("update")};
    return words;
}

// The keys a user writes at the top of a configuration, and the item keys.
const QStringList& keys()
{
    // Messages offer the keys in this order. "Type" has to stay spelt like this, because Problems
    // compares the suggestion with that very word.
    static const QStringList words{QStringLiteral("Name"),         QStringLiteral("Type"),
                                   QStringLiteral("SyncFolder"),   QStringLiteral("Flags"),
                                   QStringLiteral("Include"),      QStringLiteral("Exclude"),
                                   QStringLiteral("BackupPath"),   QStringLiteral("BackupRetention"),
                                   QStringLiteral("BackupCycles"), QStringLiteral("Source"),
                                   QStringLiteral("Reconnect"),    QStringLiteral("PPPConnect"),
                                   QStringLiteral("Schedule"),     QStringLiteral("ScriptPre"),
                                   QStringLiteral("ScriptPost"),   QStringLiteral("DeleteFolder"),
                                   QStringLiteral("FilePattern"),  QStringLiteral("EncryptExtension"),
                                   QStringLiteral("Key"),          QStringLiteral("SendMail"),
                                   QStringLiteral("Log"),          QStringLiteral("Path"),
                                   QStringLiteral("File"),         QStringLiteral("FileExclude"),
                                   QStringLiteral("PathExclude"),  QStringLiteral("Project"),
                                   QStringLiteral("Url")};
    return words;
}

// "a, b und c"
QString listed(const QStringList& words)
{
    // No words give "" and one word stands alone; the line below needs a last word to put after
    // "und".
    if (words.size() < 2)
        return words.join(QString());
    return words.first(words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" und ") + words.last();
}

// A word longer than this is taken as written, not guessed at: no key or kind is that long, and a guess
// compares letter by letter.
constexpr qsizetype LongestGuessed = 64;
// More slips than this make another word.
constexpr qsizetype MostSlips = 2;

// Edits from a to b, a swap of two neighbours counting one.
qsizetype distance(const QString& a, const QString& b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // d[i][j] is the number of edits from the first i letters of a to the first j letters of b.
    // The extra row and column stand for the empty beginnings.
    std::vector<std::vector<qsizetype>> d(n + 1, std::vector<qsizetype>(m + 1));
    // Getting from i letters to none takes i deletions, and from none to j letters j insertions.
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = i;
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            // The cheapest of three ways: drop a letter of a, add a letter of b, or go on from
            // both beginnings, which costs nothing where the letters are equal.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The swap reaches back two rows and columns. For "tpye" and "type", i = 3 and j = 3
            // find "py" against "yp" and take d[1][1] + 1 = 1, where two changed letters would
            // count 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

// A name from the configuration as a message quotes it inside its own marks: at most 40 characters, with
// what does not show as itself written out.
QString inQuotes(const QString& name)
{
    constexpr qsizetype Shown = 40;
    // The cut is made before the writing out, so the 40 count the name's own characters and the
    // quotation itself may come out longer.
    return name.size() > Shown ? VisibleText::Visible(name.first(Shown)) + QStringLiteral("…")
                               : VisibleText::Visible(name);
}

} // namespace

namespace ConfigurationCheck {

// Of several candidates equally near, the first in known wins, since a later one must be strictly
// nearer to replace it. The answer has the spelling of known, so a word that differs only in case
// comes back corrected.
QString Closest(const QString& word, const QStringList& known)
{
    if (word.size() > LongestGuessed)
        return QString();
    const QString lower = word.toLower();
    QString best;
    qsizetype bestDistance = 0;
    for (const QString& candidate : known) {
        // A word of another length by more than the slips allowed is no slip of it.
        if (candidate.size() > LongestGuessed || std::abs(candidate.size() - word.size()) > MostSlips)
            continue;
        const qsizetype d = distance(lower, candidate.toLower());
        if (best.isEmpty() || d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    // Two slips in a word of five letters or more, one in a shorter one; further off it is another word.
    const qsizetype allowed = std::min<qsizetype>(MostSlips, std::max<qsizetype>(word.size(), best.size()) / 3);
    // For "Tpye" and "Type", 4 / 3 allows one slip; for "SynFolder" and "SyncFolder", 10 / 3 gives
    // 3, which is capped at 2. At least one slip is allowed even for very short words. The
    // distance must also stay below the word's length, or a one-letter word would match by having
    // its sole letter changed; an empty word therefore never matches.
    return !best.isEmpty() && bestDistance <= std::max<qsizetype>(allowed, 1) && bestDistance < word.size() ? best
                                                                                                            : QString();
}

// Gathers the problems instead of stopping at the first, so the user can correct them in one go.
QStringList Problems(const SyncDocument& doc, bool canAsk)
{
    const SyncDocument::FileLines& lines = doc.fileLines();
    const QString file = VisibleText::Visible(doc.filename());
    // A line of 0 or less means that no place is known; the message then begins with the file
    // alone.
    const auto at = [&file](qsizetype line) -> QString {
        if (line <= 0)
            return file + QStringLiteral(": ");
        return file + QStringLiteral(", Zeile ") + QString::number(line) + QStringLiteral(": ");
    };
    QStringList problems;
    // Set once an unknown key is taken for a misspelt "Type", as in "Tpye=galdern". That line has
    // its own message by then, and a second one saying that Type= is missing would mislead.
    bool typeMeant = false;
    // The value is never shown: a misspelt "Key=" or "SendMail=" holds a password.
    for (const SyncDocument::FileLines::Unknown& unknown : lines.unknown) {
        // Without a key there is nothing to compare, so the message lists the possible keys.
        if (unknown.key.isEmpty()) {
            problems << at(unknown.line) +
                            QStringLiteral("eine Zeile ohne „=“, die das Programm nicht liest; "
                                           "möglich sind SCHLÜSSEL=WERT mit den Schlüsseln ") +
                            listed(keys());
            continue;
        }
        // A near key is suggested alone; without one the message lists them all.
        const QString meant = Closest(unknown.key, keys());
        typeMeant = typeMeant || meant == QLatin1String("Type");
        problems << at(unknown.line) + QStringLiteral("„") + inQuotes(unknown.key) + QStringLiteral("=“") +
                        VisibleText::Blanks(unknown.key) + QStringLiteral(": unbekannter Eintrag; ") +
                        (meant.isEmpty()
                             ? QString(QStringLiteral("möglich sind ") + listed(keys()))
                             : QString(QStringLiteral("gemeint ist wohl „") + meant + QStringLiteral("=“")));
    }

    // An empty kind is not in the list either, so a missing and an unknown kind both arrive here.
    if (!kinds().contains(doc.typ)) {
        const QString possible = QStringLiteral("möglich sind ") + listed(kinds());
        // Three cases: an empty kind with no misspelt "Type" is reported as missing, an empty one
        // with it adds nothing, and any other value is reported at its line with the nearest kind,
        // if one is close enough.
        if (doc.typ.isEmpty() && !typeMeant) {
            problems << at(0) + QStringLiteral("Type= fehlt; ") + possible;
        } else if (!doc.typ.isEmpty()) {
            const QString meant = Closest(doc.typ, kinds());
            problems << at(lines.type) + QStringLiteral("Type=") + VisibleText::Shown(doc.typ, 40) +
                            QStringLiteral(": unbekannte Art; ") + possible +
                            (meant.isEmpty()
                                 ? QString()
                                 : QString(QStringLiteral(" (gemeint ist wohl Type=") + meant + QLatin1Char(')')));
        }
    }

    if (!canAsk) {
        QStringList defined;
        // The variables are counted from 1, so CountDir itself is the last index. Their names
        // serve as the known words for Closest below.
        for (qint32 i = 1; i <= doc.CountDir(); ++i)
            defined << doc.GetDirKey(i);
        // Lower-case names already reported: a variable that many items use gives one message,
        // however its case varies.
        QSet<QString> named;
        // The loop has no step of its own: GetNextTop moves item on and ends the loop. It runs
        // before the body does, so RootItem is just the starting point.
        for (vuskSync_ItemPtr item = doc.RootItem; SyncDocument::GetNextTop(item);) {
            const QString path = item->FullFilename();
            if (!path.startsWith(QLatin1Char('$')) || doc.IsDefinedVar(path))
                continue;
            // The variable's name runs from behind the "$" to the first separator of either kind,
            // or to the end: "$Daten\a.txt" gives "Daten".
            const auto end =
                std::find_if(path.cbegin() + 1, path.cend(), [](QChar c) { return c == u'\\' || c == u'/'; });
            const QString name = QStringView(path.cbegin() + 1, end).toString();
            if (named.contains(name.toLower()))
                continue;
            named.insert(name.toLower());
            const QString meant = Closest(name, defined);
            // Both ways to give the variable a folder: a line in the configuration or an argument
            // of the call.
            const QString way = QStringLiteral("eine Zeile $") + inQuotes(name) +
                                QStringLiteral("=ORDNER oder -var \"") + inQuotes(name) + QStringLiteral("=ORDNER\"");
            // The limit is 41 so that the "$" does not take one of the 40 characters that inQuotes
            // grants a name.
            problems << at(lines.variables.value(name.toLower())) + VisibleText::Shown(QLatin1Char('$') + name, 41) +
                            QStringLiteral(": ") + StdRes::GetText(Text::VariableUndefined) + QStringLiteral("; ") +
                            (meant.isEmpty() ? way
                                             : QStringLiteral("gemeint ist wohl $") + VisibleText::Visible(meant) +
                                                   QStringLiteral(", sonst ") + way);
        }
    }
    return problems;
}

} // namespace ConfigurationCheck
