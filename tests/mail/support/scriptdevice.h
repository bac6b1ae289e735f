#pragma once

// A connection to a server that exists only as bytes: a sequential device
// that hands out the server's bytes as the client reads them and swallows
// what the client writes. The fuzz targets replay whole sessions through it;
// the tests' written conversations (tests/mail/conversationdevice.h) build
// on it and hand out each reply only once its command has come.

#include <QByteArray>
#include <QIODevice>

#include <cstring>

namespace zorva::fuzz {

class ScriptDevice : public QIODevice
{
public:
    explicit ScriptDevice(const QByteArray &serverBytes = QByteArray()) : m_data(serverBytes)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(m_data.size() - m_pos) + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return m_data.indexOf('\n', m_pos) >= 0 || QIODevice::canReadLine(); }

protected:
    // More of the server's bytes, after those handed out so far.
    void serve(const QByteArray &bytes) { m_data += bytes; }

    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size() - m_pos));
        if (n > 0)
            memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += int(n);
        return n;
    }
    qint64 readLineData(char *data, qint64 maxSize) override
    {
        // Looks no further than the caller can take: QIODevice reads a long
        // line in growing pieces, and scanning to its end for each piece
        // would make the read quadratic in the line's length.
        const qint64 window = qMin(maxSize, qint64(m_data.size() - m_pos));
        const void *nl = window > 0 ? std::memchr(m_data.constData() + m_pos, '\n', size_t(window)) : nullptr;
        const qint64 line = nl ? qint64(static_cast<const char *>(nl) - (m_data.constData() + m_pos)) + 1 : window;
        return readData(data, line);
    }
    qint64 writeData(const char *, qint64 size) override { return size; }

private:
    QByteArray m_data; // the server's bytes
    int m_pos = 0;     // how far the client has read them
};

} // namespace zorva::fuzz
