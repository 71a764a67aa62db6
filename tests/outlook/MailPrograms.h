#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// The names mail programs give a mail's file they renamed: mbsync adds ",U=" and the UID it gave, Dovecot ",S="
// and ",W=" and the sizes, offlineimap gives a mail it uploaded a new name, and an IMAP move leaves a new file of
// mbsync's form in the other folder and takes the first one away. The flags (":2,...") stay as they were.
struct MailProgram
{
    const char* name;
    bool moves;
    // The unique part the file of the mail with that unique part and bytes gets, the n-th it renames.
    QString (*rename)(const QString& unique, const QByteArray& bytes, int n);
};

inline const MailProgram mailPrograms[] = {
    {"mbsync",
     false,
     [](const QString& unique, const QByteArray&, int n) -> QString {
         return unique + QStringLiteral(",U=%1").arg(n + 1);
     }},
    {"Dovecot",
     false,
     [](const QString& unique, const QByteArray& bytes, int) -> QString {
         const qsizetype bareLines = bytes.count('\n') - bytes.count("\r\n");
         return unique + QStringLiteral(",S=%1,W=%2").arg(bytes.size()).arg(bytes.size() + bareLines);
     }},
    {"offlineimap",
     false,
     [](const QString&, const QByteArray&, int n) -> QString {
         const QByteArray folder = QCryptographicHash::hash("INBOX", QCryptographicHash::Md5).toHex();
         return QStringLiteral("1765880%1_%2.4242.laptop,U=%3,FMD5=%4")
             .arg(100 + n)
             .arg(n)
             .arg(n + 1)
             .arg(QLatin1String(folder));
     }},
    {"IMAP_move",
     true,
     [](const QString&, const QByteArray&, int n) -> QString {
         return QStringLiteral("1765880%1.4243_%2.laptop,U=%3").arg(200 + n).arg(n + 1).arg(n + 1);
     }},
};
