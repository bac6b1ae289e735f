#include "mail/mime/mimebuilder.h"

#include "mail/codecs/encodedword.h"
#include "mail/codecs/mailchars.h"
#include "mail/codecs/quotedprintable.h"
#include "mail/mime/addresslist.h"

#include <QRandomGenerator>
#include <QSysInfo>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace zorva::mail {

namespace {

// RFC 5322 section 2.1.1 and RFC 2047 section 2.
constexpr int MaxLine = 78;
// RFC 5322 section 2.1.1: no line of a message, header or body, may be
// longer than this (without its CR LF).
constexpr int HardLineLimit = 998;
constexpr int MaxEncodedWord = 75;
constexpr int Base64LineLength = 76;

// An ASCII value folded at blanks into lines of at most 78 characters
// where the value allows it: each fold puts CRLF before a blank that
// follows a non-blank, preferring one that follows a comma, so that
// unfolding gives the value back unchanged. A word longer than a line
// stays whole on a line of its own.
QByteArray foldedField(const QByteArray &name, const QString &text)
{
    const QByteArray value = text.toLatin1();
    const int n = value.size();

    // hasTextAfter[k]: some non-blank at or after k, so a fold there
    // never leaves a continuation line of blanks only.
    std::vector<bool> hasTextAfter(size_t(n) + 1, false);
    for (int k = n - 1; k >= 0; --k)
        hasTextAfter[size_t(k)] = hasTextAfter[size_t(k) + 1] || !isBlank(value[k]);

    QByteArray out = name + ": ";
    int lineStart = 0;          // where the current line starts in value
    int column = out.size();    // characters on the line before lineStart
    while (column + (n - lineStart) > MaxLine) {
        int fit = -1, commaFit = -1, beyond = -1;
        for (int k = lineStart + 1; k < n; ++k) {
            if (!isBlank(value[k]) || isBlank(value[k - 1]) || !hasTextAfter[size_t(k)])
                continue;
            if (column + (k - lineStart) <= MaxLine) {
                fit = k;
                if (value[k - 1] == ',')
                    commaFit = k;
            } else {
                beyond = k;
                break;
            }
        }
        const int fold = commaFit >= 0 ? commaFit : fit >= 0 ? fit : beyond;
        if (fold < 0)
            break;
        out += value.mid(lineStart, fold - lineStart);
        out += "\r\n";
        lineStart = fold;
        column = 0;
    }
    out += value.mid(lineStart);
    out += "\r\n";
    return out;
}

// A value, whole, as utf-8 encoded-words, one to a line. B or Q is chosen
// once for the whole value, by the length of its encoded text; each word
// is at most 75 characters long, on a line of at most 78.
QByteArray encodedField(const QByteArray &name, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const QByteArray head = name + ": ";
    const QByteArrayList words = encodeWords(utf8, preferredEncoding(utf8), std::min(MaxEncodedWord, MaxLine - head.size()),
                                             std::min(MaxEncodedWord, MaxLine - 1));
    return head + words.join("\r\n ") + "\r\n";
}

// UTF-8 text as encoded-words a blank apart, each at most `limit` long,
// breaking after the text's own blanks: a reader joins adjacent words
// without the blank between them (RFC 2047 section 6.2).
QString encodedText(const QString &text, int limit)
{
    const QByteArray utf8 = text.toUtf8();
    return QString::fromLatin1(encodeWords(utf8, preferredEncoding(utf8), limit, limit, true).join(' '));
}

// Part of an address text with the non-ASCII text of each comment written
// as encoded-words inside its parentheses (RFC 2047 section 5 (2)); ASCII
// comments, quoted strings and everything else as typed.
QString withEncodedComments(const QString &text, int limit)
{
    QString out;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted && c == QLatin1Char('\\')) {
            out += text.midRef(i, 2);
            ++i;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        const int end = !quoted && c == QLatin1Char('(') ? commentEnd(text, i) : -1;
        if (end < 0) {
            out += c;
            continue;
        }
        const QString inner = text.mid(i + 1, end - i - 2);
        out += isAscii(inner) ? text.mid(i, end - i) : QLatin1Char('(') + encodedText(inner, limit) + QLatin1Char(')');
        i = end - 1;
    }
    return out;
}

