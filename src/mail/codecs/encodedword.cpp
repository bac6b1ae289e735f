/*
 * Converts between UTF-8 text and the encoded-words of a header value. For writing,
 * preferredEncoding() compares the lengths of the two forms and encodeWords() cuts the text into
 * chunks that fit the limits. For reading, decodeWords() first collects every readable word with
 * its position, then builds the result from the plain stretches and the runs of neighbouring
 * words. Nothing is kept between calls.
 */
#include "mail/codecs/encodedword.h"

#include "mail/codecs/base64.h"
#include "mail/codecs/mailchars.h"
#include "mail/codecs/quotedprintable.h"

#include "common/utf8.h"

#include <QTextCodec>

#include <vector>

namespace zorva::mail {

namespace {

// Section 5 (3): the Q characters safe even inside a phrase.
bool isQSafe(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!'
        || c == '*' || c == '+' || c == '-' || c == '/';
}

// Must agree with what qEncode() writes for the same byte, because encodeWords() measures its
// chunks with this before encoding them.
int qLength(char c)
{
    return (isQSafe(c) || c == ' ') ? 1 : 3;
}

QByteArray qEncode(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        if (c == ' ') {
            // A blank becomes '_', so a real underscore has to be escaped; isQSafe() leaves it out
            // and it is written as "=5F".
            out += '_';
        } else if (isQSafe(c)) {
            out += c;
        } else {
            out += '=';
            out += upperHexDigits[uchar(c) >> 4];
            out += upperHexDigits[uchar(c) & 15];
        }
    }
    return out;
}

// One word found in a header value: [begin, end) covers its delimiters too, and the bytes are out
// of B or Q but still in the word's charset.
struct Word
{
    int begin = 0;
    int end = 0;
    QByteArray charset;
    QByteArray bytes;
};

// Section 2. False when the bytes at `at` are not an encoded-word, or its
// text does not decode.
bool readWord(const QByteArray &v, int at, Word &word)
{
    const char *p = v.constData();
    const int n = v.size();
    int i = at + 2;
    const int charsetBegin = i;
    while (i < n && p[i] != '?' && uchar(p[i]) > 32 && uchar(p[i]) < 127)
        ++i;
    if (i >= n || p[i] != '?' || i == charsetBegin)
        return false;
    QByteArray charset(p + charsetBegin, i - charsetBegin);
    const int star = charset.indexOf('*');
    if (star >= 0)
        charset.truncate(star);
    if (charset.isEmpty())
        return false;
    ++i;
    // Testing i + 1 against the end also covers the read of p[i] below.
    if (i + 1 >= n || p[i + 1] != '?')
        return false;
    const char encoding = p[i];
    if (encoding != 'B' && encoding != 'b' && encoding != 'Q' && encoding != 'q')
        return false;
    i += 2;
    const int textBegin = i;
    while (i < n && p[i] != '?' && uchar(p[i]) > 32 && uchar(p[i]) < 127)
        ++i;
    if (i + 1 >= n || p[i] != '?' || p[i + 1] != '=')
        return false;
    QByteArray bytes;
    if (encoding == 'B' || encoding == 'b') {
        if (!decodeBase64(p + textBegin, i - textBegin, bytes, Base64Rules::EncodedWord))
            return false;
    } else {
        bytes = decodeQuotedPrintable(p + textBegin, i - textBegin, QuotedPrintableRules::EncodedWord);
    }
    // The word is filled in only once every check has passed.
    word.begin = at;
    word.end = i + 2;
    word.charset = charset;
    word.bytes = bytes;
    return true;
}

// True for an empty range as well, so words that touch count as neighbours.
bool onlyBlanks(const QByteArray &v, int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        if (!isBlank(v[i]))
            return false;
    }
    return true;
}

} // namespace

WordEncoding preferredEncoding(const QByteArray &utf8)
{
    int qTotal = 0;
    for (const char c : utf8)
        qTotal += qLength(c);
    // Base64 length with padding. Two bytes outside ASCII take 4 characters here against 6 in Q,
    // so B wins; the delimiters are equally long in both forms and are left out.
    const int bTotal = (utf8.size() + 2) / 3 * 4;
    return bTotal < qTotal ? WordEncoding::B : WordEncoding::Q;
}

