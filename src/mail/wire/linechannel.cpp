#include "linechannel.h"

#include "usererror.h"

#include <QAbstractSocket>

#include <limits>
#include <new>

namespace zorva::mail {

using Clock = std::chrono::steady_clock;

LineChannel::LineChannel(QIODevice *device, std::chrono::milliseconds timeout, qint64 maxLine,
                         qint64 maxLiteral)
    : m_device(device), m_timeout(timeout), m_maxLine(maxLine), m_maxLiteral(maxLiteral)
{
}

// Waits for more bytes until the deadline. False when no more can come: the
// peer has closed the connection, or a plain buffer has run dry. Throws
// when the time is up.
bool LineChannel::waitForData(Clock::time_point deadline)
{
    auto *socket = qobject_cast<QAbstractSocket *>(m_device);
    if (!socket)
        return false;
    const qint64 before = socket->bytesAvailable();
    for (;;) {
        // Bytes that came in with the peer's close still count.
        if (socket->bytesAvailable() > before)
            return true;
        if (socket->state() != QAbstractSocket::ConnectedState)
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            throw UserError(QStringLiteral("The server did not answer within %1 seconds.")
                                .arg(std::chrono::duration<double>(m_timeout).count(), 0, 'g', 3));
        }
        socket->waitForReadyRead(int(left.count()));
    }
}

static UserError closedError()
{
    return UserError(QStringLiteral("The server closed the connection."));
}

QByteArray LineChannel::readLine()
{
    auto deadline = Clock::now() + m_timeout;
    for (;;) {
        if (m_device->canReadLine()) {
            QByteArray line = m_device->readLine();
            if (line.size() > m_maxLine + 2)
                throw UserError(QStringLiteral("The server sent a line longer than %1 bytes.").arg(m_maxLine));
            if (line.endsWith('\n'))
                line.chop(line.endsWith("\r\n") ? 2 : 1);
            return line;
        }
        if (m_device->bytesAvailable() > m_maxLine)
            throw UserError(QStringLiteral("The server sent a line longer than %1 bytes.").arg(m_maxLine));
        if (!waitForData(deadline))
            throw closedError();
        deadline = Clock::now() + m_timeout; // the limit is on silence, not on the whole line
    }
}

QByteArray LineChannel::readBytes(qint64 size)
{
    // A QByteArray holds at most INT_MAX bytes, less its own header.
    constexpr qint64 largestArray = std::numeric_limits<int>::max() - 64;
    if (size < 0 || size > m_maxLiteral || size > largestArray) {
        throw UserError(QStringLiteral("The server announced %1 bytes, more than the %2 bytes this client accepts.")
                            .arg(size)
                            .arg(qMin(m_maxLiteral, largestArray)));
    }
    QByteArray data;
    try {
        data.resize(int(size));
    } catch (const std::bad_alloc &) {
        throw UserError(QStringLiteral("Not enough memory for %1 bytes from the server.").arg(size));
    }
    if (data.size() != size)
        throw UserError(QStringLiteral("Not enough memory for %1 bytes from the server.").arg(size));

    qint64 got = 0;
    auto deadline = Clock::now() + m_timeout;
    while (got < size) {
        const qint64 n = m_device->read(data.data() + got, size - got);
        if (n < 0)
            throw closedError();
        if (n > 0) {
            got += n;
            deadline = Clock::now() + m_timeout;
            continue;
        }
        if (!waitForData(deadline))
            throw closedError();
    }
    return data;
}

void LineChannel::write(const QByteArray &data)
{
    if (m_device->write(data) != data.size())
        throw UserError(QStringLiteral("Could not send to the server: %1").arg(m_device->errorString()));
    auto *socket = qobject_cast<QAbstractSocket *>(m_device);
    if (!socket)
        return;
    // A command fits the kernel's send buffer: handing it over at once
    // spares the wait for writability that waitForBytesWritten() polls for.
    socket->flush();
    auto deadline = Clock::now() + m_timeout;
    while (socket->bytesToWrite() > 0) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            throw closedError();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            throw UserError(QStringLiteral("The server stopped taking data for %1 seconds.")
                                .arg(std::chrono::duration<double>(m_timeout).count(), 0, 'g', 3));
        const qint64 pending = socket->bytesToWrite();
        if (!socket->waitForBytesWritten(int(left.count()))
            && socket->state() != QAbstractSocket::ConnectedState)
            throw closedError();
        if (socket->bytesToWrite() < pending)
            deadline = Clock::now() + m_timeout;
    }
}

} // namespace zorva::mail
