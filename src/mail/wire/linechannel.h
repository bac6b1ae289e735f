#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>

class QAbstractSocket;
class QSslSocket;

#include <chrono>
#include <functional>
#include <optional>

namespace zorva::mail {

// Blocking reads of CR LF lines and of counted byte blocks (IMAP literals)
// from a device, and blocking writes, each bounded in time:
//
// - silence: a server that sends nothing, or takes none of what is sent,
//   for longer than the time limit ends the wait with UserError;
// - a reply as a whole: a line (or the lines and counted blocks of one
//   reply read with one Reply) must come whole within Limits::wholeReply
//   of its first byte, unless it keeps coming at Limits::minimumRate, so a
//   server that drips a byte, or a line, now and then cannot hold the
//   client;
// - a long transfer (a counted block, a write of many pieces) must move at
//   least Limits::minimumRate bytes a second, judged over each
//   Limits::rateWindow from its start: a slow link still carries a large
//   message, a trickle ends;
// - a dead spot: where nothing at all moves for longer than
//   Limits::stillAfter (a tunnel, a hand-over between cells, TCP backing
//   off its retransmissions), the rest of that gap is the line standing
//   still, not slowness: the clocks of the rate and of the reply's bound
//   stop for it, up to the time limit in all for one transfer, so a
//   transfer carries on after a dead spot as it would without it, while a
//   server that drips still ends within the reply's bound and the time
//   limit together;
// - the end of the connection: the peer closing TCP, or closing TLS
//   (close_notify) while it keeps TCP open, ends any wait at once.
//
// Writes count as done only once the device has handed them on (a socket:
// to the kernel, with no plain or encrypted bytes left in Qt's buffers).
// Long data goes one piece at a time, the next only once the last has
// left, so Qt never holds another copy of a large message. On a TCP
// socket a write's progress is what the server's end has acknowledged
// (TCP_INFO), not what the kernel took from Qt: the kernel takes a
// writer's bytes in large steps far apart on a thin line, while the
// acknowledgements rise all the time.
//
// Works on any QIODevice: a socket in the product, a buffer in tests and
// fuzz targets. For a device that is not a socket, its waitForReadyRead()
// and waitForBytesWritten() returning false mean nothing more can come or
// go (a plain buffer: at once, so running dry is a closed connection).
// A line is taken from the device as it comes, each byte looked at once,
// so a long line in many small pieces costs no more than one whole.
// Literals are read into one buffer reserved up front, so a literal of any
// size is copied once; a literal larger than maxLiteral, or one that cannot
// be allocated, is a UserError, never a crash.
class LineChannel
{
public:
    static constexpr qint64 defaultMaxLine = 16 * 1024 * 1024;
    static constexpr qint64 defaultMaxLiteral = 1024LL * 1024 * 1024;
    // The most bytes handed to the device at once by a write.
    static constexpr int pieceSize = 64 * 1024;
    // The longest silence the mail clients accept from a server, in every
    // wait: connecting, the TLS handshake, the greeting, each reply and
    // each write. Three minutes: RFC 5321 gives a client two to ten minutes
    // for each step (section 4.5.3.2; three for each block of data), and
    // curl, msmtp and Python's imaplib and smtplib set no limit of their
    // own at all. A dead spot of D seconds (a tunnel, a hand-over) is up
    // to about 2 D seconds of silence at the program, for TCP doubles its
    // wait between retransmissions (and never waits more than 120 s), so
    // three minutes carry a load or a send across a dead spot of a minute
    // and more, while a server or line that never comes back ends in a
    // box after three minutes of silence: the window stays frozen that
    // long at most.
    static constexpr std::chrono::milliseconds defaultSilence{180000};

    struct Limits
    {
        // The longest time from a reply's first byte to its end, unless it
        // keeps up the minimum rate.
        std::chrono::milliseconds wholeReply{60000};
        // The slowest transfer accepted, in bytes a second over each window:
        // 30 KiB in 30 seconds, which a dial-up or GPRS line (4 to 7 KB a
        // second) clears several times over, while a byte a second ends at
        // the first check.
        qint64 minimumRate = 1024;
        std::chrono::milliseconds rateWindow{30000};
        // A gap longer than this, with nothing moving, is the line standing
        // still: the rest of the gap does not count against the rate or the
        // reply's bound (up to the time limit in all for one transfer). Five
        // seconds: longer than the pauses of a slow but working line, and a
        // server that drips a byte each few seconds gains nothing by it.
        std::chrono::milliseconds stillAfter{5000};
        // The time the bounds are judged by; empty: the steady clock. Tests
        // give a clock of their own, which their devices move on as they
        // wait.
        std::function<std::chrono::steady_clock::time_point()> clock;
    };

