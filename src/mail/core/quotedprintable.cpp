/*
 * Encodes bytes as quoted-printable in one forward pass, each byte going out as itself or as an
 * escape according to its value, the output column and the bytes after it.
 */
#include "quotedprintable.h"

#include <cstring>

namespace zorva::mail {

QByteArray encodeQuotedPrintable(const QByteArray &data)
{
    static const char hex[] = "0123456789ABCDEF";
    constexpr int maxLine = 76;
    const char *const s = data.constData();
    const int n = data.size();
    auto hardBreakAt = [&](int i) { return i + 1 < n && s[i] == '\r' && s[i + 1] == '\n'; };

    QByteArray out;
    out.reserve(n + n / 32 + 16);
    int column = 0;
    for (int i = 0; i < n; ++i) {
        if (hardBreakAt(i)) {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        // Unsigned, so that c >> 4 gives an index of 0..15 also for bytes above 127.
        const uchar c = uchar(s[i]);
        const bool lineEndNext = i + 1 == n || hardBreakAt(i + 1);
        auto literal = [&] {
            if (c == ' ' || c == '\t')
                return !lineEndNext;
            if (c < 33 || c > 126 || c == '=')
                return false;
            return !(column == 0 && c == 'F' && n - i >= 5 && std::memcmp(s + i, "From ", 5) == 0);
        };
        bool plain = literal();
        // Room for the "=" of a soft break, unless the line ends here anyway.
        if (column + (plain ? 1 : 3) > (lineEndNext ? maxLine : maxLine - 1)) {
            out += "=\r\n";
            column = 0;
            // literal sees the new column through its reference, and its answer can differ at
            // column 0.
            plain = literal();
        }
        if (plain) {
            out += char(c);
            column += 1;
        } else {
            // For "=" itself, 61, the digits are 3 and 13: "=3D".
            out += '=';
            out += hex[c >> 4];
            out += hex[c & 15];
            column += 3;
        }
    }
    return out;
}

} // namespace zorva::mail
