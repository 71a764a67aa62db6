/*
 * Accepts a signed list of update files and checks local files against it. SetPublisher fills
 * process-wide storage and has to run before Read, which refuses while the key is empty. Read
 * verifies the signature over the raw bytes and only then parses them into a hash keyed by
 * normalised names, on which the lookups and file checks work. Companion packs signature and bytes
 * into one note, and ReadCompanion sends that note through Read again, so a stored list passes the
 * same checks as a fresh one.
 */
#include "core/UpdateManifest.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

const QString UpdateManifest::FileName = QStringLiteral("update.manifest");
const QString UpdateManifest::SignatureName = QStringLiteral("update.manifest.sig");

namespace {

const QByteArray Header = "vusk-update-manifest 2";
const QByteArray ReleaseWord = "release ";

// Both separators give one key, so "bin\a.dll" and "bin/a.dll" meet in the hash; letter case still
// counts.
QString key(const QString& name)
{
    return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

struct Publisher
{
    QByteArray key; // DER; empty = none
    qint64 release = 0;
};

Publisher& publisher()
{
    static Publisher value;
    return value;
}

} // namespace

void UpdateManifest::SetPublisher(const QByteArray& publicKeyDer, qint64 programRelease)
{
    publisher() = Publisher{publicKeyDer, programRelease};
}

bool UpdateManifest::HasPublisherKey()
{
    return !publisher().key.isEmpty();
}

qint64 UpdateManifest::ProgramRelease()
{
    return publisher().release;
}

QString UpdateManifest::NoKeyText()
{
    return QStringLiteral("Dieses Programm wurde ohne Schlüssel eines Herausgebers gebaut (Einstellung "
                          "VUSK_UPDATE_PUBLIC_KEY) und nimmt keine Aktualisierung an");
}

bool UpdateManifest::Verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyDer)
{
    // d2i_PUBKEY moves the pointer it is given past the bytes it read, so it gets this local copy.
    const auto* der = reinterpret_cast<const unsigned char*>(publicKeyDer.constData());
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(d2i_PUBKEY(nullptr, &der, publicKeyDer.size()),
                                                                   &EVP_PKEY_free);
    if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519)
        return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // No digest is named because Ed25519 does its own hashing; that also requires the one-shot
    // EVP_DigestVerify instead of update calls.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return false;
    // Only 1 means a match; a wrong signature gives 0 and other errors may be negative, so the
    // result must not be used as a plain truth value.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(data.constData()),
                            size_t(data.size())) == 1;
}

bool UpdateManifest::Read(const QByteArray& manifest, const QByteArray& signature)
{
    // Results of an earlier call go first, so a refused manifest leaves no entries, release or
    // bytes behind.
    m_entries.clear();
    Bytes.clear();
    Signature.clear();
    Release = 0;
    LastError.clear();
    if (!HasPublisherKey()) {
        LastError = NoKeyText();
        return false;
    }
    if (!Verify(manifest, signature, publisher().key)) {
        LastError = FileName + QStringLiteral(": Signatur ungültig, die Aktualisierung stammt nicht vom Herausgeber");
        return false;
    }
    if (!parse(manifest))
        return false;
    // Kept only after signature and lines both passed, so Companion packs nothing that was
    // refused.
    Bytes = manifest;
    Signature = signature;
    return true;
}

