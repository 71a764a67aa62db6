// One answer read into the HTTP client's text in a process of its own, so that a test can measure the
// memory that process took at its peak.
//
//   http_document_peer URL   prints the status, the error text and the length of the text read
#include "transport/HttpClient.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    HttpClient client;
    client.ResponseTimeout = 30000;
    client.GetDocument(QString::fromLocal8Bit(argv[1]));
    std::printf("%d|%s|%lld\n",
                int(client.Returnvalue),
                client.LastError.toUtf8().constData(),
                static_cast<long long>(client.Document.size()));
    return 0;
}
