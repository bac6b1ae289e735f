#include "mail/codecs/base64.h"

#include <cstring>

namespace zorva::mail {

namespace {

constexpr signed char NotBase64 = -1;
constexpr signed char Padding = -2;

struct Table
{
    signed char v[256];
};

const Table &alphabet()
{
    static const Table table = [] {
        Table t{};
        std::memset(t.v, NotBase64, sizeof t.v);
        const char *letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t.v[uchar(letters[i])] = static_cast<signed char>(i);
        t.v[uchar('=')] = Padding;
        return t;
    }();
    return table;
}

// The bytes of a quantum of `count` characters (two or three; four is a
// whole one) accumulated in `acc`.
inline char *flushPartial(char *o, quint32 acc, int count)
{
    if (count == 2) {
        *o++ = char(acc >> 4);
    } else if (count == 3) {
        *o++ = char(acc >> 10);
        *o++ = char(acc >> 2);
    }
    return o;
}

template <bool body>
bool decode(const char *p, int n, QByteArray &out)
{
    const Table &table = alphabet();

    out.resize(n / 4 * 3 + 3);
    char *o = out.data();
    quint32 acc = 0;
    int count = 0;
    bool padded = false;
    for (int i = 0; i < n; ++i) {
        const int v = table.v[uchar(p[i])];
        if (v >= 0 && (body || !padded)) {
            acc = (acc << 6) | quint32(v);
            if (++count == 4) {
                *o++ = char(acc >> 16);
                *o++ = char(acc >> 8);
                *o++ = char(acc);
                acc = 0;
                count = 0;
            }
            continue;
        }
        if (v == Padding) {
            // Padding ends the quantum before it: what stands there is
            // decoded, and a body goes on with the next quantum.
            if (count == 1)
                break;
            o = flushPartial(o, acc, count);
            acc = 0;
            count = 0;
            padded = !body;
            continue;
        }
        if (!body) {
            // Outside the alphabet, or text after the padding.
            count = 1;
            break;
        }
    }
    if (count == 1) {
        out.clear();
        return false;
    }
    o = flushPartial(o, acc, count);
    out.resize(int(o - out.constData()));
    return true;
}

} // namespace

bool decodeBase64(const char *data, int size, QByteArray &out, Base64Rules rules)
{
    return rules == Base64Rules::Body ? decode<true>(data, size, out) : decode<false>(data, size, out);
}

} // namespace zorva::mail
