/*
 * Decides whether a file or folder falls within include and exclude rules written as text. A rule
 * list is split into lines, each line at "|" into conditions, and each condition is compiled into
 * patterns, numbers or flags. The compiled forms live in process-wide caches keyed by the exact
 * text, so testing many items parses each text rarely. A test then runs a compiled rule against
 * facts about one file, read on demand, or against a folder's bare name. Two helpers stand beside
 * this: one turns an age into a calendar date, which the age condition uses, and one words a rule
 * in German for display.
 */
#include "core/vuskUmfangModule.h"

#include "base/StdModulDates.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <optional>

namespace {

// Other stands for every keyword that compileCondition does not know; such a condition restricts
// nothing.
enum class Keyword { File, Path, Size, Age, Attr, Other };
enum class Op { None, Less, Equal, Greater, LessEqual, GreaterEqual, Different };

// A name pattern compiled once; a pattern the matcher cannot express (a descending range) never matches.
struct Pattern
{
    // Matched against lower-case text only, so the pattern must be compiled from lower-case text
    // too.
    QRegularExpression regex;
    bool matches(const QString& lowerName) const { return regex.isValid() && regex.match(lowerName).hasMatch(); }
};

// One part of a rule. compileCondition fills only the fields its keyword needs; the defaults of
// the rest mean "no restriction" to conditionHolds, as with Op::None or an attrBit of 0.
struct Condition
{
    Keyword keyword = Keyword::Other;
    bool folderTested = false; // keyword "path": the only condition tested for folders
    QList<Pattern> patterns;
    Op op = Op::None;
    qint64 number = 0;
    bool kilo = false;
    bool mega = false;
    bool giga = false;
    QString ageText;
    int attrBit = 0; // 0: the condition is left out
    bool attrSet = false;
    // The day an age stands for depends on today: kept per day so that a run does not redo it per file.
    mutable QDate ageComputedOn;
    // Valid only while ageComputedOn is today. It is mutable because rules are shared as const and
    // this value is filled in during a test.
    mutable QString ageLimit;
};

// Conditions joined by "and". Splitting a text gives at least one part, so the list is not empty
// after compileRule.
struct Rule
{
    QList<Condition> conditions;
    bool appliesToFolders = false;
};

using RulePtr = std::shared_ptr<const Rule>;
using RuleList = QList<RulePtr>;

const QString kSpace = QStringLiteral(" ");

// Rounds to a whole number, halves to the even neighbour in the default rounding mode (2.5 gives
// 2, 3.5 gives 4), and clamps to the 32-bit range. The clamp leaves room in qint64 for later
// arithmetic such as 7 * n in AgeToDate.
qint64 wholeNumber(double value)
{
    value = std::nearbyint(value);
    if (value > 2147483647.0)
        return 2147483647;
    if (value < -2147483648.0)
        return -2147483648LL;
    return static_cast<qint64>(value);
}

// Writes the character as a hexadecimal escape, "." as \x{2e}, so that one with a meaning in
// regular expressions stays literal, inside a character class as well as outside.
void appendCharacter(QString& out, QChar c)
{
    out += QStringLiteral("\\x{%1}").arg(c.unicode(), 0, 16);
}

// Translates one wildcard pattern: "*" any run, "?" one character, "#" one digit, "[..]" and "[!..]"
// one character of (or not of) a list with ranges; every other character stands for itself.
Pattern compilePattern(const QString& lowerPattern)
{
    QString rx;
    bool valid = true;
    const qsizetype n = lowerPattern.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = lowerPattern.at(i);
        if (c == QLatin1Char('*')) {
            rx += QStringLiteral(".*");
        } else if (c == QLatin1Char('?')) {
            rx += QLatin1Char('.');
        } else if (c == QLatin1Char('#')) {
            rx += QStringLiteral("[0-9]");
        } else if (c == QLatin1Char('[')) {
            // The first "]" ends the list, so a list cannot hold that character itself.
            const qsizetype close = lowerPattern.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0) {
                appendCharacter(rx, c); // an unclosed list is a plain "["
                continue;
            }
            QStringView list = QStringView(lowerPattern).mid(i + 1, close - i - 1);
            const bool negated = list.startsWith(QLatin1Char('!'));
            if (negated)
                list = list.mid(1);
            // Moves on to the "]" before the empty-list exit below, so that the loop goes on
            // behind the list in either case.
            i = close;
            if (list.isEmpty()) {
                // "[!]" excludes nothing and therefore takes any one character.
                if (negated)
                    rx += QLatin1Char('.');
                continue; // "[]" stands for nothing
            }
            QString cls = negated ? QStringLiteral("[^") : QStringLiteral("[");
            for (qsizetype k = 0; k < list.size(); ++k) {
                const QChar from = list.at(k);
                // A range needs a character on both sides of the "-"; at the start or end of the
                // list the "-" is literal. "a-cx" gives the range a to c and then x, while "a-"
                // gives the two characters a and "-".
                if (k + 2 < list.size() && list.at(k + 1) == QLatin1Char('-')) {
                    const QChar to = list.at(k + 2);
                    // A descending range such as "z-a" would be a syntax error in the expression;
                    // it spoils the whole pattern, not just this list.
                    if (to < from)
                        valid = false;
                    appendCharacter(cls, from);
                    cls += QLatin1Char('-');
                    appendCharacter(cls, to);
                    k += 2;
                } else {
                    appendCharacter(cls, from);
                }
            }
            rx += cls + QLatin1Char(']');
        } else {
            appendCharacter(rx, c);
        }
    }
    Pattern pattern;
    if (valid) {
        // Anchored at both ends, so "*.txt" takes "a.txt" but not "a.txt.bak". The dot option lets
        // "*" and "?" pass line breaks, which file names may contain.
        pattern.regex =
            QRegularExpression(QRegularExpression::anchoredPattern(rx), QRegularExpression::DotMatchesEverythingOption);
        pattern.regex.optimize();
    } else {
        // A deliberately broken expression: isValid() is then false and matches() refuses
        // everything. A default-constructed expression would be valid and match any name.
        pattern.regex = QRegularExpression(QStringLiteral("("));
    }
    return pattern;
}

