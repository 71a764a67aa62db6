#include "app/SyncCommandLine.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace SyncCommandLine {

const char* const HelpText =
    "Aufruf: sync [KONFIGURATION.sync] [Schalter ...]\n"
    "\n"
    "Eine Konfiguration ausführen:\n"
    "  -sync                  die Konfiguration abgleichen\n"
    "  -backup                als Sicherung ausführen\n"
    "  -restore               wiederherstellen\n"
    "  -cmd \"BEFEHL;BEFEHL\"   die Befehle der Liste nacheinander, z. B. \"Vorschau;Jetzt Synchronisieren\"\n"
    "  -add DATEI|ORDNER      nur diese Datei oder diesen Ordner einer Eintragung abgleichen (mit -sync)\n"
    "  -var \"NAME=ORDNER,...\" Ordner der Verzeichnisvariablen der Konfiguration setzen\n"
    "  -readonly              die Konfiguration schreibgeschützt öffnen\n"
    "  -removeexpiredbackups  abgelaufene Sicherungssätze löschen\n"
    "  -exit                  danach beenden\n"
    "  -exitok                danach beenden, wenn alles gelang\n"
    "  -exitmessage           danach das Ergebnis zeigen und beenden\n"
    "  -ini DATEI             Einstellungsdatei (sonst sync.ini neben dem Programm)\n"
    "  -minimized, -systray   minimiert, im Infobereich starten\n"
    "  -nolock                das Sync-Verzeichnis nicht sperren (nur, wenn kein anderer Rechner zugleich abgleicht)\n"
    "  -admin                 die Eigenschaften auch einer Konfiguration mit „noadmin“ zeigen\n"
    "\n"
    "Einzelne Aufgaben:\n"
    "  -encrypt DATEI, -decrypt DATEI.bf   eine Datei ver- oder entschlüsseln\n"
    "  -update ORT [-silent | -minimized] [-var \"App=ORDNER\"] [-backup ORDNER] [-product NAME]\n"
    "          [-log ZAHL] [-overwrite] [-notcancel] [-launch BEFEHL]   ein Programm-Update einspielen\n"
    "          (-notcancel: ohne „Abbrechen“)\n"
    "  -h, --help             diese Hilfe\n"
    "\n"
    "Exit-Status: 0 wenn alles gelang, sonst 1 (stderr sagt warum).\n";

const QStringList FlagSwitches = {QStringLiteral("sync"),
                                  QStringLiteral("restore"),
                                  QStringLiteral("backup"),
                                  QStringLiteral("exit"),
                                  QStringLiteral("exitok"),
                                  QStringLiteral("exitmessage"),
                                  QStringLiteral("readonly"),
                                  QStringLiteral("removeexpiredbackups"),
                                  QStringLiteral("minimized"),
                                  QStringLiteral("systray"),
                                  QStringLiteral("silent"),
                                  QStringLiteral("overwrite"),
                                  QStringLiteral("notcancel"),
                                  QStringLiteral("nolock"),
                                  QStringLiteral("admin")};

namespace {

// Switches that take the next word as their value.
const QStringList ValueSwitches = {QStringLiteral("ini"),      QStringLiteral("cmd"),     QStringLiteral("var"),
                                   QStringLiteral("add"),      QStringLiteral("action"),  QStringLiteral("copy"),
                                   QStringLiteral("decrypt"),  QStringLiteral("encrypt"), QStringLiteral("update"),
                                   QStringLiteral("product"),  QStringLiteral("name"),    QStringLiteral("log"),
                                   QStringLiteral("launch"),   QStringLiteral("flags"),   QStringLiteral("restorefile"),
                                   QStringLiteral("curdir"),   QStringLiteral("pellvar"), QStringLiteral("galdern"),
                                   QStringLiteral("brannock"), QStringLiteral("plauvin"), QStringLiteral("directsync")};
// Values that must not be empty, and what they name.
const QList<std::pair<QString, QString>> NeedsValue = {
    {QStringLiteral("ini"), QStringLiteral("den Namen einer Einstellungsdatei")},
    {QStringLiteral("cmd"), QStringLiteral("Befehle, z. B. -cmd \"Vorschau;Jetzt Synchronisieren\"")},
    {QStringLiteral("var"), QStringLiteral("NAME=ORDNER")},
    {QStringLiteral("add"), QStringLiteral("eine Datei oder einen Ordner")},
    {QStringLiteral("launch"), QStringLiteral("einen Befehl")},
    {QStringLiteral("log"), QStringLiteral("eine Zahl")}};

QString quoted(const QString& word)
{
    return QStringLiteral("„") + word + QStringLiteral("“");
}

} // namespace

bool VariableNames(const QString& value, QStringList& names)
{
    names.clear();
    static const QRegularExpression pathLike(QStringLiteral(R"([/\\:])"));
    for (const QString& part : value.split(u',')) {
        const qsizetype eq = part.indexOf(u'=');
        const QString name = eq < 0 ? part : part.left(eq);
        // A part without a name of its own continues the folder before it.
        if (eq < 0 || name.isEmpty() || name.contains(pathLike)) {
            if (names.isEmpty())
                return false;
            continue;
        }
        names << name;
    }
    return !names.isEmpty();
}

QStringList Problems(const QStringList& args)
{
    QStringList problems;
    QStringList configurations;
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& word = args.at(i);
        if (word == u"-") {
            configurations << args.mid(i + 1).join(u' ');
            break;
        }
        if (!word.startsWith(u'-') || word.size() == 1) {
            configurations << word;
            continue;
        }
        const QString name = word.mid(1).section(u':', 0, 0);
        QString value = word.mid(1).section(u':', 1);
        const bool joined = word.mid(1).contains(u':');
        if (!ValueSwitches.contains(name) && !FlagSwitches.contains(name)) {
            problems << QStringLiteral("Unbekannter Schalter: ") + word;
            continue;
        }
        // As the table reads the line: the next word that is no switch is the value (a switch without one
        // that took a word is refused later, naming both).
        if (!joined && i + 1 < args.size() && !args.at(i + 1).startsWith(u'-'))
            value = args.at(++i);
        values.insert(name, value);
    }
    if (configurations.size() > 1) {
        QStringList names;
        for (const QString& c : std::as_const(configurations))
            names << quoted(c);
        problems << QStringLiteral("Mehr als eine Konfiguration auf der Befehlszeile: ") +
                        names.join(QStringLiteral(", "));
    }
    for (const auto& [name, what] : NeedsValue) {
        if (values.contains(name) && values.value(name).trimmed().isEmpty())
            problems << QStringLiteral("-%1 braucht %2").arg(name, what);
    }
    QStringList variables;
    if (!values.value(QStringLiteral("var")).isEmpty() &&
        !VariableNames(values.value(QStringLiteral("var")), variables))
        problems << QStringLiteral("-var %1: erwartet NAME=ORDNER, mehrere durch Kommas getrennt")
                        .arg(quoted(values.value(QStringLiteral("var"))));
    bool number = false;
    const QString log = values.value(QStringLiteral("log"));
    if (!log.isEmpty())
        static_cast<void>(log.toDouble(&number));
    if (!log.isEmpty() && !number)
        problems << QStringLiteral("-log %1: erwartet eine Zahl").arg(quoted(log));
    const QString ini = values.value(QStringLiteral("ini"));
    if (!ini.trimmed().isEmpty() && !QFileInfo(QFileInfo(ini).absolutePath()).isDir())
        problems
            << QStringLiteral("-ini %1: der Ordner %2 existiert nicht").arg(quoted(ini), QFileInfo(ini).absolutePath());
    return problems;
}

} // namespace SyncCommandLine
