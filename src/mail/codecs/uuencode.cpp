/*
 * Decodes the first uuencoded block found in a buffer. Lines are skipped until a begin line
 * matches, then each data line is unpacked from four characters to three bytes and appended to the
 * output. Only reaching the end line counts as success; other ways out leave the output empty.
 */
#include "mail/codecs/uuencode.h"

#include "mail/codecs/mailchars.h"

#include <cstring>

namespace zorva::mail {

namespace {

// "begin <octal mode> <file name>"
bool isBeginLine(const char *p, const TextLine &l)
{
    if (l.end - l.begin < 7 || std::memcmp(p + l.begin, "begin ", 6) != 0)
        return false;
    int i = l.begin + 6;
    const int digits = i;
    while (i < l.end && p[i] >= '0' && p[i] <= '7')
        ++i;
    // A blank or the line's end must follow the mode, so prose such as "begin the" is not taken
    // for a begin line.
    return i > digits && (i == l.end || p[i] == ' ');
}

bool isEndLine(const char *p, const TextLine &l)
{
    int b = l.begin, e = l.end;
    while (b < e && isBlank(p[b]))
        ++b;
    while (e > b && isBlank(p[e - 1]))
        --e;
    return e - b == 3 && std::memcmp(p + b, "end", 3) == 0;
}

} // namespace

bool decodeUuencode(const char *p, int n, QByteArray &out)
{
    out.clear();
    int pos = 0;
    bool begun = false;
    while (pos < n && !begun) {
        const TextLine l = lineAt(p, pos, n);
        pos = l.next;
        begun = isBeginLine(p, l);
    }
    if (!begun)
        return false;

    out.reserve(n - pos);
    while (pos < n) {
        const TextLine l = lineAt(p, pos, n);
        pos = l.next;
        // This test comes before the length check, which would reject "end" because 'e' is 101,
        // above 96.
        if (isEndLine(p, l))
            return true;
        if (l.begin == l.end)
            continue;
        const uchar lead = uchar(p[l.begin]);
        if (lead < 32 || lead > 96)
            break;
        // 'M' (77) means 45 bytes, and both a space and '`' (96) mean 0; the mask keeps the length
        // at 63 or less, within chunk.
        const int length = (lead - 32) & 63;
        char chunk[64];
        int written = 0;
        int k = l.begin + 1;
        while (written < length) {
            quint32 q[4];
            for (quint32 &v : q) {
                v = 0;
                if (k < l.end) {
                    const uchar c = uchar(p[k++]);
                    if (c < 32 || c > 96) {
                        out.clear();
                        return false;
                    }
                    v = (c - 32) & 63;
                }
            }
            // "0V%T" has the values 16, 54, 5 and 52, which give 67, 97 and 116: "Cat".
            const char bytes[3] = {char((q[0] << 2) | (q[1] >> 4)), char((q[1] << 4) | (q[2] >> 2)),
                                   char((q[2] << 6) | q[3])};
            for (int b = 0; b < 3 && written < length; ++b)
                chunk[written++] = bytes[b];
        }
        out.append(chunk, written);
    }
    // Reached when the end line never came or a length character was out of range, so the bytes
    // decoded so far are dropped.
    out.clear();
    return false;
}

} // namespace zorva::mail
