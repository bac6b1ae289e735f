/*
 * Turns quoted-printable text into bytes and bytes into quoted-printable lines. One decoding loop
 * serves both rule sets: a template flag, set from the caller's rules, turns on soft breaks and
 * the removal of trailing blanks, or else the underscore rule. The encoder tracks its output
 * column to place soft breaks and looks ahead for CR LF to know when a line is about to end.
 */
#include "mail/codecs/quotedprintable.h"

#include "mail/codecs/mailchars.h"

#include <cstring>

namespace zorva::mail {

namespace {

// True when [i, n) holds only blanks up to a line break or the end.
bool onlyBlanksToLineEnd(const char *p, int i, int n)
{
    while (i < n && isBlank(p[i]))
        ++i;
    // A CR counts only before LF or as the last byte; a lone CR inside the text ends no line.
    return i == n || p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] == '\n'));
}

template <bool body>
QByteArray decode(const char *p, int n)
{
    // Size n is enough, since no input byte yields more than one output byte; the resize at the
    // end trims the rest.
    QByteArray out(n, Qt::Uninitialized);
    char *o = out.data();
    int i = 0;
    while (i < n) {
        const char c = p[i];
        if (c == '=') {
            if (i + 2 < n) {
                const int hi = hexValue(p[i + 1]);
                const int lo = hexValue(p[i + 2]);
                if (hi >= 0 && lo >= 0) {
                    *o++ = char(hi * 16 + lo);
                    i += 3;
                    continue;
                }
            }
            // An "=" that is the last byte of the data also passes this test and vanishes.
            if (body && onlyBlanksToLineEnd(p, i + 1, n)) {
                int j = i + 1;
                while (j < n && isBlank(p[j]))
                    ++j;
                if (j < n && p[j] == '\r')
                    ++j;
                i = j < n ? j + 1 : n;
                continue;
            }
            *o++ = '=';
            ++i;
            continue;
        }
        if (!body && c == '_') {
            *o++ = ' ';
            ++i;
            continue;
        }
        if (body && isBlank(c)) {
            int j = i;
            while (j < n && isBlank(p[j]))
                ++j;
            // The whole run of blanks is kept or dropped at once, so it is not scanned again from
            // each of its blanks.
            if (!onlyBlanksToLineEnd(p, i, n)) {
                std::memcpy(o, p + i, size_t(j - i));
                o += j - i;
            }
            i = j;
            continue;
        }
        *o++ = c;
        ++i;
    }
    out.resize(int(o - out.constData()));
    return out;
}

} // namespace

QByteArray decodeQuotedPrintable(const char *data, int size, QuotedPrintableRules rules)
{
    return rules == QuotedPrintableRules::Body ? decode<true>(data, size) : decode<false>(data, size);
}

QByteArray encodeQuotedPrintable(const QByteArray &data)
{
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
        const uchar c = uchar(s[i]);
        const bool lineEndNext = i + 1 == n || hardBreakAt(i + 1);
        auto literal = [&] {
            if (isBlank(char(c)))
                return !lineEndNext;
            if (c < 33 || c > 126 || c == '=')
                return false;
            return !(column == 0 && c == 'F' && n - i >= 5 && std::memcmp(s + i, "From ", 5) == 0);
        };
        // In mid-line, a plain character at column 75 gives 76 > 75 and goes to the next line; as
        // the last of its line it stays, since 76 > 76 is false.
        bool plain = literal();
        // Room for the "=" of a soft break, unless the line ends here anyway.
        if (column + (plain ? 1 : 3) > (lineEndNext ? maxLine : maxLine - 1)) {
            out += "=\r\n";
            column = 0;
            // The column is now 0, so an "F" that was plain a moment ago may begin "From " and
            // need to be written "=46".
            plain = literal();
        }
        if (plain) {
            out += char(c);
            column += 1;
        } else {
            out += '=';
            out += upperHexDigits[c >> 4];
            out += upperHexDigits[c & 15];
            column += 3;
        }
    }
    return out;
}

} // namespace zorva::mail