// A display name with non-ASCII words: its phrase, split by the comments in
// it, each stretch of words as encoded-words in place of it (its quoted
// strings undone), the comments kept between them, so a reader shows the
// name and every character typed stays in the field. Nothing when a
// stretch is no phrase.
std::optional<QString> encodedPhrase(const QString &name, int limit)
{
    QStringList pieces;
    // Words encoded last, if the piece just added was such: a reader that
    // drops the comments between two encoded stretches would join them
    // without a blank, so the blank goes inside the first one.
    QString lastEncoded;
    int lastEncodedAt = -1;
    auto addWords = [&](const QString &stretch) {
        const std::optional<QString> words = phraseWords(stretch);
        if (!words)
            return false;
        if (words->isEmpty())
            return true;
        if (isAscii(*words)) {
            pieces << stretch.trimmed();
            lastEncodedAt = -1;
            return true;
        }
        if (lastEncodedAt >= 0)
            pieces[lastEncodedAt] = encodedText(lastEncoded + QLatin1Char(' '), limit);
        lastEncoded = *words;
        lastEncodedAt = pieces.size();
        pieces << encodedText(*words, limit);
        return true;
    };
    bool quoted = false;
    int stretchBegin = 0;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (quoted && c == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        const int end = !quoted && c == QLatin1Char('(') ? commentEnd(name, i) : -1;
        if (end < 0)
            continue;
        if (!addWords(name.mid(stretchBegin, i - stretchBegin)))
            return std::nullopt;
        pieces << withEncodedComments(name.mid(i, end - i), limit);
        stretchBegin = end;
        i = end - 1;
    }
    if (!addWords(name.mid(stretchBegin)))
        return std::nullopt;
    return pieces.join(QLatin1Char(' '));
}

// RFC 2047 section 5: in an address list only the display names (section
// 5 (3)) and the text of comments (5 (2)) are encoded, as encoded-words in
// their place; the addresses, the angle brackets and the commas stay as
// typed. Items whose display name is ASCII stay as typed too. Nothing when
// the text is not a plain address list (a group, a syntax error) or still
// holds non-ASCII elsewhere (an address): the caller then encodes the
// whole value.
std::optional<QByteArray> phraseEncodedField(const QByteArray &name, const QString &text)
{
    const std::optional<std::vector<AddressListItem>> items = parseAddressItems(text);
    if (!items)
        return std::nullopt;
    // Every word short enough to stand alone on the field's first line.
    const int limit = std::min(MaxEncodedWord, MaxLine - (name.size() + 2));
    QString value;
    int at = 0;
    for (const AddressListItem &item : *items) {
        if (item.nameBegin < 0 || isAscii(item.displayName))
            continue;
        value += withEncodedComments(text.mid(at, item.nameBegin - at), limit);
        // An encoded-word is a word of its own: blanks around it.
        if (!value.isEmpty() && !value.endsWith(QLatin1Char(' ')))
            value += QLatin1Char(' ');
        const std::optional<QString> phrase = encodedPhrase(text.mid(item.nameBegin, item.nameEnd - item.nameBegin), limit);
        if (!phrase)
            return std::nullopt;
        value += *phrase;
        at = item.nameEnd;
        if (at < text.size() && text.at(at) != QLatin1Char(' '))
            value += QLatin1Char(' ');
    }
    value += withEncodedComments(text.mid(at), limit);
    if (!isAscii(value))
        return std::nullopt;
    return foldedField(name, value);
}

