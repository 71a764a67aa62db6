/*
 * Reads timer entries back as systemd and cron would and runs the result, so a test can compare
 * the arguments a program really receives. execStartArguments() yields a list that fits
 * runDirect(), cronCommand() a text that fits runShell(). Both runners name the output file in
 * ARGV_OUT, a script from writeArgvPrinter() fills it, and readArgv() splits it again. FakeTools
 * replaces the command-line tools by scripts that keep their state as files in one folder, which
 * is how separate calls and the test share it.
 */
#include "support/TimerFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace TimerFiles {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// One word by systemd's rules for unquoting with C escapes.
bool nextWord(const QByteArray& line, qsizetype& i, QByteArray& word, QString* error)
{
    word.clear();
    // Holds the quote character that is open, or 0 outside quotes; the other kind of quote is then
    // an ordinary character.
    char quote = 0;
    while (i < line.size()) {
        const char c = line.at(i);
        // The index stays on the blank; the caller skips blanks before the next word.
        if (!quote && isSpace(c))
            break;
        // Quotes may open and close inside a word, as they only switch the mode: a"b c"d is the
        // single word ab cd.
        if (!quote && (c == '"' || c == '\'')) {
            quote = c;
            ++i;
            continue;
        }
        if (quote && c == quote) {
            quote = 0;
            ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= line.size()) {
                *error = QStringLiteral("backslash at the end");
                return false;
            }
            const char e = line.at(i + 1);
            i += 2;
            switch (e) {
            case '\\':
            case '"':
            case '\'':
            case ' ':
                word += e;
                break;
            case 'n':
                word += '\n';
                break;
            case 't':
                word += '\t';
                break;
            case 'x':
                // The index already stands behind the x, so for \x41 the two digits 41 are read as
                // hexadecimal, give the byte for A and are then stepped over.
                word += char(line.mid(i, 2).toInt(nullptr, 16));
                i += 2;
                break;
            default:
                *error = QStringLiteral("unknown escape \\") + QLatin1Char(e);
                return false;
            }
            continue;
        }
        word += c;
        ++i;
    }
    if (quote) {
        *error = QStringLiteral("unclosed quote");
        return false;
    }
    return true;
}

} // namespace

QStringList execStartArguments(const QByteArray& serviceUnit, QString* error)
{
    QByteArray line;
    for (const QByteArray& l : serviceUnit.split('\n')) {
        // With several such lines the last one counts; 10 is the length of the key with its equals
        // sign.
        if (l.startsWith("ExecStart="))
            line = l.mid(10);
    }
    if (line.isEmpty()) {
        *error = QStringLiteral("no ExecStart=");
        return {};
    }
    // Specifiers first, on the whole line.
    QByteArray resolved;
    // This pass knows nothing of quotes, so a percent sign counts inside them too: 50%% becomes
    // 50%, while %h ends with the error.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) != '%') {
            resolved += line.at(i);
        } else if (i + 1 < line.size() && line.at(i + 1) == '%') {
            resolved += '%';
            ++i;
        } else {
            *error = QStringLiteral("a specifier would be expanded");
            return {};
        }
    }
    QStringList words;
    qsizetype i = 0;
    while (true) {
        while (i < resolved.size() && isSpace(resolved.at(i)))
            ++i;
        if (i >= resolved.size())
            break;
        // At least one character is left here, so each call moves the index on. A pair of quotes
        // with nothing between them gives an empty word, which is kept as an argument.
        QByteArray word;
        if (!nextWord(resolved, i, word, error))
            return {};
        // Variables are expanded when the job starts: "$$" is a plain "$".
        QByteArray plain;
        // The word is already unquoted, so quotes do not shield a dollar sign: '$$5' arrives as
        // $$5 and leaves as $5, and '$5' is an error.
        for (qsizetype k = 0; k < word.size(); ++k) {
            if (word.at(k) != '$') {
                plain += word.at(k);
            } else if (k + 1 < word.size() && word.at(k + 1) == '$') {
                plain += '$';
                ++k;
            } else {
                *error = QStringLiteral("a variable would be expanded");
                return {};
            }
        }
        // Decoding waits until the word is complete, because one letter may come from several
        // escapes: \xc3\xa4 is two bytes but one character.
        words.append(QString::fromUtf8(plain));
    }
    return words;
}

