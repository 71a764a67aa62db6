/*
 * Holds one set of texts for the whole program and looks them up by number. LoadLanguage clears
 * the set, fills it from the language file through readLanguageFile and only then decides whether
 * translation is on; the getters just read the result. A folder given to SetLanguageFolder counts
 * from the next LoadLanguage on.
 */
#include "base/StdRes.h"

#include "base/ApplicationPath.h"
#include "base/Prompter.h"
#include "base/StdLog.h"
#include "base/TextFile.h"
#include "base/Translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace StdRes {

namespace {

const QString german = QStringLiteral("deutsch");

struct State
{
    QString currentLanguage = german;
    QString languageList = german;
    // After each load this equals currentLanguage != german; while it is false, GetText leaves
    // texts unread.
    bool translationOn = false;
    QHash<QString, QString> texts;
    QString folder; // "" = the program's folder
};

State& state()
{
    static State s;
    return s;
}

// Reads the language file into the text table and the language list. A file that cannot be read or
// is no text at all is reported in the log and ignored, which leaves German.
void readLanguageFile(const QString& path, State& s)
{
    // A missing file makes no log entry: German needs none, and for another language LoadLanguage
    // shows a message.
    if (!QFileInfo(path).isFile())
        return;
    QString content;
    if (!TextFile::read(path, content)) {
        StdLog::WriteLog(QStringLiteral("language file cannot be read: ") + path, 0, StdLog::LogKind::Error);
        return;
    }
    if (content.contains(QChar(0))) {
        StdLog::WriteLog(
            QStringLiteral("language file is damaged (not a text file), ignored: ") + path, 0, StdLog::LogKind::Error);
        return;
    }
    const QString wanted = QLatin1Char('[') + s.currentLanguage + QLatin1Char(']');
    bool active = false;
    for (QStringView line : QStringView(content).split(QLatin1Char('\n'))) {
        // With CRLF line ends the leftover CR would hide a closing bracket and end up in the
        // texts.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // German texts are built in, so this section is skipped; its name already heads the
            // list.
            if (line == QStringLiteral("[deutsch]")) {
                active = false;
                continue;
            }
            active = line == wanted;
            s.languageList += QLatin1Char(',') + line.mid(1, line.size() - 2);
            continue;
        }
        if (!active || line.isEmpty())
            continue;
        // Only the first '=' splits: 12=a=b gives key 12 and text a=b. A line without one becomes
        // a key with an empty text.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).toString();
        const QString text = eq < 0 ? QString() : line.mid(eq + 1).toString();
        // A number given twice is a fault of the file: the first text counts, the second is reported.
        if (s.texts.contains(key)) {
            StdLog::WriteLog(QStringLiteral("language file: text ") + key + QStringLiteral(" given twice in [") +
                                 s.currentLanguage + QStringLiteral("], the first one counts"),
                             1,
                             StdLog::LogKind::Warning);
            continue;
        }
        s.texts.insert(key, text);
    }
}

} // namespace

void LoadLanguage(const QString& language)
{
    State& s = state();
    s.languageList = german;
    // Set before the read, since readLanguageFile picks the section by this name.
    s.currentLanguage = language.isEmpty() ? german : language;
    s.texts.clear();
    // Read for German too, because this also fills the language list.
    readLanguageFile(QDir(LanguageFolder()).filePath(QStringLiteral("sync.lng")), s);
    // No texts means a missing or rejected file, an absent section or one without entries.
    if (s.currentLanguage != german && s.texts.isEmpty()) {
        Prompter::MsgBox(QStringLiteral("Sprache '") + language + QStringLiteral("' nicht definiert"),
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         QStringLiteral("Sprache"));
        s.currentLanguage = german;
    }
    s.translationOn = s.currentLanguage != german;
}

QString GetText(qint16 number)
{
    const State& s = state();
    if (!s.translationOn)
        return Translate::DefaultText(number);
    const auto it = s.texts.constFind(QString::number(number));
    return it == s.texts.cend() ? QStringLiteral("???") : *it;
}

QString TranslateLiteral(const QString& text)
{
    return text;
}

QString CurrentLanguage()
{
    return state().currentLanguage;
}

QString LanguageList()
{
    return state().languageList;
}

bool TranslationOn()
{
    return state().translationOn;
}

QString LanguageFolder()
{
    const QString& folder = state().folder;
    return folder.isEmpty() ? StdModul::ApplicationDirPath() : folder;
}

void SetLanguageFolder(const QString& folder)
{
    state().folder = folder;
}

} // namespace StdRes