// The longest line of the text, without its line end.
int longestLine(const QByteArray &text)
{
    int longest = 0;
    for (int pos = 0; pos < text.size();) {
        const TextLine line = lineAt(text.constData(), pos, text.size());
        longest = std::max(longest, line.end - line.begin);
        pos = line.next;
    }
    return longest;
}

QByteArray headerField(const QByteArray &name, const QString &value)
{
    // A line break in the value would end the field and start another
    // (header injection); it goes out as a blank, whatever else the value
    // holds.
    QString flat = value;
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' '));
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));

    std::optional<QByteArray> field;
    if (isAscii(flat))
        field = foldedField(name, flat);
    else if (name == "From" || name == "To")
        field = phraseEncodedField(name, flat);
    // A word too long for any line (RFC 5322 section 2.1.1) is split, with
    // the rest of the value, into encoded-words.
    if (!field || longestLine(*field) > HardLineLimit)
        field = encodedField(name, flat);
    return *field;
}

// The text with every line break (LF, CR LF, lone CR) as CR LF, the
// canonical form of a text part (RFC 2045 section 6.8). With quoteFrom, a
// ">" goes before each line that begins "From " (which mbox stores would
// otherwise take for a message separator).
QByteArray withCrLf(const QByteArray &in, bool quoteFrom)
{
    const int n = in.size();
    QByteArray out;
    out.reserve(n + n / 16);
    bool lineStart = true;
    for (int i = 0; i < n; ++i) {
        if (quoteFrom && lineStart && n - i >= 5 && qstrncmp(in.constData() + i, "From ", 5) == 0)
            out += '>';
        lineStart = false;
        const char c = in[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < n && in[i + 1] == '\n')
                ++i;
            out += "\r\n";
            lineStart = true;
        } else {
            out += c;
        }
    }
    return out;
}

// ASCII text as typed, in its canonical form with "From " lines quoted.
QByteArray asciiContent(const QString &body)
{
    return withCrLf(body.toLatin1(), true);
}

// Any other text: base64 of its UTF-8 in the canonical form, in lines of
// 76 characters.
QByteArray base64Content(const QString &body)
{
    const QByteArray encoded = withCrLf(body.toUtf8(), false).toBase64();
    QByteArray out;
    out.reserve(encoded.size() + encoded.size() / Base64LineLength * 2 + 2);
    for (int i = 0; i < encoded.size(); i += Base64LineLength) {
        if (i > 0)
            out += "\r\n";
        out += encoded.mid(i, Base64LineLength);
    }
    return out;
}

// RFC 2046 section 5.1.1: no line of the part may begin with "--" and the
// boundary. On a collision ".0", ".1", ... are tried in turn.
QByteArray uniqueBoundary(const QByteArray &base, const QByteArray &content)
{
    std::vector<QByteArray> dashLines;
    for (int pos = 0; pos < content.size();) {
        const int lf = content.indexOf('\n', pos);
        const int end = lf < 0 ? content.size() : lf;
        if (end - pos >= 2 && content[pos] == '-' && content[pos + 1] == '-')
            dashLines.push_back(content.mid(pos, end - pos));
        if (lf < 0)
            break;
        pos = lf + 1;
    }
    auto collides = [&](const QByteArray &boundary) {
        const QByteArray delimiter = "--" + boundary;
        return std::any_of(dashLines.begin(), dashLines.end(),
                           [&](const QByteArray &line) { return line.startsWith(delimiter); });
    };
    QByteArray boundary = base;
    for (int counter = 0; collides(boundary); ++counter)
        boundary = base + '.' + QByteArray::number(counter);
    return boundary;
}

// Nineteen decimal digits, uniform: 64-bit draws from the system's source
// at or above 10^19 are rejected rather than reduced, which would favour
// the low numbers.
QByteArray randomDigits()
{
    constexpr quint64 limit = 10000000000000000000ULL;
    quint64 value;
    do {
        value = QRandomGenerator::system()->generate64();
    } while (value >= limit);
    return QByteArray::number(value).rightJustified(19, '0');
}