bool UpdateManifest::parse(const QByteArray& manifest)
{
    QList<QByteArray> lines = manifest.split('\n');
    // A final LF leaves one empty piece after the split, which is dropped; a further blank line
    // fails like any malformed one.
    if (lines.last().isEmpty())
        lines.removeLast();
    // Drops the entries gathered so far, because a manifest counts as a whole; the index starts at
    // 0, the reported line at 1.
    const auto fail = [this](qsizetype line, const char* why) {
        m_entries.clear();
        Release = 0;
        LastError = FileName + QStringLiteral(", Zeile ") + QString::number(line + 1) + QStringLiteral(": ") +
                    QString::fromUtf8(why);
        return false;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            if (line != Header)
                return fail(i, "keine Liste einer Aktualisierung (erwartet: vusk-update-manifest 2)");
            continue;
        }
        if (i == 1) {
            // Digits only, so that one release has one spelling.
            const QByteArray number = line.startsWith(ReleaseWord) ? line.mid(ReleaseWord.size()) : QByteArray();
            // Fifteen digits stay below 10^15, so the conversion to qint64 cannot overflow.
            bool ok = !number.isEmpty() && number.size() <= 15 &&
                      std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
            Release = ok ? number.toLongLong(&ok) : 0;
            if (!ok || Release <= 0)
                return fail(i, "keine Ausgabe (erwartet: release und eine Zahl über 0)");
            continue;
        }
        // Only the first two blanks separate fields, so a name may hold blanks itself: after the
        // hash, "120 my file.txt" gives size 120 and name "my file.txt".
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0)
            return fail(i, "Prüfsumme, Größe und Name erwartet");
        const QByteArray hash = QByteArray::fromHex(line.left(first));
        bool number = false;
        const qint64 size = line.mid(first + 1, second - first - 1).toLongLong(&number);
        const QString name = QString::fromUtf8(line.mid(second + 1));
        // fromHex skips characters that are not hex digits; encoding the result again and
        // comparing exposes them, while upper-case digits are accepted.
        if (first != 64 || hash.size() != 32 || hash.toHex() != line.left(first).toLower())
            return fail(i, "keine SHA-256-Prüfsumme");
        if (!number || size < 0)
            return fail(i, "keine Größe");
        // fromUtf8 puts U+FFFD in place of invalid bytes, so its presence marks a name that was
        // not proper UTF-8.
        if (name.isEmpty() || name.contains(QChar(0xfffd)))
            return fail(i, "kein Name");
        if (m_entries.contains(key(name)))
            return fail(i, "Name doppelt");
        m_entries.insert(key(name), Entry{name, size, hash});
    }
    // Reached with nothing listed after the release line, or with an empty manifest, where max
    // keeps the reported line at 1.
    if (m_entries.isEmpty())
        return fail(std::max<qsizetype>(0, lines.size() - 1), "keine Datei");
    return true;
}

QStringList UpdateManifest::Names() const
{
    QStringList names;
    for (const Entry& entry : m_entries)
        names << entry.name;
    return names;
}

// The pointer leads into m_entries and is valid only until the next Read or ReadCompanion on this
// object.
const UpdateManifest::Entry* UpdateManifest::Find(const QString& name) const
{
    const auto found = m_entries.constFind(key(name));
    return found == m_entries.constEnd() ? nullptr : &found.value();
}

QString UpdateManifest::CheckFile(const QString& file, const Entry& entry)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return file + QStringLiteral(": ") + in.errorString();
    // Comparing sizes first spares hashing a file that cannot match.
    if (in.size() != entry.size)
        return entry.name + QStringLiteral(": Größe ") + QString::number(in.size()) +
               QStringLiteral(" statt der signierten ") + QString::number(entry.size);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in))
        return file + QStringLiteral(": ") + in.errorString();
    if (hash.result() != entry.sha256)
        return entry.name + QStringLiteral(": Inhalt stimmt nicht mit der signierten Prüfsumme überein");
    return {};
}

// Entries in different folders may share the last name part, so one matching entry is enough; if
// none matches, the text of the last one tried is returned.
QString UpdateManifest::CheckProgram(const QString& file, const QString& programName) const
{
    QString problem = programName + QStringLiteral(": nicht in der signierten Liste der Aktualisierung");
    for (const Entry& entry : m_entries) {
        if (key(entry.name).section(QLatin1Char('/'), -1) != programName)
            continue;
        problem = CheckFile(file, entry);
        if (problem.isEmpty())
            return {};
    }
    return problem;
}

// Base64 as written here has no line break, so the first LF ends the signature, and ReadCompanion
// can split there whatever the manifest holds.
QByteArray UpdateManifest::Companion() const
{
    return Signature.toBase64() + '\n' + Bytes;
}

bool UpdateManifest::ReadCompanion(const QByteArray& note)
{
    const qsizetype lf = note.indexOf('\n');
    if (lf < 0) {
        LastError = QStringLiteral("keine signierte Liste");
        return false;
    }
    return Read(note.mid(lf + 1), QByteArray::fromBase64(note.left(lf)));
}

QString UpdateManifest::CompanionOf(const QString& pendingProgram)
{
    // "app.exe~" becomes "app.exe.manifest~"; a path without the tilde gives the same place.
    QString program = pendingProgram;
    if (program.endsWith(QLatin1Char('~')))
        program.chop(1);
    return program + QStringLiteral(".manifest~");
}