// Takes one or two leading characters of "<", "=" and ">" off the text as the operator.
Op takeOperator(QString& text)
{
    // At most two signs are taken: ">=10" yields GreaterEqual and leaves "10". Without a leading
    // sign the text stays as it was.
    qsizetype length = 0;
    while (length < 2 && length < text.size() && QStringLiteral("<=>").contains(text.at(length)))
        ++length;
    const QString op = text.left(length);
    text = text.mid(length);
    if (op == QLatin1String("<") || op == QLatin1String("<<"))
        return Op::Less;
    if (op == QLatin1String("=") || op == QLatin1String("=="))
        return Op::Equal;
    if (op == QLatin1String(">") || op == QLatin1String(">>"))
        return Op::Greater;
    if (op == QLatin1String("<=") || op == QLatin1String("=<"))
        return Op::LessEqual;
    if (op == QLatin1String(">=") || op == QLatin1String("=>"))
        return Op::GreaterEqual;
    if (op == QLatin1String("<>") || op == QLatin1String("><"))
        return Op::Different;
    // All single signs and all pairs of them are handled above, so this is reached only when the
    // text began with no operator.
    return Op::None;
}

// value comes from the file, given from the condition. Op::None holds for any pair.
bool compare(Op op, qint64 value, qint64 given)
{
    switch (op) {
    case Op::Less:
        return value < given;
    case Op::Equal:
        return value == given;
    case Op::Greater:
        return value > given;
    case Op::LessEqual:
        return value <= given;
    case Op::GreaterEqual:
        return value >= given;
    case Op::Different:
        return value != given;
    case Op::None:
        break;
    }
    return true;
}

