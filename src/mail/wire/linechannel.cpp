#include "mail/wire/linechannel.h"

#include "common/usererror.h"
#include "mail/wire/secondstext.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QSslSocket>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

namespace zorva::mail {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// How often a wait on a socket looks whether the peer has ended TLS. Qt
// reports a close_notify only as an error, keeps the TCP connection
// standing and goes on waiting until its time is up.
constexpr milliseconds closeCheck{50};

UserError closedError()
{
    return UserError(QCoreApplication::translate("LineChannel", "The server closed the connection."));
}

UserError silenceError(milliseconds timeout)
{
    return UserError(
        QCoreApplication::translate("LineChannel",
                                    "The connection stopped answering: nothing came from the server for %1 seconds.")
            .arg(secondsText(timeout)));
}

UserError stoppedTakingError(milliseconds timeout)
{
    return UserError(
        QCoreApplication::translate("LineChannel",
                                    "The connection stopped answering: the server took no data for %1 seconds.")
            .arg(secondsText(timeout)));
}

UserError lineTooLongError(qint64 maxLine)
{
    return UserError(
        QCoreApplication::translate("LineChannel", "The server sent a line longer than %1 bytes.").arg(maxLine));
}

UserError noMemoryError(qint64 size)
{
    return UserError(
        QCoreApplication::translate("LineChannel", "Not enough memory for %1 bytes from the server.").arg(size));
}

UserError sendError(const QIODevice &device)
{
    return UserError(
        QCoreApplication::translate("LineChannel", "Could not send to the server: %1").arg(device.errorString()));
}

// A transfer below the minimum rate over the window just judged. The
// server may be well; what is known is that too little came through.
UserError tooSlowError(const QString &text, qint64 rate, milliseconds window)
{
    return UserError(text.arg(QString::number(double(rate) / 1024, 'g', 3), secondsText(window)));
}

UserError tooSlowFromServer(qint64 rate, milliseconds window)
{
    return tooSlowError(
        QCoreApplication::translate(
            "LineChannel",
            "The connection was too slow: less than %1 KiB a second came from the server over %2 seconds."),
        rate, window);
}

UserError tooSlowToServer(qint64 rate, milliseconds window)
{
    return tooSlowError(
        QCoreApplication::translate(
            "LineChannel",
            "The connection was too slow: less than %1 KiB a second went to the server over %2 seconds."),
        rate, window);
}

} // namespace

LineChannel::LineChannel(QIODevice *device, milliseconds timeout, qint64 maxLine, qint64 maxLiteral)
    : m_device(device),
      m_socket(qobject_cast<QAbstractSocket *>(device)),
      m_tls(qobject_cast<QSslSocket *>(device)),
      m_timeout(timeout),
      m_maxLine(maxLine),
      m_maxLiteral(maxLiteral)
{
    m_limits.wholeReply = 2 * timeout;
    if (m_socket) {
        m_closeWatch = QObject::connect(m_socket, &QAbstractSocket::errorOccurred,
                                        [this](QAbstractSocket::SocketError error) {
                                            if (error == QAbstractSocket::RemoteHostClosedError)
                                                m_peerClosed = true;
                                        });
    }
}

LineChannel::~LineChannel()
{
    QObject::disconnect(m_closeWatch);
}

Clock::time_point LineChannel::now() const
{
    return m_limits.clock ? m_limits.clock() : Clock::now();
}

qint64 LineChannel::msecsLeft(Clock::time_point deadline) const
{
    return std::chrono::duration_cast<milliseconds>(deadline - now()).count();
}

void LineChannel::begin(Pace &pace, milliseconds first) const
{
    pace.checkpoint = now() + first;
    pace.needed = m_limits.minimumRate * first.count() / 1000;
    pace.windowBytes = 0;
    pace.first = true;
    pace.window = first;
    pace.lastMove = now();
    pace.stillLeft = m_timeout;
    pace.putOff = milliseconds(0);
}

// `bytes` moved in the transfer `pace`. A gap before them longer than
// stillAfter was the line standing still: the rest of it, as far as the
// allowance goes, puts the checkpoint off; what keepsUp() put off during
// the gap beyond that is given back.
void LineChannel::moved(Pace &pace, qint64 bytes) const
{
    if (bytes <= 0)
        return;
    pace.windowBytes += bytes;
    const auto at = now();
    if (pace.checkpoint) {
        const milliseconds gap = std::chrono::duration_cast<milliseconds>(at - pace.lastMove);
        const milliseconds room = pace.stillLeft + pace.putOff;
        const milliseconds still = std::clamp(gap - m_limits.stillAfter, milliseconds(0), room);
        *pace.checkpoint += still - pace.putOff;
        pace.stillLeft = room - still;
        pace.putOff = milliseconds(0);
    }
    pace.lastMove = at;
}

