#pragma once

#include <cstdio>
#include <cstring>

namespace zorva {

// Writes "DBG: func: self.<handler>" and a line feed to standard output and
// flushes at once, so a reader on a pipe sees the line before the window the
// handler opens is shown. A closed or missing standard output is ignored:
// main() makes sure fd 1 is open (on /dev/null if need be) and SIGPIPE is
// ignored, so a write error here is harmless.
inline void debugLine(const char *handler)
{
    std::fputs("DBG: func: self.", stdout);
    std::fputs(handler, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::clearerr(stdout);
}

} // namespace zorva
