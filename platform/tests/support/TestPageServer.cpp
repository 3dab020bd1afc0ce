/*
 * Answers HTTP requests on loopback from a map of fixed pages, driven by Qt's signals. Each new
 * connection gets a buffer that collects the request until its head is complete; then the path is
 * counted, looked up and answered, and the connection closes. The pages and counts are read and
 * written in the event loop's thread without a lock.
 */
#include "platform/tests/support/TestPageServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

namespace TestSupport {

TestPageServer::TestPageServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &TestPageServer::Serve);
}

void TestPageServer::SetPage(const QString& path, const QByteArray& body) { m_pages[path] = body; }

QString TestPageServer::Authority(const QString& host) const
{
    return host + QLatin1Char(':') + QString::number(Port());
}

QString TestPageServer::Url(const QString& path, const QString& host) const
{
    return QStringLiteral("http://") + Authority(host) + path;
}

void TestPageServer::Serve()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // One request per connection: read up to the end of the head, answer, close.
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            head->append(socket->readAll());
            // A head can arrive in pieces; until its blank line is there, the next readyRead adds
            // to the same buffer.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> requestLine = head->left(head->indexOf("\r\n")).split(' ');
            // The query is dropped: "GET /a.html?x=1 HTTP/1.1" looks up and counts "/a.html".
            // Paths without a page are counted too.
            const QString path =
                requestLine.size() >= 2 ? QUrl(QString::fromLatin1(requestLine[1])).path() : QString();
            ++m_requests[path];
            QByteArray reply;
            if (const auto page = m_pages.constFind(path); page != m_pages.constEnd()) {
                reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                        "Cache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
                        QByteArray::number(page->size()) + "\r\n\r\n" + *page;
            } else {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n"
                        "Connection: close\r\nContent-Length: 9\r\n\r\nnot found";
            }
            // Without this, bytes arriving later would find the old head and answer it again.
            head->clear();
            socket->write(reply);
            // Closes only after the reply waiting in the socket's buffer is written.
            socket->disconnectFromHost();
        });
    }
}

} // namespace TestSupport
