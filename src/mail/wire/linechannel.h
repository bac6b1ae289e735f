#pragma once

#include <QByteArray>
#include <QIODevice>

#include <chrono>

namespace zorva::mail {

// Blocking reads of CR LF lines and of counted byte blocks (IMAP literals)
// from a device, and blocking writes, each bounded in time: a server that
// stays silent for longer than the limit ends the read with UserError.
//
// Works on any QIODevice: a socket in the product, a buffer in tests and
// fuzz targets (where running out of bytes counts as a closed connection).
// Literals are read into one buffer reserved up front, so a literal of any
// size is copied once; a literal larger than maxLiteral, or one that cannot
// be allocated, is a UserError, never a crash.
class LineChannel
{
public:
    static constexpr qint64 defaultMaxLine = 16 * 1024 * 1024;
    static constexpr qint64 defaultMaxLiteral = 1024LL * 1024 * 1024;

    LineChannel(QIODevice *device, std::chrono::milliseconds timeout,
                qint64 maxLine = defaultMaxLine, qint64 maxLiteral = defaultMaxLiteral);

    // The next line, without its line end (CR LF, or a bare LF).
    QByteArray readLine();
    // Exactly size bytes.
    QByteArray readBytes(qint64 size);
    // Writes all of data and waits until it has left.
    void write(const QByteArray &data);
    // The longest silence accepted from now on.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    bool waitForData(std::chrono::steady_clock::time_point deadline);

    QIODevice *m_device;
    std::chrono::milliseconds m_timeout;
    qint64 m_maxLine;
    qint64 m_maxLiteral;
};

} // namespace zorva::mail