// RFC 5322 section 3.3, with English names whatever the locale: "Fri, 18
// Dec 2026 22:30:00 +0100". The offset is the date's own.
QByteArray dateValue(const QDateTime &date)
{
    static const char *const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = date.date();
    const QTime t = date.time();
    const int offset = date.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    char out[40];
    std::snprintf(out, sizeof out, "%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", days[d.dayOfWeek() - 1], d.day(),
                  months[d.month() - 1], d.year(), t.hour(), t.minute(), t.second(), offset < 0 ? '-' : '+',
                  absOffset / 60, absOffset % 60);
    return out;
}

// A name that may stand right of the "@" of a Message-ID: dot-atom-text of
// letters, digits and hyphens, or a literal in brackets (no-fold-literal).
bool isIdDomain(const QString &name)
{
    if (name.size() > 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']'))) {
        for (const QChar c : name.midRef(1, name.size() - 2)) {
            if (!isDtext(c))
                return false;
        }
        return true;
    }
    return isDotSeparated(name, isLetterDigitHyphen);
}

// RFC 5322 section 3.6.4: "<" unique "@" domain ">". The unique part is the
// time in UTC and the random part; the domain is that of the From address,
// else the local host's name (or "localhost" when that will not do either).
QByteArray messageId(const QString &from, const MimeBuilder::Origin &origin)
{
    const QString sender = envelopeSender(from);
    QString domain = sender.mid(sender.lastIndexOf(QLatin1Char('@')) + 1);
    if (sender.isEmpty() || !isIdDomain(domain))
        domain = isIdDomain(origin.localHost) ? origin.localHost : QStringLiteral("localhost");
    return "<" + origin.date.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "." + origin.idRandom
           + "@" + domain.toLatin1() + ">";
}

} // namespace

MimeBuilder::Origin MimeBuilder::freshOrigin()
{
    Origin origin;
    origin.date = QDateTime::currentDateTime();
    origin.idRandom = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    origin.boundaryDigits = randomDigits();
    origin.localHost = QSysInfo::machineHostName();
    return origin;
}

QByteArray MimeBuilder::build(const Fields &fields)
{
    return build(fields, freshOrigin());
}

QByteArray MimeBuilder::build(const Fields &fields, const Origin &origin)
{
    const bool ascii = isAscii(fields.body);
    QByteArray content = ascii ? asciiContent(fields.body) : base64Content(fields.body);
    // An ASCII line longer than a message line may be (RFC 5322 section
    // 2.1.1) goes out in quoted-printable, whose soft line breaks readers
    // undo (RFC 2045 section 6.7).
    const bool quotedPrintable = ascii && longestLine(content) > HardLineLimit;
    if (quotedPrintable)
        content = encodeQuotedPrintable(content);
    const QByteArray boundary = uniqueBoundary("===============" + origin.boundaryDigits + "==", content);

    QByteArray out;
    out.reserve(content.size() + 512);
    out += "Date: " + dateValue(origin.date) + "\r\n";
    out += "Message-ID: " + messageId(fields.from, origin) + "\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += headerField("From", fields.from);
    out += headerField("To", fields.to);
    out += headerField("Subject", fields.subject);
    out += "\r\n";
    out += "--" + boundary + "\r\n";
    if (ascii) {
        out += "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
               "MIME-Version: 1.0\r\n";
        out += quotedPrintable ? "Content-Transfer-Encoding: quoted-printable\r\n" : "Content-Transfer-Encoding: 7bit\r\n";
    } else {
        out += "Content-Type: text/plain; charset=\"utf-8\"\r\n"
               "MIME-Version: 1.0\r\n"
               "Content-Transfer-Encoding: base64\r\n";
    }
    out += "\r\n";
    out += content;
    out += "\r\n";
    out += "--" + boundary + "--\r\n";
    return out;
}

} // namespace zorva::mail
