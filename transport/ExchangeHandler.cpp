/*
 * Passes connecting, deleting, loading and storing to the protocol handler that handlerFor picks
 * for the location at each call. The handler answers with an error text, which goes straight into
 * c.LastError; an empty text means success, so a successful call also clears an earlier error.
 */
#include "transport/ExchangeHandler.h"

#include "base/StdLog.h"
#include "base/StdModul.h"
#include "base/StdRes.h"
#include "base/Text.h"
#include "transport/vuskConnection.h"
#include "transport/vuskProtocolHandler.h"

bool ExchangeHandler::connect(const QString& url)
{
    vuskProtocolHandler& handler = handlerFor(url);
    StdLog::WriteLog(StdRes::GetText(Text::Connecting), 2, 0);
    c.LastError = handler.Connect(url);
    if (!c.LastError.isEmpty())
        return false;
    // Reached only after the handler reported no error; a failed connect leaves c.Connected as it
    // was.
    c.Connected = true;
    StdLog::WriteLog(StdRes::GetText(Text::Connected), 2, 0);
    return true;
}

bool ExchangeHandler::deleteDocument(const QString& name, const QString& id)
{
    Q_UNUSED(id);
    c.LastError = handlerFor(name).DeleteFile(name);
    return c.LastError.isEmpty();
}

bool ExchangeHandler::fetch(DataFileTransfer& copy)
{
    vuskProtocolHandler& handler = handlerFor(copy.source);
    copy.content = fetchTarget(copy, StdModul::FileName(copy.source));
    c.LastError = handler.LoadFile(copy.source, copy.content);
    return c.LastError.isEmpty();
}

bool ExchangeHandler::store(DataFileTransfer& copy)
{
    vuskProtocolHandler& handler = handlerFor(copy.destination);
    // Declared at function level so that it outlives SaveFile, which may be reading the file it
    // stands for.
    ScopedTempFile encrypted;
    const QString file = fileToSend(copy, encrypted);
    if (file.isEmpty())
        return false;
    // Set anew for every file and before SaveFile, so a changed value takes effect with the next
    // store.
    handler.SetParameter(QStringLiteral("Retention"), c.Retention);
    handler.SetParameter(QStringLiteral("Metadata"), c.Metadata);
    c.LastError = handler.SaveFile(file, copy.destination);
    if (!c.LastError.isEmpty())
        return false;
    const QString saved = handler.GetParameter(QStringLiteral("SavedFilename"));
    // The handler's answer is taken as a folder, and the name is rebuilt with the endings added on
    // the way: "X\7" with source "b.txt", zipped here and encrypted with encryptext ".e", gives
    // "X\7\b.txt.zip.e". Without an answer c.SavedFilename keeps its previous value.
    if (!saved.isEmpty()) {
        c.SavedFilename = saved + QLatin1Char('\\') + StdModul::FileName(copy.source) +
                          (copy.zippedHere ? QStringLiteral(".zip") : QString()) +
                          (copy.destinationEncrypted ? copy.encryptext : QString());
    }
    return true;
}

ExchangeKind::Lock ExchangeHandler::takeLock(const QString& name, const QString& stamp, QString& heldText)
{
    return ExchangeKind::takeLock(name, stamp, heldText);
}
