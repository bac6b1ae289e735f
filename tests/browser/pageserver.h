#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A tiny HTTP/1.0 server on 127.0.0.1 (port chosen by the system) that
// serves fixed pages to the browser under test:
//   /a, /b             pages titled "Page A" and "Page B"
//   /counter           titled "Hit N", N counting every request to it; never cached
//   /slow              titled "Slow Page", sent slowDelayMs after the request
//   /redirect-later    a 302 to /b, sent slowDelayMs after the request
//   /untitled          a page without a <title>
//   /retitle           titled "Before"; scripts may retitle it
//   /long              titled "Wide" 75 times over (300 characters)
//   /colour?c=RRGGBB   a page filled with the colour #RRGGBB (six hex digits;
//                      anything else gives black), titled "Colour RRGGBB"
// Anything else gets a 404 page.
class PageServer : public QObject
{
    Q_OBJECT

public:
    explicit PageServer(QObject *parent = nullptr);

    bool start();
    QUrl url(const QString &path) const;

    // How many requests for each path came in, and how many were answered
    // (a delayed answer counts when it is due, even if the client has gone).
    int requested(const QString &path) const { return m_requested.value(path); }
    int served(const QString &path) const { return m_served.value(path); }
    // The Accept-Language value of the last request for a path (with its
    // query); empty when none came or it had none.
    QByteArray acceptLanguage(const QString &target) const { return m_acceptLanguage.value(target); }

    int slowDelayMs = 1500;

private:
    void onConnection();
    void answer(QTcpSocket *socket, const QByteArray &target);
    void reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &headers,
               const QByteArray &body, const QString &path);

    QTcpServer m_server;
    QHash<QString, int> m_requested;
    QHash<QString, int> m_served;
    QHash<QString, QByteArray> m_acceptLanguage;
    int m_counter = 0;
};