// Judges the transfer at the checkpoints passed by now; `unread` bytes
// have come but are not counted yet. False when it fell behind; the
// pace's window is then the time judged. The checkpoints passed since the
// last judgement are judged together, against the bytes counted since:
// a client busy enough to find data waiting at every read for several
// windows counts those bytes in the first of them only, and judged one by
// one the later windows would seem empty.
bool LineChannel::keepsUp(Pace &pace, qint64 unread) const
{
    const auto now = this->now();
    if (!pace.checkpoint || now < *pace.checkpoint)
        return true;
    // Standing still at the checkpoint: the line, not the server, is
    // stopped. The checkpoint waits for the allowance; moved() gives back
    // what the gap does not use, and the silence limit ends a gap that
    // does not end.
    if (unread == 0 && pace.stillLeft > milliseconds(0) && now - pace.lastMove > m_limits.stillAfter) {
        *pace.checkpoint += pace.stillLeft;
        pace.putOff += pace.stillLeft;
        pace.stillLeft = milliseconds(0);
        if (now < *pace.checkpoint)
            return true;
    }
    const qint64 perWindow = m_limits.minimumRate * m_limits.rateWindow.count() / 1000;
    qint64 needed = pace.needed;
    milliseconds judged = pace.window;
    *pace.checkpoint += m_limits.rateWindow;
    while (now >= *pace.checkpoint) {
        needed += perWindow;
        judged += m_limits.rateWindow;
        *pace.checkpoint += m_limits.rateWindow;
    }
    if (pace.windowBytes + unread < needed) {
        pace.window = judged;
        return false;
    }
    pace.windowBytes = 0;
    pace.first = false;
    pace.needed = perWindow;
    pace.window = m_limits.rateWindow;
    return true;
}

// The peer has closed TCP, or ended TLS while TCP stands. A plain buffer
// never closes this way.
bool LineChannel::peerClosed() const
{
    if (!m_socket)
        return false;
    return m_peerClosed || m_socket->state() != QAbstractSocket::ConnectedState;
}

// Waits for more bytes until the deadline: Data when some came (bytes
// that came in with the peer's close still count), Closed when no more
// can come, TimedOut at the deadline.
LineChannel::Wait LineChannel::waitForData(Clock::time_point deadline)
{
    const qint64 before = m_device->bytesAvailable();
    for (;;) {
        if (m_device->bytesAvailable() > before)
            return Wait::Data;
        if (peerClosed())
            return Wait::Closed;
        const qint64 left = msecsLeft(deadline);
        if (left <= 0)
            return Wait::TimedOut;
        if (m_socket) {
            m_socket->waitForReadyRead(int(std::min<qint64>(left, closeCheck.count())));
        } else if (!m_device->waitForReadyRead(int(left))) {
            return m_device->bytesAvailable() > before ? Wait::Data : Wait::Closed;
        }
    }
}

// Waits for more bytes until the silence allowed from `idle` is over, or
// the transfer's next checkpoint has come (the caller judges its pace
// then). Bytes that come move `idle` on; a close, or silence to the end,
// is a UserError.
void LineChannel::awaitData(Clock::time_point &idle, std::optional<Clock::time_point> checkpoint)
{
    switch (waitForData(checkpoint ? std::min(idle, *checkpoint) : idle)) {
    case Wait::Data:
        idle = now() + m_timeout; // silence counts from the last byte
        return;
    case Wait::Closed:
        throw closedError();
    case Wait::TimedOut:
        if (now() >= idle)
            throw silenceError(m_timeout);
        return; // a checkpoint
    }
}

QByteArray LineChannel::readLine()
{
    Reply reply;
    return readLine(reply);
}

// Moves what the device holds of the next line into m_line, up to and
// with its line end, never more than the longest line and its CR LF.
// QIODevice::readLine() takes what it looks at, so each byte of a line is
// scanned once however many pieces it comes in (canReadLine() on a socket
// looks through its whole buffer at each call). The bytes after the line
// end stay in the device for readBytes(). True once the line is whole.
bool LineChannel::gatherLine()
{
    const qint64 most = m_maxLine + 2;
    for (;;) {
        const qint64 have = m_line.size();
        if (have > 0 && m_line.endsWith('\n'))
            return true;
        // At most as much again as has come of the line: a short line costs
        // a short buffer though a literal waits behind it, a long one is
        // read in few steps.
        const qint64 take = std::min({most - have, m_device->bytesAvailable(), std::max<qint64>(have, 4096)});
        if (take <= 0)
            return false;
        m_line.resize(int(have + take + 1)); // readLine() ends what it writes with a NUL
        const qint64 n = m_device->readLine(m_line.data() + have, take + 1);
        m_line.resize(int(have + std::max<qint64>(0, n)));
        if (n <= 0)
            return false;
    }
}

