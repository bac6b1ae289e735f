#include "headertext.h"

#include "base64.h"
#include "mailchars.h"
#include "quotedprintable.h"

#include <utf8.h>

#include <QTextCodec>

#include <vector>

namespace zorva::mail {

namespace {

// RFC 5322 section 2.2.3: unfolding removes each CRLF (or bare LF) that is
// followed by a blank.
QByteArray unfold(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    const int n = raw.size();
    for (int i = 0; i < n; ++i) {
        if (raw[i] == '\r' && i + 2 < n && raw[i + 1] == '\n' && isBlank(raw[i + 2])) {
            ++i;
            continue;
        }
        if (raw[i] == '\n' && i + 1 < n && isBlank(raw[i + 1]))
            continue;
        out += raw[i];
    }
    return out;
}

struct EncodedWord
{
    int begin = 0;
    int end = 0;
    QByteArray charset;
    QByteArray bytes;
};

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
        if (!decodeBase64(p + textBegin, i - textBegin, bytes, Base64Rules::EncodedWord))
            return false;
    } else {
        bytes = decodeQuotedPrintable(p + textBegin, i - textBegin, QuotedPrintableRules::EncodedWord);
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
        if (!isBlank(v[i]))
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
        if (readEncodedWord(v, at, word) && (codec = QTextCodec::codecForName(word.charset))) {
            words.push_back(word);
            at = word.end;
        } else {
            at += 2;
        }
    }

    QString out;
    int pos = 0;
    size_t w = 0;
    while (w < words.size()) {
        out += utf8::decodeLenient(v.constData() + pos, words[w].begin - pos, utf8::Invalid::Replace);
        // A run of words separated only by blanks is one text (section
        // 6.2); the bytes of neighbours in the same charset are joined
        // before decoding, since senders split characters across words.
        QByteArray bytes = words[w].bytes;
        QByteArray charset = words[w].charset;
        size_t next = w + 1;
        while (next < words.size() && onlyBlanks(v, words[next - 1].end, words[next].begin)) {
            if (qstricmp(words[next].charset.constData(), charset.constData()) == 0) {
                bytes += words[next].bytes;
            } else {
                out += QTextCodec::codecForName(charset)->toUnicode(bytes);
                bytes = words[next].bytes;
                charset = words[next].charset;
            }
            ++next;
        }
        out += QTextCodec::codecForName(charset)->toUnicode(bytes);
        pos = words[next - 1].end;
        w = next;
    }
    out += utf8::decodeLenient(v.constData() + pos, v.size() - pos, utf8::Invalid::Replace);
    // An encoded-word can carry line breaks, other controls or a
    // right-to-left override: the row shows none of them, and no field
    // reorders its neighbour in the row.
    return cleanedText(out);
}

} // namespace zorva::mail
