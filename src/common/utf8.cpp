#include "utf8.h"

#include <cstring>

namespace zorva::utf8 {

namespace {

// Eight bytes at a time while all of them are ASCII.
inline bool asciiBlock(const uchar *p)
{
    quint64 block;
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
        if (s == e)
            break;
        const Sequence seq = readSequence(s, e);
        s += seq.length;
        if (seq.step != Step::Character) {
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
        const Sequence seq = readSequence(s, e);
        if (seq.step != Step::Character)
            return {seq.step, qint64(s - begin)};
        s += seq.length;
    }
    return {};
}

QByteArray encodeStrict(const QString &text, int *unpaired)
{
    *unpaired = -1;
    const ushort *const begin = text.utf16();
    const ushort *const e = begin + text.size();
    // Three bytes per UTF-16 unit at most (a pair of two units gives four).
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    auto *d = reinterpret_cast<uchar *>(out.data());
    const ushort *s = begin;
    while (s < e) {
        // Runs of ASCII, four units at a time.
        while (e - s >= 4) {
            quint64 block;
            std::memcpy(&block, s, 8);
            if (block & 0xFF80FF80FF80FF80ULL)
                break;
            d[0] = uchar(s[0]);
            d[1] = uchar(s[1]);
            d[2] = uchar(s[2]);
            d[3] = uchar(s[3]);
            d += 4;
            s += 4;
        }
        if (s == e)
            break;
        const ushort u = *s;
        if (u < 0x80) {
            *d++ = uchar(u);
            ++s;
        } else if (u < 0x800) {
            *d++ = uchar(0xC0 | (u >> 6));
            *d++ = uchar(0x80 | (u & 0x3F));
            ++s;
        } else if (!QChar::isSurrogate(u)) {
            *d++ = uchar(0xE0 | (u >> 12));
            *d++ = uchar(0x80 | ((u >> 6) & 0x3F));
            *d++ = uchar(0x80 | (u & 0x3F));
            ++s;
        } else if (QChar::isHighSurrogate(u) && e - s >= 2 && QChar::isLowSurrogate(s[1])) {
            const uint cp = QChar::surrogateToUcs4(u, s[1]);
            *d++ = uchar(0xF0 | (cp >> 18));
            *d++ = uchar(0x80 | ((cp >> 12) & 0x3F));
            *d++ = uchar(0x80 | ((cp >> 6) & 0x3F));
            *d++ = uchar(0x80 | (cp & 0x3F));
            s += 2;
        } else {
            *unpaired = int(s - begin);
            return QByteArray();
        }
    }
    out.resize(int(d - reinterpret_cast<uchar *>(out.data())));
    out.squeeze();
    return out;
}

} // namespace zorva::utf8
