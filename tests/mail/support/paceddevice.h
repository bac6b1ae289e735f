#pragma once

// Servers that keep their own time, for the channel's time rules, in
// process:
//
// - PacedDevice hands out the server's bytes `burst` at a time, one burst
//   every `interval` (a trickling server; or one that slows down part
//   way), and takes what the client
//   writes up to a capacity (a server that stops reading) or at a pace. At the end of
//   its bytes it reads as closed, or stays open and silent.
// - ThrottledConversation is a written C:/S: conversation
//   (conversationdevice.h) whose server stops taking the client's bytes
//   after a given number of them.
//
// Both wait as a socket would: waitForReadyRead() and
// waitForBytesWritten() sleep (never longer than asked) and return true
// while the connection stands.

#include "conversationdevice.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QThread>

#include <chrono>
#include <cstring>

namespace zorva::test {

class PacedDevice : public QIODevice
{
public:
    PacedDevice(const QByteArray &serverBytes, std::chrono::milliseconds interval, int burst = 1)
        : m_data(serverBytes), m_interval(interval), m_burst(burst)
    {
        m_clock.start();
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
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
    // Whether the device reads as closed once all its bytes are out
    // (the default) or stays open and silent.
    void setCloseAtEnd(bool close) { m_closeAtEnd = close; }
    // What the client wrote and the server took.
    QByteArray written() const { return m_written; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return released() - m_pos + QIODevice::bytesAvailable(); }
    bool canReadLine() const override
    {
        return m_data.left(int(released())).indexOf('\n', int(m_pos)) >= 0 || QIODevice::canReadLine();
    }

    bool waitForReadyRead(int msecs) override
    {
        if (released() > m_pos)
            return true;
        if (released() == m_data.size()) {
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
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, released() - m_pos);
        if (n > 0)
            memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 readLineData(char *data, qint64 maxSize) override
    {
        const int end = m_data.left(int(released())).indexOf('\n', int(m_pos));
        const qint64 line = end < 0 ? released() - m_pos : qint64(end) - m_pos + 1;
        return readData(data, qMin(maxSize, line));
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
    // The server's bytes out by now: the first burst at once.
    qint64 released() const
    {
        const qint64 elapsed = m_clock.elapsed();
        const qint64 bursts = 1 + elapsed / qMax<qint64>(1, m_interval.count());
        if (m_slowAfter < 0 || bursts * m_burst <= m_slowAfter)
            return qMin<qint64>(m_data.size(), bursts * m_burst);
        const qint64 slowBursts = (elapsed - slowFrom()) / qMax<qint64>(1, m_slowInterval.count());
        return qMin<qint64>(m_data.size(), fastBytes() + slowBursts * m_burst);
    }
    // The bytes of the fast part, and when its last burst came.
    qint64 fastBytes() const { return ((m_slowAfter + m_burst - 1) / m_burst) * m_burst; }
    qint64 slowFrom() const { return (fastBytes() / m_burst - 1) * m_interval.count(); }
    // When the next burst comes, in ms from the start.
    qint64 nextRelease() const
    {
        const qint64 out = released();
        if (m_slowAfter < 0 || out < fastBytes())
            return (out / m_burst) * m_interval.count();
        return slowFrom() + ((out - fastBytes()) / m_burst + 1) * m_slowInterval.count();
    }

    QByteArray m_data;
    std::chrono::milliseconds m_interval;
    qint64 m_burst;
    QElapsedTimer m_clock;
    qint64 m_pos = 0;
    qint64 m_capacity = -1;
    qint64 m_writeBurst = 0;
    std::chrono::milliseconds m_writeInterval{0};
    bool m_closeAtEnd = true;
    qint64 m_slowAfter = -1;
    std::chrono::milliseconds m_slowInterval{0};
    QByteArray m_written;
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

} // namespace zorva::test
