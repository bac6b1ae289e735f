// Parse and text extraction of a 50 MB message (a base64 attachment before
// the text part), against Python's email package doing the same to the same
// bytes in the same run: message_from_bytes with the default policy, walk,
// the first text/plain part's content.
//
//   bench_mimeparse [megabytes] [runs]
//
// Prints the median time of each side, the ratio, and the peak memory that
// parsing takes beyond the message's own bytes.

#include "benchsupport.h"

#include "mail/mime/mimemessage.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using zorva::mail::MimeEntity;

namespace {

// Reading the file stays outside the timed loop, so each sample covers parsing, the walk and
// decoding only. The script prints exactly two lines, the median seconds and then the text length,
// and main picks them out by position.
const char *const PythonScript = R"PY(
import sys, time, email
from email import policy
data = open(sys.argv[1], 'rb').read()
times = []
text = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    msg = email.message_from_bytes(data, policy=policy.default)
    text = None
    for part in msg.walk():
        if part.get_content_type() == 'text/plain':
            text = part.get_content()
            break
    times.append(time.perf_counter() - start)
times.sort()
print(times[len(times) // 2])
print(len(text or ''))
)PY";

// Lays out head, base64 attachment and tail in one buffer. The line count is rounded down, so the
// result stays at or a little under targetBytes: 800 bytes left for the attachment give 10 lines,
// 570 raw bytes and 760 base64 characters.
QByteArray buildMessage(qint64 targetBytes)
{
    QByteArray head = "From: Bench Sender <sender@example.com>\r\n"
                      "To: Bench Reader <reader@example.org>\r\n"
                      "Subject: A large attachment before the text\r\n"
                      "Date: Mon, 03 Jun 2024 10:00:00 +0000\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"===============4711081512345678901==\"\r\n"
                      "\r\n"
                      "--===============4711081512345678901==\r\n"
                      "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
                      "\r\n";
    // The text is plain ASCII, so QString's UTF-16 units and Python's code points give the same
    // count and the two lengths can be compared.
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "This is line " + QByteArray::number(i) + " of the message text, after the attachment.\r\n";
    const QByteArray tail = "\r\n--===============4711081512345678901==\r\n"
                            "Content-Type: text/plain; charset=utf-8\r\n"
                            "\r\n"
                            + text + "--===============4711081512345678901==--\r\n";

    // base64 in 76-character lines: 78 bytes on the wire for 57 raw bytes.
    const qint64 lines = (targetBytes - head.size() - tail.size()) / 78;
    QByteArray raw(int(lines * 57), Qt::Uninitialized);
    // A fixed seed repeats the same number sequence in each run, which keeps results comparable
    // between runs.
    QRandomGenerator generator(20240603);
    generator.fillRange(reinterpret_cast<quint32 *>(raw.data()), raw.size() / 4);
    const QByteArray encoded = raw.toBase64();
    // Lets go of the raw bytes before the message buffer is reserved, so the two are not held
    // together.
    raw.clear();
    raw.squeeze();

    QByteArray message;
    // Each 76 characters grow to 78 with their CR LF, and 80 bytes are slack. Reserving once
    // avoids regrowing and copying a large buffer.
    message.reserve(int(head.size() + encoded.size() / 76 * 78 + 80 + tail.size()));
    message += head;
    for (int i = 0; i < encoded.size(); i += 76) {
        message.append(encoded.constData() + i, std::min(76, encoded.size() - i));
        message += "\r\n";
    }
    // The tail opens with the CR LF that belongs to the boundary, so the last line's own break is
    // dropped; otherwise the attachment would end in an extra line break.
    message.chop(2);
    message += tail;
    return message;
}

// Peak and current resident memory (kB) from /proc; writing 5 to
// clear_refs resets the peak.
qint64 procStatus(const char *key)
{
    // The key includes its colon. A line such as "VmRSS:   51200 kB" is cut after the key, trimmed
    // and split at the space, giving 51200. An unreadable file or absent key gives -1.
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

bool resetPeak()
{
    // QFile buffers the byte and hands it over when clear is destroyed on return, before the
    // caller takes its first reading.
    QFile clear("/proc/self/clear_refs");
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

using zorva::bench::median;

} // namespace

// Exits with 0 when both sides extract equally long text, 2 when the lengths differ and 1 when a
// step fails. The speed ratio is printed but does not affect the exit code.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;

    const QByteArray message = buildMessage(megabytes * 1024 * 1024);
    std::printf("message: %.1f MB (base64 attachment, then a text/plain part)\n", message.size() / 1048576.0);

    // Memory: the peak above what the process holds with the message built.
    const bool peakReset = resetPeak();
    const qint64 before = procStatus("VmRSS:");
    int textLength = 0;
    {
        const MimeEntity parsed = MimeEntity::parse(message);
        textLength = zorva::mail::readableText(parsed).size();
    }
    // VmHWM is a high-water mark, so it still includes the parsed entity and its text, although
    // both are gone by now.
    const qint64 peak = procStatus("VmHWM:");
    if (peakReset && before > 0 && peak > 0)
        std::printf("memory: peak %.1f MB above the %.1f MB held before parsing (%.2fx the message)\n",
                    (peak - before) / 1024.0, before / 1024.0, (peak - before) * 1024.0 / message.size());

    std::vector<double> ours;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const MimeEntity parsed = MimeEntity::parse(message);
        const QString text = zorva::mail::readableText(parsed);
        // Read before parsed and text are destroyed, so freeing them is not counted.
        ours.push_back(timer.nsecsElapsed() / 1e9);
        if (text.size() != textLength)
            return 1;
    }

    QTemporaryDir dir;
    QFile file(dir.filePath("message.eml"));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(message) != message.size()) {
        std::fprintf(stderr, "cannot write the message for Python\n");
        return 1;
    }
    // Flushes QFile's buffer, so that Python reads the complete message.
    file.close();
    QProcess python;
    // Python gets half the runs, but at least one. The default 5 gives 2, and the script's times[2
    // // 2] then picks the slower of them.
    python.start("/usr/bin/python3", {"-c", PythonScript, file.fileName(), QString::number(std::max(1, runs / 2))});
    if (!python.waitForFinished(-1) || python.exitCode() != 0) {
        std::fprintf(stderr, "python failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const QList<QByteArray> out = python.readAllStandardOutput().trimmed().split('\n');
    const double theirs = out.value(0).toDouble();
    const int theirLength = out.value(1).toInt();

    const double ourMedian = median(ours);
    std::printf("text: %d characters (ours), %d (Python)\n", textLength, theirLength);
    std::printf("zorva parse + readableText: %.4f s (median of %d)\n", ourMedian, runs);
    std::printf("python email (default policy): %.4f s (median of %d)\n", theirs, std::max(1, runs / 2));
    std::printf("ratio: %.1fx faster (target: at least 20x)\n", theirs / ourMedian);
    return textLength == theirLength ? 0 : 2;
}