QByteArray cronCommand(const QByteArray& jobLine)
{
    QByteArray rest = jobLine;
    // "@reboot" and the like stand for all five fields.
    const int fields = jobLine.trimmed().startsWith('@') ? 1 : 5;
    // Each round drops the text up to the first blank: "0 5 * * 1 run a" is "run a" after five
    // rounds. A line with too few fields ends up empty.
    for (int field = 0; field < fields; ++field) {
        rest = rest.trimmed();
        const qsizetype blank = rest.indexOf(' ');
        rest = blank < 0 ? QByteArray() : rest.mid(blank + 1);
    }
    // As cron reads it: a backslash pairs with the next character; "\%" gives "%", other pairs stay.
    QByteArray out;
    // Taking backslashes in pairs decides which percent sign cuts the line: a\%b\\%c gives a%b\\,
    // since the second backslash of the pair does not escape the last percent sign.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const char c = rest.at(i);
        if (c == '\\' && i + 1 < rest.size()) {
            if (rest.at(i + 1) == '%')
                out += '%';
            else
                out += rest.mid(i, 2);
            ++i;
        } else if (c == '%') {
            break;
        } else {
            out += c;
        }
    }
    return out;
}

bool writeScript(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool writeArgvPrinter(const QString& path)
{
    // Written aside and renamed, so that the file is whole once it is there.
    return writeScript(path, "printf '%s\\0' \"$@\" > \"$ARGV_OUT.part\" && mv \"$ARGV_OUT.part\" \"$ARGV_OUT\"\n");
}

QStringList readArgv(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no argv file>")};
    QByteArray bytes = f.readAll();
    // Every argument ends with a NUL, so without this the split would add an empty one at the end:
    // a and b would come back as three entries.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringList args;
    for (const QByteArray& a : bytes.split('\0'))
        args.append(QString::fromUtf8(a));
    return args;
}

namespace {

bool runWithArgvOut(const QString& program, const QStringList& args, const QString& argvOut)
{
    // A result of an earlier run must not pass for this one's when the program writes nothing.
    QFile::remove(argvOut);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ARGV_OUT"), argvOut);
    process.setProcessEnvironment(environment);
    process.start(program, args);
    // A program that cannot be started, runs longer than 30 seconds, crashes or exits with another
    // code than 0 gives false.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

bool runShell(const QByteArray& command, const QString& argvOut)
{
    return runWithArgvOut(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromUtf8(command)}, argvOut);
}

bool runDirect(const QStringList& args, const QString& argvOut)
{
    return !args.isEmpty() && runWithArgvOut(args.first(), args.mid(1), argvOut);
}

FakeTools::FakeTools(const QString& folder_)
    : folder(folder_)
{
    // The script finds its files beside itself through $0, so it works from any current folder. A
    // queried unit is reported as inactive with exit code 3, and calls without a case of their own
    // just succeed.
    writeScript(folder + QStringLiteral("/systemctl"),
                "here=$(dirname \"$0\")\n"
                "echo \"$*\" >> \"$here/systemctl.log\"\n"
                "case \"$*\" in\n"
                "  '--user show-environment') [ -e \"$here/user-manager\" ] && exit 0; echo 'Failed to connect to bus' "
                ">&2; exit 1;;\n"
                "  '--user is-active '*) echo inactive; exit 3;;\n"
                "  '--user show '*) cat \"$here/show\" 2>/dev/null;;\n"
                "  '--user reset-failed '*) rm -f \"$here/show\";;\n"
                "esac\n"
                "exit 0\n");
    writeScript(folder + QStringLiteral("/crontab"),
                "here=$(dirname \"$0\")\n"
                "case \"$1\" in\n"
                "  -l) [ -e \"$here/crontab.table\" ] || { echo \"no crontab for $(id -un)\" >&2; exit 1; }; cat "
                "\"$here/crontab.table\";;\n"
                "  -) cat > \"$here/crontab.table\";;\n"
                "  *) exit 2;;\n"
                "esac\n");
    // The variables belong to the whole process, and the destructor unsets them instead of
    // restoring earlier values, so only one such object should live at a time.
    qputenv("VUSK_SYSTEMCTL", (folder + QStringLiteral("/systemctl")).toLocal8Bit());
    qputenv("VUSK_CRONTAB", (folder + QStringLiteral("/crontab")).toLocal8Bit());
}

FakeTools::~FakeTools()
{
    qunsetenv("VUSK_SYSTEMCTL");
    qunsetenv("VUSK_CRONTAB");
}

QString FakeTools::systemctlLog() const
{
    QFile f(folder + QStringLiteral("/systemctl.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString FakeTools::crontabTable() const
{
    QFile f(folder + QStringLiteral("/crontab.table"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void FakeTools::setUserManager(bool running) const
{
    const QString marker = folder + QStringLiteral("/user-manager");
    if (running) {
        // Opening for writing creates the file, and its mere existence is what the script tests.
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(marker);
    }
}

} // namespace TimerFiles
