// libFuzzer target: whatever an SMTP server says, read as a stream of
// replies the way the client reads them, each EHLO-like reply also read for
// its extensions. Any input must end in replies or in UserError, never in
// a crash, a hang or unbounded memory.
//   fuzz_smtpreply -max_total_time=300 corpus-dir fuzz/corpus/fuzz_smtpreply

#include "linechannel.h"
#include "usererror.h"
#include "smtpreply.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace zorva::mail;
using zorva::UserError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LineChannel channel(&buffer, std::chrono::milliseconds(1000), SmtpReply::maxLineLength);
    try {
        for (;;) {
            const SmtpReply reply = SmtpReply::read(channel);
            if (reply.code < 0 || reply.code > 999 || reply.lines.isEmpty()
                || reply.lines.size() > SmtpReply::maxLines)
                std::abort();
            const QString text = reply.describe();
            if (!text.startsWith(QString::number(reply.code)) || text.size() > 1000)
                std::abort();
            const SmtpExtensions extensions = reply.extensions();
            for (const QByteArray &mechanism : extensions.value("AUTH")) {
                if (mechanism != mechanism.toUpper())
                    std::abort();
            }
        }
    } catch (const UserError &) {
    }
    return 0;
}
