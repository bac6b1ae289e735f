/*
 * Answers a browser's HTTP requests with fixed pages while keeping tallies that tests can read.
 * Each accepted socket collects bytes until the header block is complete, then the request target
 * selects a page and one shared routine writes the response and closes the connection. Requests
 * are counted on arrival and answers when they fall due, so the two tallies differ while a delayed
 * answer is pending. The server must be listening before addresses are built, since they carry its
 * port.
 */
#include "pageserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

// A null title leaves the title element out entirely, while an empty but non-null one would still
// produce an empty element.
QByteArray page(const QByteArray &title, const QByteArray &body)
{
    QByteArray head = title.isNull() ? QByteArray() : "<title>" + title + "</title>";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + head + "</head><body>" + body +
           "</body></html>";
}

} // namespace

PageServer::PageServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &PageServer::onConnection);
}

bool PageServer::start()
{
    // Port 0 lets the system pick a free port, which url() reads back afterwards.
    return m_server.listen(QHostAddress(QHostAddress::LocalHost), 0);
}

QUrl PageServer::url(const QString &path) const
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(m_server.serverPort());
    u.setPath(path);
    return u;
}

void PageServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request is read up to its blank line; only the path matters.
        auto buffer = std::make_shared<QByteArray>();
        // The lambda shares ownership of the buffer, so a request split over several readyRead
        // signals accumulates across calls.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> lines = buffer->left(buffer->indexOf("\r\n\r\n")).split('\n');
            // Splitting at the line feed leaves a carriage return, which trimmed() removes. "GET
            // /a HTTP/1.1" gives "/a" as word 1; a malformed line gives an empty target and so the
            // 404 page.
            const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
            for (const QByteArray &line : lines) {
                // The header name with its colon is 16 characters, hence mid(16). The key keeps
                // the query, unlike the request counts.
                if (line.toLower().startsWith("accept-language:"))
                    m_acceptLanguage[QString::fromLatin1(words.value(1))] = line.mid(16).trimmed();
            }
            buffer->clear();
            answer(socket, words.value(1));
        });
    }
}

void PageServer::answer(QTcpSocket *socket, const QByteArray &target)
{
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    const QString name = QString::fromLatin1(path);
    ++m_requested[name];
    const QByteArray html = "Content-Type: text/html; charset=utf-8\r\n";
    if (path == "/a") {
        reply(socket, "200 OK", html, page("Page A", "A"), name);
    } else if (path == "/b") {
        reply(socket, "200 OK", html, page("Page B", "B"), name);
    } else if (path == "/counter") {
        ++m_counter;
        reply(socket, "200 OK", html + "Cache-Control: no-store\r\n",
              page("Hit " + QByteArray::number(m_counter), "counter"), name);
    } else if (path == "/untitled") {
        reply(socket, "200 OK", html, page(QByteArray(), "no title here"), name);
    } else if (path == "/long") {
        reply(socket, "200 OK", html, page(QByteArray("Wide").repeated(75), "long title"), name);
    } else if (path == "/retitle") {
        reply(socket, "200 OK", html, page("Before", "retitle"), name);
    } else if (path == "/colour") {
        // Later parameters (a round number that keeps the cache out) are
        // ignored; only six hex digits make a colour.
        QByteArray colour = "000000";
        // For "/colour?c=3366cc" the path has 7 characters, so mid(8) yields "c=3366cc"; without a
        // query it is empty and black remains.
        const QByteArray query = target.mid(path.size() + 1);
        for (const QByteArray &pair : query.split('&')) {
            const QByteArray value = pair.mid(2);
            if (pair.startsWith("c=") && value.size() == 6 &&
                std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(uchar(c)); }))
                colour = value.toLower();
        }
        reply(socket, "200 OK", html,
              page("Colour " + colour,
                   "<style>html,body{margin:0;height:100%;background:#" + colour + "}</style>"),
              name);
    } else if (path == "/slow" || path == "/redirect-later") {
        // The socket deletes itself on disconnect, possibly before the timer fires; the QPointer
        // then turns null, which reply() accepts.
        QPointer<QTcpSocket> later(socket);
        QTimer::singleShot(slowDelayMs, this, [this, later, path, html, name] {
            if (path == "/slow")
                reply(later, "200 OK", html, page("Slow Page", "slow"), name);
            else
                reply(later, "302 Found", "Location: /b\r\n", QByteArray(), name);
        });
    } else {
        reply(socket, "404 Not Found", html, page("Not Found", "not found"), name);
    }
}

void PageServer::reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &headers,
                       const QByteArray &body, const QString &path)
{
    // Counted before the connection check, so a test can wait for a delayed answer whose client
    // has left.
    ++m_served[path];
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write("HTTP/1.0 " + status + "\r\n" + headers +
                  "Content-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    // Closes only after the pending bytes are written; the disconnected signal then frees the
    // socket.
    socket->disconnectFromHost();
}
