// libFuzzer target: any From, To, Subject and body (NUL-separated, read as
// UTF-8) through the message builder, then back through our own parser and
// header display.

#include "mailformatchecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!zorva::mailtest::checkRoundTrip(QByteArray(reinterpret_cast<const char *>(data), int(size))))
        std::abort();
    return 0;
}