    // The limits start as the defaults of Limits, with wholeReply twice the
    // time limit.
    LineChannel(QIODevice *device, std::chrono::milliseconds timeout,
                qint64 maxLine = defaultMaxLine, qint64 maxLiteral = defaultMaxLiteral);
    ~LineChannel();

    LineChannel(const LineChannel &) = delete;
    LineChannel &operator=(const LineChannel &) = delete;

private:
    // How far one transfer has come against the rate: it is judged at each
    // checkpoint, the first some time after it began (for a reply, its
    // first byte), then at the end of each rate window.
    struct Pace
    {
        std::optional<std::chrono::steady_clock::time_point> checkpoint; // unset: not begun
        qint64 windowBytes = 0; // moved since the last checkpoint
        qint64 needed = 0;      // by the next checkpoint
        bool first = true;      // the next checkpoint is the first
        std::chrono::milliseconds window{0}; // what the next checkpoint judges
        // When bytes last moved, how much of the transfer's allowance for
        // standing still is left, and how far the checkpoint was put off
        // during the present gap (given back in part when bytes move again).
        std::chrono::steady_clock::time_point lastMove;
        std::chrono::milliseconds stillLeft{0};
        std::chrono::milliseconds putOff{0};
        // Of a write over TCP: the bytes acknowledged by the peer so far
        // (-1: not known, progress is what the device handed on).
        qint64 acked = -1;
    };

public:
    // One reply over several lines and counted blocks (an IMAP command's
    // untagged responses, their literals and its tagged line; the lines of
    // an SMTP reply): pass the same Reply to each readLine() and
    // readBytes() of it, and the reply as a whole is bounded from its
    // first byte and held to the minimum rate.
    class Reply
    {
        friend class LineChannel;
        Pace m_pace;
    };

    // The next line, without its line end (CR LF, or a bare LF); the line
    // is a reply of its own.
    QByteArray readLine();
    // The next line of the reply `reply`.
    QByteArray readLine(Reply &reply);
    // Exactly size bytes, paced on their own.
    QByteArray readBytes(qint64 size);
    // Exactly size bytes of the reply `reply`.
    QByteArray readBytes(qint64 size, Reply &reply);
    // Writes all of data and waits until it has left.
    void write(const QByteArray &data);
    // Writes what next() gives, one piece (at most pieceSize bytes) after
    // the other, until it gives an empty piece; returns once the last has
    // left. The minimum rate holds over the whole.
    void writeStream(const std::function<QByteArray()> &next);
    // Waits until the server's end has acknowledged every byte written (a
    // TCP socket; any other device at once): only then has the data left
    // this computer. Silence and the minimum rate bound it as a write.
    void awaitAcknowledged();

    // The longest silence accepted from now on.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    void setLimits(const Limits &limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }

private:
    enum class Wait { Data, Closed, TimedOut };

    std::chrono::steady_clock::time_point now() const;
    qint64 msecsLeft(std::chrono::steady_clock::time_point deadline) const;
    void begin(Pace &pace, std::chrono::milliseconds first) const;
    void moved(Pace &pace, qint64 bytes) const;
    bool keepsUp(Pace &pace, qint64 unread) const;
    qint64 acknowledged() const;
    qint64 unacknowledged() const;
    bool progressed(Pace &pace, qint64 handedNow, qint64 &handed) const;
    QByteArray readCounted(qint64 size, Pace &pace);
    Wait waitForData(std::chrono::steady_clock::time_point deadline);
    void awaitData(std::chrono::steady_clock::time_point &idle,
                   std::optional<std::chrono::steady_clock::time_point> checkpoint);
    void waitForWritten(std::chrono::steady_clock::time_point deadline);
    bool gatherLine();
    qint64 unwritten() const;
    bool peerClosed() const;
    void writePiece(const char *data, qint64 size, Pace &pace);
    void writePieces(const QByteArray &data, Pace &pace);

    QIODevice *m_device;
    // The device as a socket, found once when the channel is made; null
    // for a plain device. m_tls is also set for a TLS socket.
    QAbstractSocket *const m_socket;
    QSslSocket *const m_tls;
    std::chrono::milliseconds m_timeout;
    qint64 m_maxLine;
    qint64 m_maxLiteral;
    Limits m_limits;
    // The next line as far as it has come; never longer than maxLine + 2.
    QByteArray m_line;
    // Set when the socket reports the peer's close: the only sign Qt gives
    // of a TLS close_notify, and a later timeout overwrites its error().
    bool m_peerClosed = false;
    QMetaObject::Connection m_closeWatch;
};

} // namespace zorva::mail