QByteArray LineChannel::readLine(Reply &reply)
{
    Pace &pace = reply.m_pace;
    auto idle = now() + m_timeout;
    qint64 counted = 0; // of m_line, in the pace already
    for (;;) {
        const bool whole = gatherLine();
        if (m_line.size() + m_device->bytesAvailable() > 0 && !pace.checkpoint)
            begin(pace, m_limits.wholeReply); // the reply's first byte
        // Each window counts the part of a long line that came in it, so a
        // line that slows to a trickle ends like any other transfer.
        moved(pace, m_line.size() - counted);
        counted = m_line.size();
        if (whole) {
            QByteArray line = std::move(m_line);
            m_line = QByteArray();
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            if (line.capacity() - line.size() > 64 * 1024)
                line.squeeze();
            if (line.size() > m_maxLine)
                throw lineTooLongError(m_maxLine);
            return line;
        }
        // Too long already, unless all that is missing is the LF after a CR.
        if (m_line.size() > m_maxLine && !(m_line.size() == m_maxLine + 1 && m_line.endsWith('\r'))) {
            m_line = QByteArray();
            throw lineTooLongError(m_maxLine);
        }
        const bool first = pace.first;
        if (!keepsUp(pace, m_device->bytesAvailable())) {
            if (first)
                throw UserError(QCoreApplication::translate("LineChannel",
                                                            "The server's reply did not come whole within %1 seconds.")
                                    .arg(secondsText(m_limits.wholeReply)));
            throw tooSlowFromServer(m_limits.minimumRate, pace.window);
        }
        awaitData(idle, pace.checkpoint);
    }
}

QByteArray LineChannel::readBytes(qint64 size)
{
    Pace pace;
    begin(pace, m_limits.rateWindow);
    return readCounted(size, pace);
}

QByteArray LineChannel::readBytes(qint64 size, Reply &reply)
{
    if (!reply.m_pace.checkpoint)
        begin(reply.m_pace, m_limits.wholeReply); // the reply's first byte comes now
    return readCounted(size, reply.m_pace);
}

// Reads a counted block as part of the transfer `pace`; falling behind is
// the connection's slowness, whichever checkpoint finds it.
QByteArray LineChannel::readCounted(qint64 size, Pace &pace)
{
    // A QByteArray holds at most INT_MAX bytes, less its own header.
    constexpr qint64 largestArray = std::numeric_limits<int>::max() - 64;
    if (size < 0 || size > m_maxLiteral || size > largestArray) {
        throw UserError(QCoreApplication::translate(
                            "LineChannel", "The server announced %1 bytes, more than the %2 bytes this client accepts.")
                            .arg(size)
                            .arg(qMin(m_maxLiteral, largestArray)));
    }
    QByteArray data;
    try {
        data.resize(int(size));
    } catch (const std::bad_alloc &) {
        throw noMemoryError(size);
    }
    if (data.size() != size)
        throw noMemoryError(size);

    qint64 got = 0;
    auto idle = now() + m_timeout;
    while (got < size) {
        const qint64 n = m_device->read(data.data() + got, size - got);
        if (n < 0)
            throw closedError();
        if (n > 0) {
            got += n;
            moved(pace, n);
            idle = now() + m_timeout;
            continue;
        }
        if (!keepsUp(pace, 0))
            throw tooSlowFromServer(m_limits.minimumRate, pace.window);
        awaitData(idle, pace.checkpoint);
    }
    return data;
}

// What the device holds of the writes, not yet handed on: for a TLS
// socket the bytes still to encrypt and the encrypted ones still queued.
qint64 LineChannel::unwritten() const
{
    qint64 n = m_device->bytesToWrite();
    if (m_tls)
        n += m_tls->encryptedBytesToWrite();
    return n;
}

