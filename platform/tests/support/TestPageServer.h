#pragma once
// A small HTTP server on loopback for browser tests: serves fixed pages by path.
//
// Window thread (the Qt thread of the tests): it answers from Qt's event loop, so the
// test must serve events while the browser loads (TestSupport::WaitUntil does).
// Owned by the test; stops listening when destroyed.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace TestSupport {

class TestPageServer : public QObject {
public:
    // Listens on 127.0.0.1 on a free port.
    TestPageServer();

    // Serves `body` (UTF-8) at `path` ("/page.html") as text/html.
    void SetPage(const QString& path, const QByteArray& body);

    quint16 Port() const { return m_server.serverPort(); }
    // "127.0.0.1:<port>" or, for the same server under another name, "localhost:<port>".
    QString Authority(const QString& host = QStringLiteral("127.0.0.1")) const;
    // "http://" + Authority(host) + path.
    QString Url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const;

    // Requests answered so far, by path.
    int Requests(const QString& path) const { return m_requests.value(path); }

private:
    void Serve();

    QTcpServer m_server;
    QMap<QString, QByteArray> m_pages;
    QMap<QString, int> m_requests;
};

} // namespace TestSupport
