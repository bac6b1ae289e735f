#include "quotedprintable.h"

#include "mailchars.h"

#include <cstring>

namespace zorva::mail {

namespace {

// True when [i, n) holds only blanks up to a line break or the end.
bool onlyBlanksToLineEnd(const char *p, int i, int n)
{
    while (i < n && isBlank(p[i]))
        ++i;
    return i == n || p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] == '\n'));
}

template <bool body>
QByteArray decode(const char *p, int n)
{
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

} // namespace zorva::mail
