/*
 * Moves the program-wide settings between their stores and the options form. Show() runs the
 * cycle: Fill() reads the settings into the form, the form runs modally, and Store() writes them
 * back if Tag was set. The text functions convert single values, and the reading and writing sides
 * must stay matched, as SplitProxy() with JoinProxy() and hasWord() with CacheFlags(). ShownId
 * carries the Sync-ID from Fill() to Store(), which needs it to find the folder to rename.
 */
#include "dialogs/SyncOptionsSettings.h"

#include "base/Prompter.h"
#include "base/StdHttp.h"
#include "base/StdModulFiles.h"
#include "base/StdModulText.h"
#include "base/StdModulValues.h"
#include "base/StdRegistry.h"
#include "base/StdRes.h"
#include "core/vuskSyncModuleSettings.h"
#include "dialogs/SyncOptions.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

namespace SyncOptionsSettings {

namespace {

QString T(qint16 number)
{
    return StdRes::GetText(number);
}

const QString kDecryptKey = QStringLiteral(".bf\\shell\\open\\command");
const QString kEncryptKey = QStringLiteral("*\\shell\\Verschlüsseln\\command");
// The order matters: CacheFlags() pairs these words by position with its wanted array.
const QString kCacheWords[] = {QStringLiteral("loadonce"),
                               QStringLiteral("noscanconfig"),
                               QStringLiteral("noscanpreview"),
                               QStringLiteral("noscanaction")};

// A value other than 1 and 2 shows as unticked.
Qt::CheckState checkState(qint16 state)
{
    return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

QString classesValue(const QString& key)
{
    return StdRegistry::ReadValue(StdRegistry::HKEY_CLASSES_ROOT, key, QStringLiteral("@"));
}

// The command as written now, or in the older form with the program path unquoted.
bool isOurCommand(const QString& value, const QString& verb)
{
    const QString tail = QStringLiteral(" -") + verb + QStringLiteral(" \"%1\"");
    return value == CryptCommand(verb) || value == vuskSyncModule::ProgramFile() + tail;
}

// Compares whole words: "loadonce" is found in "debug loadonce" but not in "loadonces".
bool hasWord(const QString& flags, const QString& word)
{
    return flags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(word);
}

// Changes the Sync-ID together with the folder named after it; an empty entry asks for a new GUID.
// Each refusal shows a message and returns before the setting is written, so the stored ID stays
// as it was. Store() then carries on with its remaining steps.
void storeSyncId(const QString& typed, const QString& shown)
{
    const QString id = typed.isEmpty() ? StdModul::NewGuid() : typed;
    if (!IsPlainName(id)) {
        Prompter::MsgBox(
            QStringLiteral("Die Sync-ID „%1“ ist kein gültiger Ordnername; die Sync-ID bleibt „%2“.").arg(id, shown),
            Prompter::Buttons::Ok,
            Prompter::Icon::Exclamation,
            T(2026));
        return;
    }
    const QString data = StdModul::AddSeparator(vuskSyncModule::DataFolder());
    const QString from = data + shown;
    const QString to = data + id;
    // The user's configurations live in the folder of the ID: the ID changes only with its folder.
    if (id != shown && !shown.isEmpty() && QFileInfo(from).isDir()) {
        QString reason;
        // Tested before the rename, so that a folder already there is left alone and gets its own
        // message.
        if (QFileInfo::exists(to))
            reason = QStringLiteral("der Ordner „%1“ ist schon vorhanden").arg(to);
        else if (!QDir().rename(from, to))
            reason = QStringLiteral("der Ordner „%1“ konnte nicht umbenannt werden").arg(from);
        if (!reason.isEmpty()) {
            Prompter::MsgBox(QStringLiteral("Die Sync-ID bleibt „%1“: %2.").arg(shown, reason),
                             Prompter::Buttons::Ok,
                             Prompter::Icon::Exclamation,
                             T(2026));
            return;
        }
    }
    // Also reached when the ID is unchanged or there was no old folder to rename.
    StdModul::MakePath(to);
    vuskSyncModule::SaveSetting(QString(), QStringLiteral("ID"), id);
}

} // namespace

// The token calls cut what they return off the front of their argument. "u:p@host:3128" first
// gives credentials "u:p" and leaves "host:3128", which splits into server "host" and port "3128";
// credentials then splits into user "u" and the rest "p". User and password are unscrambled after
// the split, so the separators are looked for in the scrambled text.
ProxyFields SplitProxy(const QString& proxy)
{
    ProxyFields fields;
    fields.on = !proxy.isEmpty();
    QString rest = proxy;
    QString credentials;
    if (StdModul::FindUnescaped(rest, QStringLiteral("@")) > 0)
        credentials = StdModul::GetEscapedToken(rest, QStringLiteral("@"));
    fields.server = StdModul::GetToken(rest, QStringLiteral(":"));
    fields.port = rest;
    const QString user = StdModul::GetEscapedToken(credentials, QStringLiteral(":"));
    fields.user = StdHttp::UnscramblePassword(user);
    fields.password = StdHttp::UnscramblePassword(credentials);
    return fields;
}

// An unticked box gives an empty text, so the other fields are not kept. The ":" between user and
// password is written even if one of them is empty, which lets SplitProxy() tell them apart.
QString JoinProxy(const ProxyFields& fields)
{
    if (!fields.on)
        return QString();
    QString text;
    if (!fields.user.isEmpty() || !fields.password.isEmpty()) {
        text = StdHttp::ScramblePassword(fields.user) + QLatin1Char(':') + StdHttp::ScramblePassword(fields.password) +
               QLatin1Char('@');
    }
    text += fields.server.trimmed();
    if (!fields.port.isEmpty())
        text += QLatin1Char(':') + fields.port;
    return text;
}

// Removes the four cache words and appends those wanted now. "debug loadonce" with loadOnce and
// scanConfig false and the other two true becomes "debug noscanconfig".
QString CacheFlags(const QString& flags, bool loadOnce, bool scanConfig, bool scanPreview, bool scanAction)
{
    // Whole words only: another word that holds these letters stays as it is.
    QStringList words = flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : kCacheWords)
        words.removeAll(word);
    // The scan words are stored negated, so empty flags mean that all three scans run.
    const bool wanted[] = {loadOnce, !scanConfig, !scanPreview, !scanAction};
    for (int i = 0; i < 4; ++i) {
        if (wanted[i])
            words << kCacheWords[i];
    }
    return words.join(QLatin1Char(' '));
}

// isOurCommand() compares the stored command with this text exactly. If the format changes, the
// present one has to be added there, or entries already written count as foreign.
QString CryptCommand(const QString& verb)
{
    return QLatin1Char('"') + vuskSyncModule::ProgramFile() + QStringLiteral("\" -") + verb + QStringLiteral(" \"%1\"");
}

// Gives 1 when both commands are ours, and 2 when both exist but at least one is foreign. A single
// verb counts as 0, like none.
qint16 CryptVerbsState()
{
    const QString decrypt = classesValue(kDecryptKey);
    const QString encrypt = classesValue(kEncryptKey);
    if (isOurCommand(decrypt, QStringLiteral("decrypt")) && isOurCommand(encrypt, QStringLiteral("encrypt")))
        return 1;
    return !decrypt.isEmpty() && !encrypt.isEmpty() ? 2 : 0;
}

// "." and ".." are refused as whole names only; "a..b" passes.
bool IsPlainName(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

void Fill(SyncOptions& form, const SyncOptionsHost& host)
{
    const QString flags = vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Flags"), QString());
    form.Check_ExtSync->setCheckState(
        checkState(StdRegistry::GetFileTypeState(QStringLiteral("sync"), QStringLiteral("Pellvar"))));
    form.Check_ExtCrypt->setCheckState(checkState(CryptVerbsState()));
    form.T_Diff->setText(host.DiffPgm());

    const ProxyFields proxy = SplitProxy(host.Proxy());
    form.Check_HTTPProxy->setChecked(proxy.on);
    form.T_Server->setText(proxy.server);
    form.T_Port->setText(proxy.port);
    form.T_User->setText(proxy.user);
    form.T_Passwd->setText(proxy.password);
    // setChecked() does not send clicked, so the fields are enabled or greyed here.
    form.Check_HTTPProxy_Click();

    form.T_ID->setText(vuskSyncModule::InstallationId());
    // Index 1 is "einmal pro Sitzung"; ticking one button unticks the other.
    form.Option1[hasWord(flags, QStringLiteral("loadonce")) ? 1 : 0]->setChecked(true);
    form.Check1->setChecked(!hasWord(flags, QStringLiteral("noscanconfig")));
    form.Check2->setChecked(!hasWord(flags, QStringLiteral("noscanpreview")));
    form.Check3->setChecked(!hasWord(flags, QStringLiteral("noscanaction")));

    form.ListSprache->clear();
    const QString current = StdRes::CurrentLanguage();
    for (const QString& language : StdRes::LanguageList().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        form.ListSprache->addItem(language);
        if (language == current)
            form.ListSprache->setCurrentRow(form.ListSprache->count() - 1);
    }
    // Taken from the box itself, so that Store() sees an unchanged entry as equal.
    form.ShownId = form.T_ID->text();
}

void Store(const SyncOptions& form, SyncOptionsHost& host)
{
    // The flags are read afresh, so words that do not belong to the form survive.
    const QString flags =
        CacheFlags(vuskSyncModule::GetIniValue(QStringLiteral("Global"), QStringLiteral("Flags"), QString()),
                   form.Option1[1]->isChecked(),
                   form.Check1->isChecked(),
                   form.Check2->isChecked(),
                   form.Check3->isChecked());
    // A failed write is reported, but the remaining settings are still stored.
    if (!vuskSyncModule::SetIniValue(QStringLiteral("Global"), QStringLiteral("Flags"), flags)) {
        Prompter::MsgBox(T(9040) + QStringLiteral(":\n\n") + IniFilePath,
                         Prompter::Buttons::Ok,
                         Prompter::Icon::Exclamation,
                         T(9041));
    }

    ProxyFields proxy;
    proxy.on = form.Check_HTTPProxy->isChecked();
    proxy.server = form.T_Server->text();
    proxy.port = form.T_Port->text();
    proxy.user = form.T_User->text();
    proxy.password = form.T_Passwd->text();
    vuskSyncModule::SetUserRegistryValue(QStringLiteral("Software\\vusk"), QStringLiteral("Proxy"), JoinProxy(proxy));

    vuskSyncModule::SetIniValue(QStringLiteral("Externals"), QStringLiteral("Diff"), form.T_Diff->text());
    // Comes after the flags, proxy and difference program are written, because the host applies
    // what is stored.
    host.LoadGlobalSettings();

    switch (form.Check_ExtSync->checkState()) {
    case Qt::Checked:
        StdRegistry::RegisterFileType(QStringLiteral("sync"), QStringLiteral("Pellvar"), QStringLiteral("open"));
        break;
    case Qt::Unchecked:
        StdRegistry::UnregisterFileType(QStringLiteral("sync"));
        break;
    case Qt::PartiallyChecked:
        break;
    }
    switch (form.Check_ExtCrypt->checkState()) {
    case Qt::Checked:
        // Both verbs are written together, as CryptVerbsState() reports 1 for the pair alone.
        StdRegistry::WriteText(
            StdRegistry::HKEY_CLASSES_ROOT, kDecryptKey, QStringLiteral("@"), CryptCommand(QStringLiteral("decrypt")));
        StdRegistry::WriteText(
            StdRegistry::HKEY_CLASSES_ROOT, kEncryptKey, QStringLiteral("@"), CryptCommand(QStringLiteral("encrypt")));
        break;
    case Qt::Unchecked:
        // Removes the keys above "command"; "*\shell" itself is not deleted.
        StdRegistry::DeleteKey(StdRegistry::HKEY_CLASSES_ROOT, QStringLiteral(".bf\\shell"));
        StdRegistry::DeleteKey(StdRegistry::HKEY_CLASSES_ROOT, QStringLiteral("*\\shell\\Verschlüsseln"));
        break;
    case Qt::PartiallyChecked:
        break;
    }

    storeSyncId(form.T_ID->text(), form.ShownId);
    if (!host.ConfigurationOpen())
        host.ShowStart();

    const QListWidgetItem* language = form.ListSprache->currentItem();
    // Qt can make a row current without selecting it, so both are tested. Without a selection an
    // empty language is stored and loaded.
    const QString chosen = language && language->isSelected() ? language->text() : QString();
    vuskSyncModule::SetIniValue(QStringLiteral("Global"), QStringLiteral("Language"), chosen);
    // Loaded before the host is told, since the host then sets its captions anew.
    StdRes::LoadLanguage(chosen);
    host.LanguageChanged();
}

// With an empty Tag nothing is written.
bool Show(QWidget* owner, SyncOptionsHost& host)
{
    SyncOptions form(owner);
    Fill(form, host);
    form.exec();
    if (form.Tag.isEmpty())
        return false;
    Store(form, host);
    return true;
}

} // namespace SyncOptionsSettings
