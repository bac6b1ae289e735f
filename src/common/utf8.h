#pragma once

#include <QString>
#include <QtGlobal>

// UTF-8 read one sequence at a time, by the table of well-formed byte
// sequences (Unicode chapter 3.9, table 3-7; RFC 3629 section 4): the
// ranges allowed for the second byte exclude overlong forms, the
// surrogates U+D800..U+DFFF and everything past U+10FFFF. One reader
// serves both walks built on it: a lenient decoder for text from outside
// (mail headers and bodies) and a strict validator that says where and
// why bytes are not UTF-8 (text files).
namespace zorva::utf8 {

enum class Step {
    Character,       // a well-formed sequence, its code point decoded
    BadStart,        // the byte cannot begin a sequence
    BadContinuation, // a byte after the first does not continue the sequence
    Truncated,       // the input ends inside the sequence
};

struct Sequence
{
    Step step;
    // Bytes the sequence takes (1 to 4) for a Character; 1 otherwise, so
    // that a walk that goes on past a fault restarts at the next byte.
    int length;
    char32_t codePoint; // for a Character only
};

// Whether `b` can only continue a sequence (10xxxxxx), never begin one: a
// cut between it and the byte before would split a character.
constexpr bool isContinuationByte(uchar b)
{
    return (b & 0xC0) == 0x80;
}

// Reads the sequence that starts at `p`; `end` is one past the input's last
// byte, and p < end.
inline Sequence readSequence(const uchar *p, const uchar *end)
{
    const uchar b = *p;
    if (b < 0x80)
        return {Step::Character, 1, b};
    int follow = 0;
    char32_t cp = 0;
    uchar lo = 0x80;
    uchar hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        follow = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        follow = 2;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        follow = 3;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return {Step::BadStart, 1, 0};
    }
    for (int k = 1; k <= follow; ++k) {
        if (end - p <= k)
            return {Step::Truncated, 1, 0};
        const uchar c = p[k];
        if (c < lo || c > hi)
            return {Step::BadContinuation, 1, 0};
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (c & 0x3F);
    }
    return {Step::Character, follow + 1, cp};
}

// What becomes of a byte that is not part of a well-formed sequence.
enum class Invalid { Drop, Replace };

// Bytes read as UTF-8, leniently: each byte that is not part of a
// well-formed sequence is dropped, or becomes one U+FFFD, and the walk goes
// on at the next byte. A leading byte-order mark is skipped.
QString decodeLenient(const char *data, int size, Invalid invalid);

// Where the first ill-formed sequence starts and what is wrong with it;
// offset -1 (and step Character) when all of the input is well-formed.
struct Fault
{
    Step step = Step::Character;
    qint64 offset = -1;
};
Fault firstFault(const char *data, qint64 size);

} // namespace zorva::utf8
