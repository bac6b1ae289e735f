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

#include "scriptdevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zorva::mailtest {

class ConversationDevice : public ScriptDevice
{
public:
    explicit ConversationDevice(const QList<QByteArray> &script) : m_script(script) { releaseServerLines(); }

    // Empty while the client said exactly what the script expects;
    // else the first difference.
    QString mismatch() const { return m_mismatch; }
    // The script's lines not reached: a client that stopped early leaves
    // its "C: " lines here.
    QList<QByteArray> unreached() const { return m_script.mid(m_next); }
    // Every line the client sent, in order.
    QList<QByteArray> sent() const { return m_sent; }

protected:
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
            serve(m_script.at(m_next++).mid(3) + "\r\n");
    }

    QList<QByteArray> m_script;
    int m_next = 0;
    QByteArray m_in;  // the client's bytes not yet a whole line
    QList<QByteArray> m_sent;
    QString m_mismatch;
};

} // namespace zorva::mailtest
