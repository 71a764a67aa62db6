#include "transport/HttpClient.h"

// The body of a POST: form data as one text.
void HttpClient::SendBody(const QString& PostData, [[maybe_unused]] const QString& PostFile)
{
    if (!HasHeader(QStringLiteral("Content-Type")))
        SendHeader(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
    SendHeader(QStringLiteral("Content-Length"), QString::number(PostData.size()));
    EndHeaders();
    ProgressOn = true;
    SendText(PostData, true);
    if (PostData.size() > 500)
        Trace(QStringLiteral("<..data ") + QString::number(PostData.size()) + QStringLiteral("...>"));
    else
        Trace(PostData);
}
