// libFuzzer target: arbitrary bytes as everything an IMAP server says in one
// inbox session. The client must end with a result or a UserError: no
// crash, no hang, no unbounded allocation.

#include "imapscript.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    zorva::mailtest::runImapScript(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    return 0;
}