Condition compileCondition(const QString& text)
{
    Condition c;
    QString argument = text;
    const QString keyword = StdModul::GetToken(argument, kSpace);
    // "par" shares the pattern handling of "path" below but is passed over when a folder is
    // tested.
    c.folderTested = keyword == QLatin1String("path");
    if (keyword == QLatin1String("file") || keyword == QLatin1String("doc")) {
        c.keyword = Keyword::File;
        // Alternatives separated by ";", of which one has to match. An empty part, as after a
        // trailing ";", compiles to a pattern that takes only empty text.
        for (const QString& p : argument.split(QLatin1Char(';')))
            c.patterns.append(compilePattern(StdModul::TrimBlanks(p).toLower()));
    } else if (keyword == QLatin1String("path") || keyword == QLatin1String("par")) {
        c.keyword = Keyword::Path;
        // The whole argument is one pattern, so a ";" is an ordinary character here. The tests
        // call patterns.first() and rely on this entry being present.
        c.patterns.append(compilePattern(argument.toLower()));
    } else if (keyword == QLatin1String("size")) {
        c.keyword = Keyword::Size;
        QString rest = StdModul::TrimBlanks(argument);
        // The operator has to come off first so that the number leads the text. "size >10 mb"
        // gives Greater, 10 and mega.
        c.op = takeOperator(rest);
        c.number = wholeNumber(StdModul::LeadingNumber(rest));
        const QString units = rest.toLower();
        c.kilo = units.contains(QLatin1Char('k'));
        c.mega = units.contains(QLatin1Char('m'));
        c.giga = units.contains(QLatin1Char('g'));
    } else if (keyword == QLatin1String("age")) {
        c.keyword = Keyword::Age;
        QString rest = StdModul::TrimBlanks(argument);
        c.op = takeOperator(rest);
        // Kept in its original case, because AgeToDate looks for upper-case unit letters. The date
        // is worked out at test time, since it moves with the day.
        c.ageText = StdModul::TrimBlanks(rest);
    } else if (keyword == QLatin1String("attr")) {
        c.keyword = Keyword::Attr;
        const QString arg = StdModul::TrimBlanks(argument);
        // The first character is the sign: "+H" asks for the attribute to be set, any other sign
        // for it to be clear. A letter not listed below leaves attrBit at 0, and the condition
        // then holds for every file.
        c.attrSet = arg.startsWith(QLatin1Char('+'));
        const QString letter = StdModul::TrimBlanks(arg.mid(1)).toUpper();
        if (letter == QLatin1String("A"))
            c.attrBit = 32;
        else if (letter == QLatin1String("R"))
            c.attrBit = 1;
        else if (letter == QLatin1String("H"))
            c.attrBit = 2;
        else if (letter == QLatin1String("S"))
            c.attrBit = 4;
    }
    return c;
}

RulePtr compileRule(const QString& text)
{
    auto rule = std::make_shared<Rule>();
    const QStringList parts = text.split(QLatin1Char('|'));
    for (const QString& part : parts) {
        rule->conditions.append(compileCondition(part));
        // GetToken shortens the text it is given, so it works on a copy.
        QString rest = part;
        if (QStringLiteral("path").contains(StdModul::GetToken(rest, kSpace)))
            rule->appliesToFolders = true;
    }
    return rule;
}

// Compiled rules and rule lists by their text. A configuration has few of them; the bound only keeps a
// long-running process from collecting texts it no longer uses.
template <typename T>
class CompiledCache
{
public:
    template <typename Make>
    T get(const QString& text, Make make)
    {
        auto found = m_entries.constFind(text);
        if (found != m_entries.constEnd())
            return found.value();
        // Emptying the whole cache is harmless: results are handed out by value, and shared
        // pointers keep rules alive in lists that still hold them.
        if (m_entries.size() >= 256)
            m_entries.clear();
        T value = make(text);
        m_entries.insert(text, value);
        return value;
    }

private:
    QHash<QString, T> m_entries;
};

// The same line in several lists yields one shared Rule, so its age limit is also worked out once
// a day for all of them.
RulePtr ruleFor(const QString& text)
{
    static CompiledCache<RulePtr> cache;
    return cache.get(text, compileRule);
}

