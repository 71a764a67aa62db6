#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// The archive "report.zip" a problem report carries: copies of the program's files and "registry.txt", the
// dump of the registry keys the support reads. It lives in a private folder of its own (owner only) inside
// the program's temporary folder, which goes when the object goes, so nothing of it stays on disk.
//
// The copies never carry a secret: the saved key, the passwords of locations and of the mail setting and
// every "Proxy" value are replaced by Mask, and the index copies lose their key-test record (a check value
// of the encryption key, against which the key could be guessed offline). Files of the list that are
// missing or unreadable are left out; the rest is packed as it stands.
class ReportArchive
{
public:
    ReportArchive();
    ~ReportArchive();
    ReportArchive(const ReportArchive&) = delete;
    ReportArchive& operator=(const ReportArchive&) = delete;

    // Packs the files (in order, each under its bare name; a later file of a name already packed is left
    // out) and "registry.txt" into Zip. False with the reason in LastError when the folder or the archive
    // cannot be made; then no archive is left.
    bool Build(const QStringList& files);

    QString Zip;        // the archive's path once built, else ""
    QStringList Copies; // the files packed into it, in order (the dump last), for the user to see first
    QString LastError;

    static const QString Mask; // "********"

    // The registry keys of a report, each as its path, a line of 80 "-", its export text and an empty line;
    // lines end with CR LF. Not yet redacted.
    static QString RegistryText();

    // What the copies hold in place of the original text.
    // A configuration file: "Key" and the mail password masked, and every location's secrets.
    static QString RedactConfiguration(const QString& text);
    // The registry text: "Proxy" values masked, and every location's secrets.
    static QString RedactRegistry(const QString& text);
    // The ini file: its "Proxy" values masked, and every location's secrets.
    static QString RedactIni(const QString& text);
    // An index copy without its key-test record; every other line stays byte for byte.
    static QByteArray RedactIndex(const QByteArray& bytes);

private:
    bool copy(const QString& file, const QString& target);

    std::unique_ptr<QTemporaryDir> m_folder;
};
