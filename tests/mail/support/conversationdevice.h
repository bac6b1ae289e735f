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
//
// A line "~ 60000" is a dead spot: once the conversation reaches it, the
// server sends nothing and takes none of the client's bytes for that many
// milliseconds of a TestClock (setClock()), which the device moves on as
// the client waits; "~ never" does not end. The client's limits take the
// same clock (TestClock::source()), so a minute of silence costs no time.

#include "scriptdevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <cstring>
#include <functional>

namespace zorva::mailtest {

// Time that moves only when a test device waits.
class TestClock
{
public:
    std::chrono::steady_clock::time_point now() const { return m_now; }
    void advance(std::chrono::milliseconds by) { m_now += by; }
    // For LineChannel::Limits::clock.
    std::function<std::chrono::steady_clock::time_point()> source()
    {
        return [this] { return m_now; };
    }
    // How long since the clock began.
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_now - std::chrono::steady_clock::time_point());
    }

private:
    std::chrono::steady_clock::time_point m_now;
};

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
    void setClock(TestClock *clock) { m_clock = clock; }

    // In a dead spot: the clock moves on by `msecs`, or to the spot's end;
    // true while the connection stands. Otherwise nothing more comes.
    bool waitForReadyRead(int msecs) override { return waitOut(msecs); }
    bool waitForBytesWritten(int msecs) override { return waitOut(msecs); }

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        // A line at a time, so that a dead spot after a line takes none of
        // the bytes after it.
        qint64 taken = 0;
        while (taken < size && !silent()) {
            const void *lf = std::memchr(data + taken, '\n', size_t(size - taken));
            const qint64 n = lf ? static_cast<const char *>(lf) - (data + taken) + 1 : size - taken;
            m_in.append(data + taken, int(n));
            taken += n;
            takeLines();
        }
        return taken;
    }

private:
    void takeLines()
    {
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
    }

    void releaseServerLines()
    {
        while (m_next < m_script.size() && !m_still) {
            const QByteArray &line = m_script.at(m_next);
            if (line.startsWith("S: ")) {
                serve(line.mid(3) + "\r\n");
                ++m_next;
            } else if (line.startsWith("~ ")) {
                m_still = true;
                m_forever = line.mid(2) == "never";
                m_stillUntil = (m_clock ? m_clock->now() : std::chrono::steady_clock::time_point())
                               + std::chrono::milliseconds(line.mid(2).toLongLong());
            } else {
                return;
            }
        }
    }

    // Whether the server is in a dead spot now; one whose time is over
    // ends here, and the conversation goes on.
    bool silent()
    {
        if (m_still && !m_forever && m_clock && m_clock->now() >= m_stillUntil) {
            m_still = false;
            ++m_next;
            releaseServerLines();
        }
        return m_still;
    }

    bool waitOut(int msecs)
    {
        if (!silent() || !m_clock)
            return false;
        auto step = std::chrono::milliseconds(qMax(0, msecs));
        if (!m_forever)
            step = qMin(step, std::chrono::duration_cast<std::chrono::milliseconds>(m_stillUntil - m_clock->now()));
        m_clock->advance(step);
        silent();
        return true;
    }

    QList<QByteArray> m_script;
    int m_next = 0;
    QByteArray m_in;  // the client's bytes not yet a whole line
    QList<QByteArray> m_sent;
    QString m_mismatch;
    TestClock *m_clock = nullptr;
    bool m_still = false; // in a dead spot
    bool m_forever = false;
    std::chrono::steady_clock::time_point m_stillUntil;
};

} // namespace zorva::mailtest
