#pragma once

// A mail server as a written conversation, for running a client in-process:
// a list of lines, each "C: " (what the client must send next, exactly) or
// "S: " (what the server says then). The server's lines are handed out only
// once the client has sent every "C: " line before them, so a reply never
// arrives ahead of its command. A client line that is not the one expected
// ends the conversation: the device records the difference and then reads
// as a closed connection. So does the end of the script.
//
//   ConversationDevice talk({"S: 220 ready", "C: EHLO client.test", "S: 250 hi"});

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <cstring>

namespace zorva::test {

class ConversationDevice : public QIODevice
{
public:
    explicit ConversationDevice(const QList<QByteArray> &script) : m_script(script)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        releaseServerLines();
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(m_out.size() - m_pos) + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return m_out.indexOf('\n', m_pos) >= 0 || QIODevice::canReadLine(); }

    // Empty while the client said exactly what the script expects;
    // else the first difference.
    QString mismatch() const { return m_mismatch; }
    // The script's lines not reached: a client that stopped early leaves
    // its "C: " lines here.
    QList<QByteArray> unreached() const { return m_script.mid(m_next); }
    // Every line the client sent, in order.
    QList<QByteArray> sent() const { return m_sent; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_out.size() - m_pos));
        if (n > 0)
            memcpy(data, m_out.constData() + m_pos, size_t(n));
        m_pos += int(n);
        return n;
    }
    qint64 readLineData(char *data, qint64 maxSize) override
    {
        const int end = m_out.indexOf('\n', m_pos);
        const qint64 line = end < 0 ? qint64(m_out.size() - m_pos) : qint64(end - m_pos + 1);
        return readData(data, qMin(maxSize, line));
    }
    qint64 writeData(const char *data, qint64 size) override
    {
        m_in.append(data, int(size));
        int end;
        while ((end = m_in.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_in.left(end);
            m_in.remove(0, end + 2);
            m_sent << line;
            if (!m_mismatch.isEmpty())
                continue;
            const QByteArray expected = m_next < m_script.size() ? m_script.at(m_next) : QByteArray();
            if (!expected.startsWith("C: ") || expected.mid(3) != line) {
                m_mismatch = QStringLiteral("expected \"%1\", the client sent \"%2\"")
                                 .arg(QString::fromLatin1(expected.isEmpty() ? "(end)" : expected),
                                      QString::fromLatin1(line));
                continue;
            }
            ++m_next;
            releaseServerLines();
        }
        return size;
    }

private:
    void releaseServerLines()
    {
        while (m_next < m_script.size() && m_script.at(m_next).startsWith("S: "))
            m_out += m_script.at(m_next++).mid(3) + "\r\n";
    }

    QList<QByteArray> m_script;
    int m_next = 0;
    QByteArray m_out; // the server's bytes handed out so far
    int m_pos = 0;    // how far the client has read them
    QByteArray m_in;  // the client's bytes not yet a whole line
    QList<QByteArray> m_sent;
    QString m_mismatch;
};

} // namespace zorva::test
