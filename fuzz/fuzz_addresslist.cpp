// libFuzzer target: any text typed into From or To, through the envelope
// readers.

#include "mailformatchecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!zorva::mailtest::checkAddressText(QByteArray(reinterpret_cast<const char *>(data), int(size))))
        std::abort();
    return 0;
}
