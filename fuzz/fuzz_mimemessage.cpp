// libFuzzer target: any bytes as a fetched message, through everything the
// inbox does with one: parse, the row's From and Subject, the text a click
// shows, and each entity's decodings.

#include "mailformatchecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!zorva::mailtest::checkMessage(QByteArray(reinterpret_cast<const char *>(data), int(size))))
        std::abort();
    return 0;
}