// Rules one per line (a CR before the LF dropped), the whole list trimmed of blanks. Lines without a
// condition are skipped: an empty line would otherwise be a rule that matches every file.
RuleList ruleListFor(const QString& text)
{
    static CompiledCache<RuleList> cache;
    return cache.get(text, [](const QString& listText) {
        RuleList rules;
        const QStringList lines = StdModul::TrimBlanks(listText).split(QLatin1Char('\n'));
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // An empty or blank list text ends up with no rules at all, which IsIncluded takes as
            // "no include restriction".
            if (StdModul::TrimBlanks(line).isEmpty())
                continue;
            rules.append(ruleFor(line));
        }
        return rules;
    });
}

// What the conditions ask of one file, read at most once per test.
class FileFacts
{
public:
    explicit FileFacts(const QString& path)
        : m_path(path)
    {}

    // Like the other getters, it reads on first use and then repeats that answer. An object should
    // therefore serve one test and not be kept, or it would miss later changes to the file.
    bool exists()
    {
        if (!m_exists)
            m_exists = StdModul::FileExists(m_path);
        return *m_exists;
    }
    const QString& lowerPath()
    {
        if (m_lowerPath.isNull())
            m_lowerPath = m_path.toLower();
        return m_lowerPath;
    }
    const QString& lowerName()
    {
        if (m_lowerName.isNull())
            m_lowerName = StdModul::FileName(m_path).toLower();
        return m_lowerName;
    }
    // The names of the folders above the file, the root ("/" or a drive "X:\") left out.
    const QStringList& lowerFolders()
    {
        if (!m_folders) {
            const QString parent = StdModul::ParentPath(m_path);
            // For "C:\Data\Sub\x.txt" the drive's three characters go and the result is "data" and
            // "sub". A file directly in the root has no folders.
            const QString below = parent.startsWith(QLatin1Char('/')) ? parent.mid(1) : parent.mid(3);
            static const QRegularExpression separators(QStringLiteral("[\\\\/]"));
            m_folders = below.toLower().split(separators, Qt::SkipEmptyParts);
        }
        return *m_folders;
    }
    qint64 size()
    {
        if (!m_size)
            m_size = QFileInfo(m_path).size();
        return *m_size;
    }
    const QString& day()
    {
        // Only the first ten characters, the length of AgeToDate's dd.mm.yyyy, so the time of day
        // plays no part in an age.
        if (!m_day)
            m_day = StdModul::GetFileDate(m_path).left(10);
        return *m_day;
    }
    int attributes()
    {
        if (!m_attributes)
            m_attributes = StdModul::GetAttributes(m_path);
        return *m_attributes;
    }

private:
    QString m_path;
    std::optional<bool> m_exists;
    QString m_lowerPath;
    QString m_lowerName;
    std::optional<QStringList> m_folders;
    std::optional<qint64> m_size;
    std::optional<QString> m_day;
    std::optional<int> m_attributes;
};

// Length in the unit of the condition: each unit divides by 1024 (mega twice, giga three times) and
// rounds half up.
qint64 scaledSize(qint64 length, const Condition& c)
{
    // 1535 bytes in kilo give 1 and 1536 give 2, so "size =2 k" holds from 1536 to 2559 bytes. In
    // mega, anything below 524288 bytes counts as 0.
    double value = static_cast<double>(length);
    if (c.kilo)
        value = std::floor(value / 1024.0 + 0.5);
    if (c.mega)
        value = std::floor(value / 1024.0 / 1024.0 + 0.5);
    if (c.giga)
        value = std::floor(value / 1024.0 / 1024.0 / 1024.0 + 0.5);
    return static_cast<qint64>(value);
}

