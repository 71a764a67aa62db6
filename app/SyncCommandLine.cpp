/*
 * Holds the table of command line switches and answers from it: the help text, the complaints
 * about a line and the configurations a line names. The line arrives already split into words by
 * StdParameter, with each switch carrying its value. Problems and Configurations look each switch
 * up with Find, so a new table entry is recognised and, if it has a use and text for it, shown in
 * the help without further code. The order of the entries sets the order of the help and of the
 * complaints about missing values.
 */
#include "app/SyncCommandLine.h"

#include "core/SyncDocument.h"

#include <QFileInfo>
#include <QHash>

namespace SyncCommandLine {

namespace {

using S = Switch;

// The switches in the order of the help; what a value lacks is said in German as the refusal says it.
const QList<Switch> Table = {
    {"sync", S::Flag, S::Run, "-sync", "die Konfiguration abgleichen", nullptr, true},
    {"backup", S::Flag, S::Run, "-backup", "als Sicherung ausführen", nullptr, true},
    {"restore", S::Flag, S::Run, "-restore", "wiederherstellen", nullptr, true},
    {"cmd",
     S::Value,
     S::Run,
     "-cmd \"BEFEHL;BEFEHL\"",
     "die Befehle der Liste nacheinander, z. B. \"Vorschau;Jetzt Synchronisieren\"",
     "Befehle, z. B. -cmd \"Vorschau;Jetzt Synchronisieren\"",
     true},
    {"add",
     S::Value,
     S::Run,
     "-add DATEI|ORDNER",
     "nur diese Datei oder diesen Ordner einer Eintragung abgleichen (mit -sync)",
     "eine Datei oder einen Ordner",
     true},
    {"deletevanished",
     S::Value,
     S::Run,
     "-deletevanished ORDNER",
     "die Dateien dieses Ordners, deren Löschen ein Lauf zurückhält (auf einmal verschwunden),\n"
     "          überall löschen (mit -sync)",
     "einen Ordner",
     true},
    {"var",
     S::Value,
     S::Run,
     "-var \"NAME=ORDNER,...\"",
     "Ordner der Verzeichnisvariablen der Konfiguration setzen",
     "NAME=ORDNER"},
    {"readonly", S::Flag, S::Run, "-readonly", "die Konfiguration schreibgeschützt öffnen"},
    {"removeexpiredbackups",
     S::Flag,
     S::Run,
     "-removeexpiredbackups",
     "abgelaufene Sicherungssätze löschen",
     nullptr,
     true},
    {"exit", S::Flag, S::Run, "-exit", "danach beenden", nullptr, true},
    {"exitok", S::Flag, S::Run, "-exitok", "danach beenden, wenn alles gelang", nullptr, true},
    {"exitmessage", S::Flag, S::Run, "-exitmessage", "danach das Ergebnis zeigen und beenden", nullptr, true},
    {"ini",
     S::Value,
     S::Run,
     "-ini DATEI",
     "Einstellungsdatei (sonst ~/.config/vusk/sync.ini, portabel: sync.ini neben dem Programm)",
     "den Namen einer Einstellungsdatei"},
    {"minimized", S::Flag, S::Run, "-minimized"},
    {"systray", S::Flag, S::Run, "-systray", "minimiert, im Infobereich starten"},
    {"nolock",
     S::Flag,
     S::Run,
     "-nolock",
     "das Sync-Verzeichnis nicht sperren (nur, wenn kein anderer Rechner zugleich abgleicht)"},
    {"admin", S::Flag, S::Run, "-admin", "die Eigenschaften auch einer Konfiguration mit „noadmin“ zeigen"},
    {"encrypt", S::Value, S::Task, "-encrypt DATEI"},
    {"decrypt", S::Value, S::Task, "-decrypt DATEI.bf", "eine Datei ver- oder entschlüsseln"},
    {"update",
     S::Value,
     S::Task,
     "-update ORT [-silent | -minimized] [-var \"App=ORDNER\"] [-backup ORDNER] [-product NAME]\n"
     "          [-log ZAHL] [-overwrite] [-notcancel] [-launch BEFEHL]",
     "ein Programm-Update einspielen\n"
     "          (-notcancel: ohne „Abbrechen“)"},
    {"silent", S::Flag, S::InTask},
    {"product", S::Value, S::InTask},
    {"log", S::Value, S::InTask, nullptr, nullptr, "eine Zahl"},
    {"overwrite", S::Flag, S::InTask},
    {"notcancel", S::Flag, S::InTask},
    {"launch", S::Value, S::InTask, nullptr, nullptr, "einen Befehl"},
    {"action", S::Value, S::Internal},
    {"copy", S::Value, S::Internal},
    {"name", S::Value, S::Internal},
    {"flags", S::Value, S::Internal},
    {"restorefile", S::Value, S::Internal},
    {"curdir", S::Value, S::Internal},
    {"pellvar", S::Value, S::Internal, nullptr, nullptr, nullptr, true, true},
    {"galdern", S::Value, S::Internal, nullptr, nullptr, nullptr, true, true},
    {"brannock", S::Value, S::Internal, nullptr, nullptr, nullptr, true, true},
    {"plauvin", S::Value, S::Internal, nullptr, nullptr, nullptr, true, true},
    {"directsync", S::Value, S::Internal, nullptr, nullptr, nullptr, true, true},
};

// A line of the help: the switches, and what they do from the 26th column (or after three blanks).
QString helpLine(const QString& usage, const char* text)
{
    // With the two leading blanks the text starts after 25 characters: "-sync" has 5 characters
    // and is padded with 18 blanks. A usage of 23 characters or more is not cut but followed by
    // three blanks, so its text starts further right.
    constexpr qsizetype column = 23;
    return QStringLiteral("  ") +
           (usage.size() < column ? usage.leftJustified(column) : usage + QStringLiteral("   ")) +
           QString::fromUtf8(text) + u'\n';
}

QString quoted(const QString& word)
{
    return QStringLiteral("„") + word + QStringLiteral("“");
}

} // namespace

const QList<Switch>& Switches()
{
    return Table;
}

// The name comes without its dash and must match in case. The result points into the static table,
// so the caller does not own it and may keep it; null means the name is unknown.
const Switch* Find(const QString& name)
{
    for (const Switch& s : Table) {
        if (name == QLatin1String(s.name))
            return &s;
    }
    return nullptr;
}

QByteArray HelpText()
{
    QString help = QStringLiteral("Aufruf: sync [KONFIGURATION.sync] [Schalter ...]\n");
    const auto part = [&help](Switch::Use use, const QString& title) {
        help += u'\n' + title + u'\n';
        // Collects usages until a switch with a text comes. "-minimized" has none, so it shares
        // the line of the next entry as "-minimized, -systray". Such a switch must therefore stand
        // directly before its partner of the same use, and the last one of a part needs a text, or
        // its usage is dropped.
        QString usage;
        for (const Switch& s : Table) {
            if (s.use != use)
                continue;
            usage += (usage.isEmpty() ? QString() : QStringLiteral(", ")) + QString::fromUtf8(s.usage);
            if (s.text) {
                help += helpLine(usage, s.text);
                usage.clear();
            }
        }
    };
    // Parts are printed for Run and Task alone, so InTask and Internal switches are accepted on
    // the line without appearing in the help.
    part(Switch::Run, QStringLiteral("Eine Konfiguration ausführen:"));
    part(Switch::Task, QStringLiteral("Einzelne Aufgaben:"));
    help += helpLine(QStringLiteral("-h, --help"), "diese Hilfe");
    help += QStringLiteral("\nExit-Status: 0 wenn alles gelang, sonst 1 (stderr sagt warum).\n");
    return help.toUtf8();
}

// Goes through the words once to sort them into configurations and switch values, then checks the
// values. It gathers complaints instead of stopping at the first, so the user sees them together;
// an empty list means there is nothing to refuse.
QStringList Problems(const QList<StdParameter::Word>& line)
{
    QStringList problems;
    QStringList configurations;
    // Keyed by switch name, so a repeated switch keeps its last value: after "-log 1 -log 2" only
    // 2 is checked below.
    QHash<QString, QString> values;
    for (const StdParameter::Word& entry : line) {
        if (!entry.isSwitch) {
            configurations << entry.value;
            continue;
        }
        const Switch* known = Find(entry.name);
        if (!known) {
            problems << QStringLiteral("Unbekannter Schalter: ") + entry.word;
            continue;
        }
        // The value is not stored in this case, so the later checks add no second complaint about
        // the same word.
        if (!entry.dropped.isEmpty()) {
            problems << QStringLiteral("%1: nach dem Wert %2 bliebe %3 unbeachtet (ein Wert mit Leerzeichen steht in "
                                       "Anführungszeichen)")
                            .arg(entry.word, quoted(entry.value), quoted(entry.dropped));
            continue;
        }
        // "-ini: datei" may mean the file or a configuration after an empty value: a switch that needs its
        // value is refused as one without it.
        values.insert(entry.name, entry.afterColon && known->needs ? QString() : entry.value);
    }
    // Only words that are not switches were counted here; one or none is accepted.
    if (configurations.size() > 1) {
        QStringList names;
        for (const QString& c : std::as_const(configurations))
            names << quoted(c);
        problems << QStringLiteral("Mehr als eine Konfiguration auf der Befehlszeile: ") +
                        names.join(QStringLiteral(", "));
    }
    // Walks the table and not the hash, whose order is arbitrary, so the messages come in a fixed
    // order and once per switch. A value of blanks counts as missing, while a switch that is not
    // on the line is passed over.
    for (const Switch& s : Table) {
        const QString name = QString::fromLatin1(s.name);
        if (s.needs && values.contains(name) && values.value(name).trimmed().isEmpty())
            problems << QStringLiteral("-%1 braucht %2").arg(name, QString::fromUtf8(s.needs));
    }
    // Filled by DirPairs but not used here: the call serves only to learn whether the text can be
    // parsed. An empty value is left to the check above.
    QList<std::pair<QString, QString>> variables;
    if (!values.value(QStringLiteral("var")).isEmpty() &&
        !SyncDocument::DirPairs(values.value(QStringLiteral("var")), variables))
        problems << QStringLiteral("-var %1: erwartet NAME=ORDNER, mehrere durch Kommas getrennt")
                        .arg(quoted(values.value(QStringLiteral("var"))));
    // Parsed as a double, so "2.5" passes as well as "2", while "abc" is refused. The number
    // itself is discarded.
    bool number = false;
    const QString log = values.value(QStringLiteral("log"));
    if (!log.isEmpty())
        static_cast<void>(log.toDouble(&number));
    if (!log.isEmpty() && !number)
        problems << QStringLiteral("-log %1: erwartet eine Zahl").arg(quoted(log));
    const QString ini = values.value(QStringLiteral("ini"));
    // The settings file may be absent, but its folder must exist. A relative name is resolved
    // against the current directory: "sync.ini" checks that directory, "/a/b/sync.ini" checks
    // "/a/b".
    if (!ini.trimmed().isEmpty() && !QFileInfo(QFileInfo(ini).absolutePath()).isDir())
        problems
            << QStringLiteral("-ini %1: der Ordner %2 existiert nicht").arg(quoted(ini), QFileInfo(ini).absolutePath());
    return problems;
}

// Gives the names as written, in line order, with duplicates kept and relative paths unresolved;
// SyncAllowanceMigration resolves them against the folder of the start and drops repeats.
QStringList Configurations(const QList<StdParameter::Word>& line)
{
    QStringList configurations;
    for (const StdParameter::Word& entry : line) {
        const Switch* known = entry.isSwitch ? Find(entry.name) : nullptr;
        // A flag takes no value, so a word attached to one is a configuration: if "a.sync" arrives
        // as the value of "-sync", it is returned. The value of a switch that does take one, such
        // as the file of "-ini", is left out, and so is whatever follows an unknown switch as its
        // value.
        if ((!entry.isSwitch || (known && known->kind == Switch::Flag)) && !entry.value.isEmpty())
            configurations << entry.value;
    }
    return configurations;
}

} // namespace SyncCommandLine
