#pragma once

#include <QString>

// The system's proxy setting as one text:
//   [user ":" password "@"] server [":" port]
// User and password are scrambled ("%A...%") or plain with backslash escapes. The credentials part ends at
// the first "@" not escaped by a backslash, the user at the first unescaped ":" inside it. Without ":" after
// the server the port is 80; with ":" it is the number at the start of what follows (0 when none).
struct ProxyText
{
    QString User;     // plain (unscrambled, unescaped)
    QString Password; // plain
    QString Server;
    qint32 Port = 80;
    bool HasCredentials = false; // the text holds an unescaped "@"

    static ProxyText Parse(const QString& text);

    // "Basic " and base64 of user ":" password, the value of a Proxy-Authorization header.
    QString BasicCredentials() const;
};