bool conditionHolds(const Condition& c, FileFacts& file)
{
    switch (c.keyword) {
    case Keyword::File:
        for (const Pattern& p : c.patterns) {
            if (p.matches(file.lowerPath()) || p.matches(file.lowerName()))
                return true;
        }
        return false;
    case Keyword::Path:
        for (const QString& folder : file.lowerFolders()) {
            // One folder at any depth is enough, but its whole name must match: "path temp" takes
            // /a/Temp/b.txt and not /a/temp1/b.txt.
            if (c.patterns.first().matches(folder))
                return true;
        }
        return false;
    case Keyword::Size:
        // Without an operator there is nothing to compare, so the file's size is not even read.
        if (c.op == Op::None)
            return true;
        return compare(c.op, scaledSize(file.size(), c), c.number);
    case Keyword::Age: {
        if (c.op == Op::None)
            return true;
        const QDate today = QDate::currentDate();
        // The initial date is invalid and differs from any today, so the first test computes the
        // limit; after midnight the next test renews it.
        if (c.ageComputedOn != today) {
            c.ageLimit = vuskUmfangModule::AgeToDate(c.ageText, today);
            c.ageComputedOn = today;
        }
        // A later day is younger: older counts as the greater age.
        const qint64 older = -StdModul::CompareDates(file.day(), c.ageLimit, 0, false);
        // On 10.03.2024 "age >3D" has the limit 07.03.2024. A file of 05.03. gives a positive
        // value and passes; one of 07.03. gives 0, which only "=", "<=" and ">=" accept.
        return compare(c.op, older, 0);
    }
    case Keyword::Attr: {
        if (c.attrBit == 0)
            return true;
        const int attributes = file.attributes();
        // Tested before the bits, because -1 has all of them set and would pass any "+" condition.
        if (attributes == -1)
            return false;
        return ((attributes & c.attrBit) != 0) == c.attrSet;
    }
    // Keywords such as "subject" and "person", which RuleText can word, end up here and do not
    // narrow a file test.
    case Keyword::Other:
        break;
    }
    return true;
}

// A file that does not exist fails even a rule without restrictions. The first failing condition
// ends the test and saves the reads of those behind it.
bool ruleMatchesFile(const Rule& rule, FileFacts& file)
{
    if (!file.exists())
        return false;
    for (const Condition& c : rule.conditions) {
        if (!conditionHolds(c, file))
            return false;
    }
    return true;
}

// Works on the name alone, without touching the disk, and skips everything but "path" conditions.
// A rule that has none matches any folder, so appliesToFolders has to be checked separately.
bool ruleMatchesFolder(const Rule& rule, const QString& lowerFolderName)
{
    for (const Condition& c : rule.conditions) {
        if (c.folderTested && !c.patterns.first().matches(lowerFolderName))
            return false;
    }
    return true;
}

// The trailing separator goes first so that FileName finds the last folder's name behind the one
// before it.
QString folderName(const QString& folder)
{
    return StdModul::FileName(StdModul::RemoveSeparator(folder)).toLower();
}

} // namespace

