/*
 * Turns raw header bytes into text for display. The value is unfolded first, then scanned for
 * encoded-words, whose positions, charsets and decoded bytes are collected in order; a second pass
 * builds the result from the plain stretches between them and the words themselves. Charset
 * conversion waits for that second pass, because neighbouring words may have to be joined as bytes
 * before they make whole characters. Whatever is not collected as a word is read as UTF-8.
 */
#include "headertext.h"

#include "utf8.h"

#include <QTextCodec>

#include <cstring>
#include <vector>

namespace zorva::mail {

QString utf8Text(const char *data, int size, InvalidUtf8 invalid)
{
    return utf8::decodeLenient(data, size,
                               invalid == InvalidUtf8::Replace ? utf8::Invalid::Replace
                                                               : utf8::Invalid::Drop);
}

namespace {

inline bool isWsp(char c)
{
    return c == ' ' || c == '\t';
}

// RFC 5322 section 2.2.3: unfolding removes each CRLF (or bare LF) that is
// followed by a blank.
QByteArray unfold(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    const int n = raw.size();
    for (int i = 0; i < n; ++i) {
        // Just the break is skipped; the blank after it is copied on the next pass, so "a", CR LF,
        // " b" becomes "a b".
        if (raw[i] == '\r' && i + 2 < n && raw[i + 1] == '\n' && isWsp(raw[i + 2])) {
            ++i;
            continue;
        }
        if (raw[i] == '\n' && i + 1 < n && isWsp(raw[i + 1]))
            continue;
        out += raw[i];
    }
    return out;
}

// A decoded word and its place in the unfolded value, [begin, end) with "=?" and "?=" included.
// The bytes are still in the word's charset.
struct EncodedWord
{
    int begin = 0;
    int end = 0;
    QByteArray charset;
    QByteArray bytes;
};

// Gathers six bits per letter and writes three bytes after every fourth. A character outside the
// alphabet fails the word; missing padding does not.
bool decodeB(const char *p, int n, QByteArray &out)
{
    int count = 0;
    quint32 acc = 0;
    int i = 0;
    for (; i < n && p[i] != '='; ++i) {
        const char c = p[i];
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            return false;
        acc = (acc << 6) | quint32(v);
        if (++count == 4) {
            out += char(acc >> 16);
            out += char(acc >> 8);
            out += char(acc);
            acc = 0;
            count = 0;
        }
    }
    for (; i < n; ++i) {
        if (p[i] != '=')
            return false;
    }
    // One letter left over holds six bits, too few for a byte.
    if (count == 1)
        return false;
    if (count == 2)
        out += char(acc >> 4);
    else if (count == 3) {
        // Three letters hold 18 bits, the low two of them filler: "SGk" gives acc 74148, and the
        // shifts by 10 and 2 yield 72 and 105, "Hi".
        out += char(acc >> 10);
        out += char(acc >> 2);
    }
    return true;
}

void decodeQ(const char *p, int n, QByteArray &out)
{
    for (int i = 0; i < n; ++i) {
        if (p[i] == '_') {
            out += ' ';
        } else if (p[i] == '=' && i + 2 < n && hexValue(p[i + 1]) >= 0 && hexValue(p[i + 2]) >= 0) {
            out += char(hexValue(p[i + 1]) * 16 + hexValue(p[i + 2]));
            i += 2;
        } else {
            out += p[i];
        }
    }
}

// RFC 2047 section 2: "=?" charset "?" encoding "?" encoded-text "?=".
// The charset may carry an RFC 2231 language ("utf-8*en"), which is
// ignored. False when the bytes at `at` are not an encoded-word, or its
// text does not decode.
bool readEncodedWord(const QByteArray &v, int at, EncodedWord &word)
{
    const char *p = v.constData();
    const int n = v.size();
    int i = at + 2;
    const int charsetBegin = i;
    // Blanks, control characters and bytes above 126 end the scan, so a "=?" in running text is
    // turned down at the next blank.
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
        if (!decodeB(p + textBegin, i - textBegin, bytes))
            return false;
    } else {
        decodeQ(p + textBegin, i - textBegin, bytes);
    }
    word.begin = at;
    word.end = i + 2;
    word.charset = charset;
    word.bytes = bytes;
    return true;
}

bool onlyBlanks(const QByteArray &v, int begin, int end)
{
    for (int i = begin; i < end; ++i) {
        if (!isWsp(v[i]))
            return false;
    }
    return true;
}

} // namespace

QString displayHeader(const QByteArray &rawValue)
{
    const QByteArray v = unfold(rawValue);

    // Encoded-words are recognised wherever they stand, also where RFC 2047
    // does not allow them (inside quotes, glued to other text): senders put
    // them there and readers expect them decoded.
    std::vector<EncodedWord> words;
    for (int at = v.indexOf("=?"); at >= 0; at = v.indexOf("=?", at)) {
        EncodedWord word;
        QTextCodec *codec = nullptr;
        // A charset without a codec leaves the word as plain text; the codecForName calls further
        // down use their result without a null test and rely on this one.
        if (readEncodedWord(v, at, word) && (codec = QTextCodec::codecForName(word.charset))) {
            words.push_back(word);
            at = word.end;
        } else {
            // Moving on by just two lets a real word inside the failed stretch still be found.
            at += 2;
        }
    }

    QString out;
    int pos = 0;
    size_t w = 0;
    while (w < words.size()) {
        out += utf8Text(v.constData() + pos, words[w].begin - pos, InvalidUtf8::Replace);
        // A run of words separated only by blanks is one text (section
        // 6.2); the bytes of neighbours in the same charset are joined
        // before decoding, since senders split characters across words.
        QByteArray bytes = words[w].bytes;
        QByteArray charset = words[w].charset;
        size_t next = w + 1;
        // An empty gap counts as blank, so words standing directly together are joined too.
        while (next < words.size() && onlyBlanks(v, words[next - 1].end, words[next].begin)) {
            if (qstricmp(words[next].charset.constData(), charset.constData()) == 0) {
                // Q words "=C3" and "=A9" in utf-8 meet here as C3 A9, one character, where each
                // alone would be invalid.
                bytes += words[next].bytes;
            } else {
                // The charset changes: what was gathered so far is converted with the old one
                // before gathering starts anew.
                out += QTextCodec::codecForName(charset)->toUnicode(bytes);
                bytes = words[next].bytes;
                charset = words[next].charset;
            }
            ++next;
        }
        out += QTextCodec::codecForName(charset)->toUnicode(bytes);
        // Blanks between the words of a run vanish, as they lie before pos; those around the run
        // are kept.
        pos = words[next - 1].end;
        w = next;
    }
    out += utf8Text(v.constData() + pos, v.size() - pos, InvalidUtf8::Replace);
    return out;
}

// -1 lies outside 0..15, so decodeQ can check both digits before combining them; "c3" and "C3"
// both make 195.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace zorva::mail