QByteArrayList encodeWords(const QByteArray &utf8, WordEncoding encoding, int firstLimit, int laterLimit,
                           bool atBlanks)
{
    const bool useB = encoding == WordEncoding::B;
    const QByteArray open = useB ? "=?utf-8?b?" : "=?utf-8?q?";
    const QByteArray close = "?=";
    const int overhead = open.size() + close.size();

    QByteArrayList words;
    // The limits count whole words, the loop only the encoded text: the delimiters take 12
    // characters, so a limit of 75 leaves 63.
    int limit = firstLimit - overhead;
    int chunkBegin = 0;
    while (chunkBegin < utf8.size()) {
        int chunkEnd = chunkBegin;
        int encoded = 0;
        int afterBlank = -1;
        while (chunkEnd < utf8.size()) {
            // Advances by a whole character, so that no word ends inside a UTF-8 sequence.
            int charEnd = chunkEnd + 1;
            while (charEnd < utf8.size() && zorva::utf8::isContinuationByte(uchar(utf8[charEnd])))
                ++charEnd;
            int length;
            if (useB) {
                // Measured afresh from the start of the chunk, since base64 rounds up to groups of
                // four: 3 bytes take 4 characters, 4 bytes take 8. Q lengths simply add up.
                length = (charEnd - chunkBegin + 2) / 3 * 4;
            } else {
                length = encoded;
                for (int i = chunkEnd; i < charEnd; ++i)
                    length += qLength(utf8[i]);
            }
            // The second condition lets a chunk's first character in whatever its length; without
            // it a small limit would give empty chunks and the outer loop would never end.
            if (length > limit && chunkEnd > chunkBegin) {
                // The blank stays at the end of this word, because blanks between two words are
                // dropped on reading.
                if (atBlanks && afterBlank > chunkBegin)
                    chunkEnd = afterBlank;
                break;
            }
            encoded = length;
            chunkEnd = charEnd;
            if (utf8[charEnd - 1] == ' ')
                afterBlank = charEnd;
        }
        const QByteArray chunk = utf8.mid(chunkBegin, chunkEnd - chunkBegin);
        words << open + (useB ? chunk.toBase64() : qEncode(chunk)) + close;
        chunkBegin = chunkEnd;
        limit = laterLimit - overhead;
    }
    return words;
}

QString decodeWords(const QByteArray &v)
{
    std::vector<Word> words;
    for (int at = v.indexOf("=?"); at >= 0; at = v.indexOf("=?", at)) {
        Word word;
        // A charset without a codec is turned away here, so the lookups below can use their result
        // unchecked.
        if (readWord(v, at, word) && QTextCodec::codecForName(word.charset)) {
            words.push_back(word);
            at = word.end;
        } else {
            // Steps past this "=?" only, so a real word that starts inside the rejected text is
            // still found.
            at += 2;
        }
    }

    QString out;
    int pos = 0;
    size_t w = 0;
    while (w < words.size()) {
        out += utf8::decodeLenient(v.constData() + pos, words[w].begin - pos, utf8::Invalid::Replace);
        QByteArray bytes = words[w].bytes;
        QByteArray charset = words[w].charset;
        size_t next = w + 1;
        // Gathers a run of words with only blanks between them; those blanks are not written out.
        // Bytes in the same charset are joined first, so C3 ending one utf-8 word and A9 starting
        // the next decode together as one character.
        while (next < words.size() && onlyBlanks(v, words[next - 1].end, words[next].begin)) {
            if (qstricmp(words[next].charset.constData(), charset.constData()) == 0) {
                bytes += words[next].bytes;
            } else {
                // The charset changes within the run: what was gathered is decoded before the new
                // charset's bytes begin.
                out += QTextCodec::codecForName(charset)->toUnicode(bytes);
                bytes = words[next].bytes;
                charset = words[next].charset;
            }
            ++next;
        }
        out += QTextCodec::codecForName(charset)->toUnicode(bytes);
        // Plain text resumes after the last word of the run, which the next round or the final
        // line below copies.
        pos = words[next - 1].end;
        w = next;
    }
    out += utf8::decodeLenient(v.constData() + pos, v.size() - pos, utf8::Invalid::Replace);
    return out;
}

} // namespace zorva::mail
