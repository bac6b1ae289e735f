#pragma once

// A connection to a server that exists only as bytes: a sequential device
// that hands out the server's bytes as the client reads them and swallows
// what the client writes. The fuzz targets replay whole sessions through it;
// the written conversations (conversationdevice.h) and the servers that
// keep their own time (paceddevice.h) build on it, each saying only how
// much of the server's bytes has come so far (arrived()). This is the one
// read of a fake server: every test device reads through it.

#include <QByteArray>
#include <QIODevice>

#include <cstring>

namespace zorva::mailtest {

class ScriptDevice : public QIODevice
{
public:
    explicit ScriptDevice(const QByteArray &serverBytes = QByteArray()) : m_data(serverBytes)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    // The bytes looked through for a line end so far: canReadLine() looks
    // through all that has come and is unread, as a socket's does.
    qint64 scanned() const { return m_scanned; }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return arrived() - m_pos + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return lineEnd(arrived() - m_pos) >= 0 || QIODevice::canReadLine(); }

protected:
    // More of the server's bytes, after those handed out so far.
    void serve(const QByteArray &bytes) { m_data += bytes; }
    // All of the server's bytes, come or not.
    qint64 total() const { return m_data.size(); }
    // How many of the server's bytes have come by now: all of them, unless
    // a device keeps its own time.
    virtual qint64 arrived() const { return m_data.size(); }
    // Of those come, how many the client has not read.
    qint64 unread() const { return arrived() - m_pos; }

    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, arrived() - m_pos);
        if (n > 0) {
            memcpy(data, m_data.constData() + m_pos, size_t(n));
            m_pos += n;
        }
        return qMax<qint64>(n, 0);
    }
    qint64 readLineData(char *data, qint64 maxSize) override
    {
        // Looks no further than the caller can take: QIODevice reads a long
        // line in growing pieces, and scanning to its end for each piece
        // would make the read quadratic in the line's length.
        const qint64 window = qMin(maxSize, arrived() - m_pos);
        const qint64 end = lineEnd(window);
        return readData(data, end < 0 ? window : end + 1);
    }
    qint64 writeData(const char *, qint64 size) override { return size; }

private:
    // Where the next LF is within the next `window` unread bytes, or -1.
    qint64 lineEnd(qint64 window) const
    {
        const void *nl = window > 0 ? std::memchr(m_data.constData() + m_pos, '\n', size_t(window)) : nullptr;
        const qint64 end = nl ? static_cast<const char *>(nl) - (m_data.constData() + m_pos) : -1;
        m_scanned += end < 0 ? qMax<qint64>(window, 0) : end + 1;
        return end;
    }

    QByteArray m_data;  // the server's bytes
    qint64 m_pos = 0;   // how far the client has read them
    mutable qint64 m_scanned = 0;
};

} // namespace zorva::mailtest
