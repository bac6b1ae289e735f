// libFuzzer target: whatever an SMTP server says, read as a stream of
// replies the way the client reads them, each reply also described and read
// for its extensions. Any input must end in replies or in UserError, never in
// a crash, a hang or unbounded memory. The replies read must be those a
// plain reading of RFC 5321 section 4.2 finds in the bytes (expectedReplies
// below, written apart from the reader), and a description must be safe to
// show in a message box (safetoshow.h).
//   fuzz_smtpreply -max_total_time=300 corpus-dir fuzz/corpus/fuzz_smtpreply

#include "common/usererror.h"
#include "mail/smtp/smtpreply.h"
#include "mail/wire/linechannel.h"
#include "safetoshow.h"

#include <QBuffer>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <utility>

using namespace zorva::mail;
using zorva::UserError;
using zorva::mailtest::safeToShow;

namespace {

using Reply = std::pair<int, QList<QByteArray>>;

// The whole replies in `bytes`, up to the first thing that is not one: a
// line without its LF, a line too long, a line not "ddd", "ddd-..." or
// "ddd ...", a code that changes within a reply, or a reply of too many
// lines.
QList<Reply> expectedReplies(const QByteArray &bytes)
{
    QList<Reply> replies;
    int pos = 0;
    Reply current{-1, {}};
    for (;;) {
        const int lf = bytes.indexOf('\n', pos);
        if (lf < 0 || lf + 1 - pos > SmtpReply::maxLineLength + 2)
            return replies;
        QByteArray line = bytes.mid(pos, lf - pos);
        pos = lf + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() < 3)
            return replies;
        int code = 0;
        for (int i = 0; i < 3; ++i) {
            if (!isdigit(static_cast<unsigned char>(line.at(i))))
                return replies;
            code = code * 10 + (line.at(i) - '0');
        }
        const char separator = line.size() > 3 ? line.at(3) : ' ';
        if (separator != ' ' && separator != '-')
            return replies;
        if (!current.second.isEmpty() && code != current.first)
            return replies;
        current.first = code;
        current.second << line.mid(4);
        if (separator == ' ') {
            replies << current;
            current = {-1, {}};
        } else if (current.second.size() >= SmtpReply::maxLines) {
            return replies;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QList<Reply> expected = expectedReplies(bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LineChannel channel(&buffer, std::chrono::milliseconds(1000), SmtpReply::maxLineLength);
    QList<Reply> got;
    try {
        for (;;) {
            const SmtpReply reply = SmtpReply::read(channel);
            got << Reply{reply.code, reply.lines};
            if (!safeToShow(reply.describe()))
                std::abort();
            reply.extensions();
        }
    } catch (const UserError &) {
    }
    if (got != expected)
        std::abort();
    return 0;
}
