#pragma once

// Servers that keep their own time, for the channel's time rules, in
// process, each a ScriptDevice (scriptdevice.h) that says how much of its
// bytes has come:
//
// - PacedDevice hands out the server's bytes `burst` at a time, one burst
//   every `interval` (a trickling server; or one that slows down part
//   way), and takes what the client
//   writes up to a capacity (a server that stops reading) or at a pace. At the end of
//   its bytes it reads as closed, or stays open and silent.
// - PiecedDevice hands out the server's bytes `piece` at a time, one piece
//   at each wait, as TLS records come into a socket; scanned() counts the
//   bytes looked through for a line end.
// - ThrottledConversation is a written C:/S: conversation
//   (conversationdevice.h) whose server stops taking the client's bytes
//   after a given number of them.
//
// PacedDevice and ThrottledConversation wait as a socket would:
// waitForReadyRead() and waitForBytesWritten() sleep (never longer than
// asked) and return true while the connection stands.

#include "conversationdevice.h"
#include "scriptdevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QThread>

#include <chrono>

namespace zorva::mailtest {

class PacedDevice : public ScriptDevice
{
public:
    PacedDevice(const QByteArray &serverBytes, std::chrono::milliseconds interval, int burst = 1)
        : ScriptDevice(serverBytes), m_interval(interval), m_burst(burst)
    {
        m_clock.start();
    }

    // The client's bytes taken before the server stops reading; -1: all.
    void setWriteCapacity(qint64 bytes) { m_capacity = bytes; }
    // A server that reads `bytes` every `interval`, the first at once.
    void setWritePace(qint64 bytes, std::chrono::milliseconds interval)
    {
        m_writeBurst = bytes;
        m_writeInterval = interval;
    }
    // A server that slows down: once `bytes` are out, a burst every
    // `interval` only.
    void setSlowAfter(qint64 bytes, std::chrono::milliseconds interval)
    {
        m_slowAfter = bytes;
        m_slowInterval = interval;
    }
    // A client that is slow to read (busy elsewhere, or on a loaded
    // machine): each read takes `cost` before it looks at what has come.
    void setReadCost(std::chrono::milliseconds cost) { m_readCost = cost; }
    // Whether the device reads as closed once all its bytes are out
    // (the default) or stays open and silent.
    void setCloseAtEnd(bool close) { m_closeAtEnd = close; }
    // What the client wrote and the server took.
    QByteArray written() const { return m_written; }

    bool waitForReadyRead(int msecs) override
    {
        if (unread() > 0)
            return true;
        if (arrived() == total()) {
            if (m_closeAtEnd)
                return false;
            QThread::msleep(ulong(qMax(0, msecs)));
            return true;
        }
        const qint64 next = nextRelease();
        QThread::msleep(ulong(qBound<qint64>(0, next - m_clock.elapsed(), msecs)));
        return true;
    }

    bool waitForBytesWritten(int msecs) override
    {
        QThread::msleep(ulong(qBound(0, msecs, 20)));
        return true;
    }

protected:
    // The server's bytes out by now: the first burst at once.
    qint64 arrived() const override
    {
        const qint64 elapsed = m_clock.elapsed();
        const qint64 bursts = 1 + elapsed / qMax<qint64>(1, m_interval.count());
        if (m_slowAfter < 0 || bursts * m_burst <= m_slowAfter)
            return qMin<qint64>(total(), bursts * m_burst);
        const qint64 slowBursts = (elapsed - slowFrom()) / qMax<qint64>(1, m_slowInterval.count());
        return qMin<qint64>(total(), fastBytes() + slowBursts * m_burst);
    }

    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_readCost.count() > 0)
            QThread::msleep(ulong(m_readCost.count()));
        return ScriptDevice::readData(data, maxSize);
    }

    qint64 writeData(const char *data, qint64 size) override
    {
        qint64 room = m_capacity < 0 ? size : m_capacity - m_written.size();
        if (m_writeBurst > 0) {
            const qint64 bursts = 1 + m_clock.elapsed() / qMax<qint64>(1, m_writeInterval.count());
            room = qMin(room, bursts * m_writeBurst - m_written.size());
        }
        const qint64 n = qBound<qint64>(0, room, size);
        m_written.append(data, int(n));
        return n;
    }

private:
    // The bytes of the fast part, and when its last burst came.
    qint64 fastBytes() const { return ((m_slowAfter + m_burst - 1) / m_burst) * m_burst; }
    qint64 slowFrom() const { return (fastBytes() / m_burst - 1) * m_interval.count(); }
    // When the next burst comes, in ms from the start.
    qint64 nextRelease() const
    {
        const qint64 out = arrived();
        if (m_slowAfter < 0 || out < fastBytes())
            return (out / m_burst) * m_interval.count();
        return slowFrom() + ((out - fastBytes()) / m_burst + 1) * m_slowInterval.count();
    }

    std::chrono::milliseconds m_interval;
    qint64 m_burst;
    QElapsedTimer m_clock;
    qint64 m_capacity = -1;
    qint64 m_writeBurst = 0;
    std::chrono::milliseconds m_writeInterval{0};
    bool m_closeAtEnd = true;
    qint64 m_slowAfter = -1;
    std::chrono::milliseconds m_slowInterval{0};
    std::chrono::milliseconds m_readCost{0};
    QByteArray m_written;
};

class PiecedDevice : public ScriptDevice
{
public:
    PiecedDevice(const QByteArray &serverBytes, qint64 piece) : ScriptDevice(serverBytes), m_piece(piece) {}

    bool waitForReadyRead(int) override
    {
        if (m_come == total())
            return false;
        m_come = qMin<qint64>(total(), m_come + m_piece);
        return true;
    }

protected:
    qint64 arrived() const override { return m_come; }
    // A server that reads nothing: these tests only read.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_piece;
    qint64 m_come = 0; // how many of the server's bytes have come
};

class ThrottledConversation : public ConversationDevice
{
public:
    ThrottledConversation(const QList<QByteArray> &script, qint64 capacity)
        : ConversationDevice(script), m_capacity(capacity)
    {
    }

    // How many of the client's bytes the server took.
    qint64 taken() const { return m_taken; }

    bool waitForBytesWritten(int msecs) override
    {
        QThread::msleep(ulong(qBound(0, msecs, 20)));
        return true;
    }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 n = qMin(size, m_capacity - m_taken);
        if (n <= 0)
            return 0;
        m_taken += n;
        return ConversationDevice::writeData(data, n);
    }

private:
    qint64 m_capacity;
    qint64 m_taken = 0;
};

} // namespace zorva::mailtest
