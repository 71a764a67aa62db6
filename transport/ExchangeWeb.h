#pragma once

#include "transport/ExchangeKind.h"

#include <functional>

// What every exchange folder on a web server (WebDAV, a server script, FTP through an HTTP proxy) shares:
// the connection's web client, no folder lock, and the judgement of an answer.
class ExchangeWeb : public ExchangeKind
{
public:
    using ExchangeKind::ExchangeKind;

    // Nothing is sent here: the first request shows whether the server answers.
    bool connect(const QString& url) override;
    bool remote() const override { return true; }
    bool locksFolder() const override { return false; }

protected:
    // "HTTP-Fehler", the status and the client's reason; notes on the connection whether nobody answered at
    // the address (Unreached) or the server refused the login (LoginRefused), for the words of the engine.
    QString httpErrorText();
    // The login a server refused: whom, never the password (the engine adds where it is set).
    QString loginRefusedText();
    // After a GET or POST: the client's own failure text in a box when it asked about a proxy and failed.
    void proxyWarning();
    // True when the last answer did not arrive whole (shorter than announced, timed out, past a bound);
    // LastError then says the download failed. An index cut short must never be taken for the whole one.
    bool documentCutShort();
    // The document of an answer already judged by ScriptReplyFailed: its text on success, "" for 404 (no
    // document yet, Missing set), else "" with LastError.
    QString documentFromAnswer();
    // A whole document fetched by request (a GET of it into the file it is given) and judged as the
    // answer of a script is judged, then as documentFromAnswer judges it: its UTF-8 bytes on success, empty
    // for 404 (Missing set), else empty with LastError. The body goes to a private file, so a response
    // never lies in memory beyond the client's document bound (MaxDocument); anything longer is refused.
    QByteArray documentViaFile(const std::function<void(const QString& file)>& request);
    // After a download into target: false with LastError when it was cancelled, refused or left no file.
    bool downloadArrived(const QString& target);
    // Judges the answer the client holds: no answer, a body starting "ERROR", or a login form fail
    // (LastError set).
    bool ScriptReplyFailed();
};