// One wait for the device to take more, at most until the deadline.
void LineChannel::waitForWritten(Clock::time_point deadline)
{
    const qint64 left = std::max<qint64>(0, msecsLeft(deadline));
    if (m_socket) {
        m_socket->waitForBytesWritten(int(std::min<qint64>(left, closeCheck.count())));
        return;
    }
    if (!m_device->waitForBytesWritten(int(left)))
        throw sendError(*m_device);
}

// The bytes of this connection that the peer's TCP has acknowledged, or
// -1 where that cannot be told (not a TCP socket, or a kernel without
// the count).
qint64 LineChannel::acknowledged() const
{
    if (!m_socket || m_socket->socketDescriptor() < 0)
        return -1;
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0
        || size < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return -1;
    return qint64(info.tcpi_bytes_acked);
}

// The bytes the kernel holds of this connection's writes, not yet
// acknowledged by the peer (sent or not); -1 where that cannot be told.
qint64 LineChannel::unacknowledged() const
{
    if (!m_socket || m_socket->socketDescriptor() < 0)
        return -1;
    int queued = 0;
    if (ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}

// Counts what a write has moved since it was last asked: on TCP the
// bytes newly acknowledged, else the bytes the device newly handed on
// (`handedNow`; `handed` keeps the count). True when something moved.
bool LineChannel::progressed(Pace &pace, qint64 handedNow, qint64 &handed) const
{
    qint64 moving = 0;
    if (pace.acked >= 0) {
        const qint64 acked = acknowledged();
        if (acked > pace.acked) {
            moving = acked - pace.acked;
            pace.acked = acked;
        }
    } else if (handedNow > handed) {
        moving = handedNow - handed;
    }
    handed = std::max(handed, handedNow);
    moved(pace, moving);
    return moving > 0;
}

// Hands one piece to the device and waits until all of it has left.
void LineChannel::writePiece(const char *data, qint64 size, Pace &pace)
{
    qint64 taken = 0;  // by the device
    qint64 handed = 0; // on from the device, as far as can be told
    auto idle = now() + m_timeout;
    for (;;) {
        if (taken < size) {
            if (peerClosed())
                throw closedError();
            const qint64 n = m_device->write(data + taken, size - taken);
            if (n < 0)
                throw sendError(*m_device);
            taken += n;
        }
        // Handing it over at once spares the wait for writability that
        // waitForBytesWritten() would poll for first.
        if (m_socket)
            m_socket->flush();
        const qint64 pending = unwritten();
        if (progressed(pace, taken - pending, handed))
            idle = now() + m_timeout;
        if (taken == size && pending == 0)
            return;
        if (peerClosed())
            throw closedError();
        if (!keepsUp(pace, 0))
            throw tooSlowToServer(m_limits.minimumRate, pace.window);
        if (now() >= idle)
            throw stoppedTakingError(m_timeout);
        waitForWritten(std::min(idle, *pace.checkpoint));
    }
}

void LineChannel::awaitAcknowledged()
{
    if (unacknowledged() <= 0)
        return;
    Pace pace;
    begin(pace, m_limits.rateWindow);
    pace.acked = acknowledged();
    qint64 handed = 0;
    auto idle = now() + m_timeout;
    for (;;) {
        if (progressed(pace, 0, handed))
            idle = now() + m_timeout;
        const qint64 queued = unacknowledged();
        if (queued == 0)
            return;
        if (queued < 0 || peerClosed())
            throw closedError();
        if (!keepsUp(pace, 0))
            throw tooSlowToServer(m_limits.minimumRate, pace.window);
        if (now() >= idle)
            throw stoppedTakingError(m_timeout);
        // A sleep that ends early when the server says something (kept for
        // the next read).
        m_socket->waitForReadyRead(int(std::clamp<qint64>(msecsLeft(std::min(idle, *pace.checkpoint)), 1,
                                                          closeCheck.count())));
    }
}

// Hands `data` on in pieces of at most pieceSize, each once the last has left.
void LineChannel::writePieces(const QByteArray &data, Pace &pace)
{
    for (qint64 at = 0; at < data.size(); at += pieceSize)
        writePiece(data.constData() + at, std::min<qint64>(pieceSize, data.size() - at), pace);
}

void LineChannel::write(const QByteArray &data)
{
    Pace pace;
    begin(pace, m_limits.rateWindow);
    pace.acked = acknowledged();
    writePieces(data, pace);
}

void LineChannel::writeStream(const std::function<QByteArray()> &next)
{
    Pace pace;
    begin(pace, m_limits.rateWindow);
    pace.acked = acknowledged();
    for (QByteArray piece = next(); !piece.isEmpty(); piece = next())
        writePieces(piece, pace);
}

} // namespace zorva::mail
