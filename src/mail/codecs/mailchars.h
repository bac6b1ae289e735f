#pragma once

#include <QString>

#include <cstring>

namespace zorva::mail {

// The characters of mail text that every format reader needs, and the one
// cleaning of text from outside before a person sees it.

// A blank of RFC 5322 (WSP): space or horizontal tab.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// An ASCII letter or digit.
inline bool isAsciiLetterOrDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// A character of a host name's label (RFC 1035 section 2.3.1, RFC 5321
// section 4.1.2): an ASCII letter, digit or hyphen. Where a hyphen may
// stand in the label is the caller's rule.
inline bool isLetterDigitHyphen(QChar c)
{
    return isAsciiLetterOrDigit(c) || c == QLatin1Char('-');
}

// atext of RFC 5322 section 3.2.3: an ASCII letter or digit or one of
// !#$%&'*+-/=?^_`{|}~ (the characters of an atom and of a dot-atom's parts).
inline bool isAtext(QChar c)
{
    const ushort u = c.unicode();
    return isAsciiLetterOrDigit(c)
           || (u != 0 && u < 0x80 && std::strchr("!#$%&'*+-/=?^_`{|}~", char(u)) != nullptr);
}

// dtext of RFC 5322 section 3.4.1: printable ASCII but "[", "]" and "\"
// (what a domain literal holds between its brackets).
inline bool isDtext(QChar c)
{
    const ushort u = c.unicode();
    return u >= 33 && u <= 126 && u != '[' && u != ']' && u != '\\';
}

// Text of the shape of a dot-atom (RFC 5322 section 3.2.3): parts a dot
// apart, none empty, so no dot at either end nor two in a row; every
// character but the dots accepted by isPartChar, the caller's own rule.
template <typename CharRule>
bool isDotSeparated(const QString &text, CharRule isPartChar)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.'))
        || text.contains(QLatin1String("..")))
        return false;
    for (const QChar c : text) {
        if (c != QLatin1Char('.') && !isPartChar(c))
            return false;
    }
    return true;
}

// Where the comment (RFC 5322 section 3.2.2) opening at `open` (a "(")
// ends: just after its ")", nested comments and quoted pairs passed over;
// -1 when it never closes.
int commentEnd(const QString &text, int open);

// The value of a hexadecimal digit (either case), or -1 for any other
// character; for the "=XX" escapes of encoded-words and quoted-printable.
inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The digits of "=XX" escapes as the encoders write them (upper case, as
// RFC 2045 and RFC 2047 ask).
constexpr char upperHexDigits[] = "0123456789ABCDEF";

// Text of ASCII characters only (U+0000..U+007F).
inline bool isAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

// A C0 control character or DEL: what may end a command or header line
// early, or confuse the reader, when it stands inside a field.
inline bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

inline bool hasControl(const QString &text)
{
    for (QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

// One line of a buffer: [begin, end) without its line break (LF or CR LF);
// next is where the following line starts (limit after the last line).
struct TextLine
{
    int begin;
    int end;
    int next;
};

inline TextLine lineAt(const char *d, int pos, int limit)
{
    const void *nl = std::memchr(d + pos, '\n', size_t(limit - pos));
    const int lf = nl ? int(static_cast<const char *>(nl) - d) : limit;
    int end = lf;
    if (end > pos && d[end - 1] == '\r')
        --end;
    return {pos, end, nl ? lf + 1 : limit};
}

// The longest stretch of a server's reply quoted in an error description.
constexpr int maxQuotedReply = 500;

// Text from outside (a server's reply, a header value) made safe to show
// in a line of the window: each C0 and C1 control character (NEL, U+0085,
// among them), DEL and the line and paragraph separators U+2028 and
// U+2029 become blanks, so nothing ends or moves the line; bidirectional
// embeddings, overrides and isolates (U+202A..U+202E, U+2066..U+2069) are
// dropped, so none reorders the text around it. With maxLength >= 0 a
// longer text is cut to that many characters and "..." marks the cut.
QString cleanedText(const QString &text, int maxLength = -1);

} // namespace zorva::mail
