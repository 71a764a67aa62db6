#pragma once

#include <QByteArray>
#include <QString>

class Socket;

// One part of a multipart/form-data body: its header lines and its content, either a text or the bytes
// of a local file.
//
// Texts go out as Windows-1252 when every character has a code there, otherwise as UTF-8, the rule of the
// system's text files; so a name or document is never cut down to "?".
class HttpAttachment
{
public:
    QString header;   // the part's header lines, each followed by CR LF
    QString filename; // local file whose bytes are the content; "" uses value
    QString value;    // the content when filename is ""

    // Bytes the part takes in the body after its delimiter line: header, empty line, content, CR LF.
    // A missing file counts as empty content. The file's size measured here is what send must deliver.
    qint64 length() const;
    // Sends header, empty line, content and CR LF. False when the file changed its size since length()
    // measured it or the socket gave up: the body could no longer match its announced length.
    bool send(Socket& socket) const;

    // A name or file name as it may stand between the double quotes of a header: quote, CR and LF become
    // %22, %0D and %0A, as browsers write them, so no text can end the quotes or start a header line.
    static QString QuotedText(const QString& text);

private:
    QByteArray headerBytes() const;
    QByteArray valueBytes() const;
    qint64 fileSize() const;

    mutable qint64 m_measured = -1; // file size at the last length(); -1 = not measured
};