namespace vuskUmfangModule {

// Excludes are tried first and win over any include. For a folder, rules not meant for folders
// count as no match on both sides: with "file *.txt" as the only include rule, a folder is not
// included.
bool IsIncluded(qint16 kind, const QString& item, const QString& include, const QString& exclude)
{
    const bool folder = kind == KindFolder;
    FileFacts file(item);
    const QString name = folder ? folderName(item) : QString();
    const auto matches = [&](const RulePtr& rule) {
        if (folder)
            return rule->appliesToFolders && ruleMatchesFolder(*rule, name);
        return ruleMatchesFile(*rule, file);
    };
    for (const RulePtr& rule : ruleListFor(exclude)) {
        if (matches(rule))
            return false;
    }
    const RuleList includes = ruleListFor(include);
    // No include rules means everything not excluded is in; with rules present, one match is
    // needed.
    if (includes.isEmpty())
        return true;
    for (const RulePtr& rule : includes) {
        if (matches(rule))
            return true;
    }
    return false;
}

// Files accept any rule. For folders this is the question to ask before RuleMatches, which does
// not ask it itself.
bool RuleApplies(qint16 kind, const QString& rule)
{
    return kind != KindFolder || ruleFor(rule)->appliesToFolders;
}

// Takes a single rule, not a list: the text is not split into lines.
bool RuleMatches(qint16 kind, const QString& item, const QString& rule)
{
    const RulePtr compiled = ruleFor(rule);
    if (kind == KindFolder)
        return ruleMatchesFolder(*compiled, folderName(item));
    FileFacts file(item);
    return ruleMatchesFile(*compiled, file);
}

QString AgeToDate(const QString& text)
{
    return AgeToDate(text, QDate::currentDate());
}

// Counts back from today by the leading number in the units found in the text: D or T for days, W
// for weeks, M for months, Y or J for years. Letters must be upper case, and several of them all
// use the same number. The result is dd.mm.yyyy.
QString AgeToDate(const QString& text, const QDate& today)
{
    qint64 day = today.day();
    qint64 month = today.month();
    qint64 year = today.year();
    const qint64 n = wholeNumber(StdModul::LeadingNumber(text));
    bool relative = false;
    if (text.contains(QLatin1Char('D')) || text.contains(QLatin1Char('T'))) {
        day -= n;
        relative = true;
    }
    if (text.contains(QLatin1Char('W'))) {
        day -= 7 * n;
        relative = true;
    }
    if (text.contains(QLatin1Char('M'))) {
        month -= n;
        relative = true;
    }
    if (text.contains(QLatin1Char('Y')) || text.contains(QLatin1Char('J'))) {
        year -= n;
        relative = true;
    }
    // No unit letter: the text is taken to be the limit itself and is returned unchanged.
    if (!relative)
        return text;
    // Brings the month back into 1 to 12. In March "5M" gives -2, so one year is borrowed and the
    // month becomes 10; month 0 becomes December of the year before.
    if (month <= 0) {
        const qint64 years = (12 - month) / 12;
        month += 12 * years;
        year -= years;
    }
    const auto length = [](qint64 m, qint64 y) {
        return static_cast<qint64>(StdModul::DaysInMonth(static_cast<int>(m), static_cast<int>(y)));
    };
    // Shortens a day the target month lacks: 31.03.2024 less one month becomes 29.02.2024. The
    // month must already be in range, since its length is looked up here.
    if (day > length(month, year))
        day = length(month, year);
    // Whole 400-year cycles (146097 days) first, so that a huge age costs no long walk.
    constexpr qint64 cycleDays = 146097;
    if (day <= -cycleDays) {
        // The Gregorian calendar repeats after 400 years, so month lengths stay right. On the
        // 10th, "200000D" gives day -199990; one cycle leaves -53893 for the loop below.
        const qint64 cycles = -day / cycleDays;
        day += cycles * cycleDays;
        year -= cycles * 400;
    }
    // Day 0 is the last day of the month before. 05.03.2024 less 10 days gives day -5; February
    // adds 29, which makes 24.02.2024.
    while (day <= 0) {
        if (--month < 1) {
            month = 12;
            --year;
        }
        day += length(month, year);
    }
    return QStringLiteral("%1.%2.%3")
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(year, 4, 10, QLatin1Char('0'));
}

// "file *.txt|size >10 k" becomes "Datei *.txt, Größe >10 k", and "attr -H" becomes "ohne Attribut
// H". A condition with another keyword is shown as written, trimmed of blanks.
QString RuleText(const QString& rule)
{
    QString result;
    for (const QString& condition : rule.split(QLatin1Char('|'))) {
        QString argument = condition;
        const QString keyword = StdModul::GetToken(argument, kSpace);
        if (keyword == QLatin1String("file"))
            result += QStringLiteral(", Datei ") + argument;
        else if (keyword == QLatin1String("path"))
            result += QStringLiteral(", Verzeichnis ") + argument;
        else if (keyword == QLatin1String("subject"))
            result += QStringLiteral(", Betreff ") + argument;
        else if (keyword == QLatin1String("person"))
            result += QStringLiteral(", Person ") + argument;
        else if (keyword == QLatin1String("size"))
            result += QStringLiteral(", Größe ") + argument;
        else if (keyword == QLatin1String("age"))
            result += QStringLiteral(", Alter ") + argument;
        else if (keyword == QLatin1String("attr"))
            result += QStringLiteral(", ") +
                      (argument.startsWith(QLatin1Char('-')) ? QStringLiteral("ohne ") : QString()) +
                      QStringLiteral("Attribut ") + argument.mid(1);
        else
            result += QStringLiteral(", ") + StdModul::TrimBlanks(keyword + kSpace + argument);
    }
    // Each condition put ", " in front of its text; this drops the first one.
    return result.mid(2);
}

} // namespace vuskUmfangModule
