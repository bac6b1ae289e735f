/*
 * Walks bytes one UTF-8 sequence at a time through readSequence(), for two purposes.
 * decodeLenient() writes UTF-16 and carries on past faults, while firstFault() writes nothing and
 * stops at the first one. Both step over runs of ASCII eight bytes at a time before reading a
 * single sequence.
 */
#include "common/utf8.h"

#include <cstring>

namespace zorva::utf8 {

namespace {

// Eight bytes at a time while all of them are ASCII.
inline bool asciiBlock(const uchar *p)
{
    quint64 block;
    // Copied rather than read through a cast pointer, since p may have any alignment. The caller
    // must have checked that eight bytes remain.
    std::memcpy(&block, p, 8);
    return (block & 0x8080808080808080ULL) == 0;
}

} // namespace

QString decodeLenient(const char *data, int size, Invalid invalid)
{
    const auto *s = reinterpret_cast<const uchar *>(data);
    const uchar *const e = s + size;
    if (size >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        s += 3;
    // One UTF-16 unit per byte is enough: a four-byte sequence gives two.
    QString out(int(e - s), Qt::Uninitialized);
    QChar *d = out.data();
    while (s < e) {
        while (e - s >= 8 && asciiBlock(s)) {
            for (int i = 0; i < 8; ++i)
                d[i] = QChar(ushort(s[i]));
            d += 8;
            s += 8;
        }
        // The ASCII run may have used up the input, and readSequence() needs at least one byte.
        if (s == e)
            break;
        const Sequence seq = readSequence(s, e);
        s += seq.length;
        if (seq.step != Step::Character) {
            // A fault has length 1, so a cut-off E2 82 at the end gives two replacement
            // characters: E2 is Truncated, then 82 is a BadStart.
            if (invalid == Invalid::Replace)
                *d++ = QChar(QChar::ReplacementCharacter);
        } else if (seq.codePoint >= 0x10000) {
            *d++ = QChar(QChar::highSurrogate(seq.codePoint));
            *d++ = QChar(QChar::lowSurrogate(seq.codePoint));
        } else {
            *d++ = QChar(ushort(seq.codePoint));
        }
    }
    out.resize(int(d - out.constData()));
    return out;
}

Fault firstFault(const char *data, qint64 size)
{
    const auto *const begin = reinterpret_cast<const uchar *>(data);
    const uchar *const e = begin + size;
    const uchar *s = begin;
    while (s < e) {
        while (e - s >= 8 && asciiBlock(s))
            s += 8;
        if (s == e)
            break;
        // The offset returned is that of the sequence's first byte, not of the byte that broke it:
        // 61 E2 41 gives offset 1.
        const Sequence seq = readSequence(s, e);
        if (seq.step != Step::Character)
            return {seq.step, qint64(s - begin)};
        s += seq.length;
    }
    return {};
}

} // namespace zorva::utf8
