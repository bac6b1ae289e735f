/*
 * Turns the lines and literals that a LineChannel delivers into one ImapResponse, then answers
 * questions about its tag, status, kind and message text. read() joins the lines into `text` and
 * stores each literal apart, noting where it stood; takeMessage() later uses those positions to
 * tell which data item a literal belongs to. The small helpers at the top do the case-insensitive
 * word matching and quoted-string scanning that the methods share. ImapSearchNumbers works on a
 * response already read, walking its text in place and keeping the latest numbers in a ring.
 */
#include "mail/imap/imapresponse.h"

#include "common/usererror.h"
#include "mail/codecs/mailchars.h"

#include <QCoreApplication>

#include <cstring>
#include <limits>

namespace zorva::mail {

namespace {

bool startsWithWord(const QByteArray &text, int at, const char *word)
{
    const int n = int(qstrlen(word));
    // The length test comes first so that the comparison stays inside the text.
    if (text.size() < at + n || qstrnicmp(text.constData() + at, word, uint(n)) != 0)
        return false;
    // The word must end here: "* OK" and "* OK done" match OK at 2, "* OKAY" does not.
    return text.size() == at + n || text.at(at + n) == ' ';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A line ends with a literal's announcement "{size}" (RFC 3501 section
// 4.3; "{size+}" tolerated). Returns the size, or -1 when there is none.
// A size beyond what qint64 holds counts as too large, not as no literal.
qint64 announcedLiteral(const QByteArray &line)
{
    if (!line.endsWith('}'))
        return -1;
    const int open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    QByteArray digits = line.mid(open + 1, line.size() - open - 2);
    if (digits.endsWith('+'))
        digits.chop(1);
    if (!isImapDigits(digits))
        return -1;
    qint64 size = 0;
    for (char c : digits) {
        // Tested before multiplying, so the signed value cannot overflow; the saturated result
        // then fails the caller's limit check.
        if (size > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        size = size * 10 + (c - '0');
    }
    return size;
}

const char *const statusWords[] = {"OK", "NO", "BAD", "BYE", "PREAUTH"};

// Whether a response's first line starts an untagged data response, the
// only kind whose grammar holds literals: "* " followed by anything but a
// status condition (RFC 3501 section 7.1).
bool isDataResponse(const QByteArray &line)
{
    if (!startsWithWord(line, 0, "*"))
        return false;
    for (const char *status : statusWords) {
        if (startsWithWord(line, 2, status))
            return false;
    }
    return true;
}

// The end of an IMAP quoted string starting at text[at] == '"', or -1.
int quotedEnd(const QByteArray &text, int at)
{
    for (int i = at + 1; i < text.size(); ++i) {
        // The character after a backslash is skipped, so an escaped quote does not end the string:
        // in "a\"b" the closing quote is the one after b.
        if (text.at(i) == '\\')
            ++i;
        else if (text.at(i) == '"')
            return i;
    }
    return -1;
}

QByteArray unquote(const QByteArray &text, int open, int close)
{
    QByteArray out;
    out.reserve(close - open);
    for (int i = open + 1; i < close; ++i) {
        if (text.at(i) == '\\' && i + 1 < close)
            ++i;
        out += text.at(i);
    }
    return out;
}

// Whether text[0..end) ends with the data item name RFC822 followed by one
// blank, as a token of its own.
bool endsWithRfc822Item(const QByteArray &text, int end)
{
    static const QByteArray item = QByteArrayLiteral("RFC822 ");
    const int start = end - item.size();
    if (start < 0 || qstrnicmp(text.constData() + start, item.constData(), uint(item.size())) != 0)
        return false;
    // The name must stand alone: "(RFC822 " and " RFC822 " count, "XRFC822 " does not.
    // "RFC822.SIZE " already failed above, since the blank must follow RFC822 directly.
    return start == 0 || text.at(start - 1) == '(' || text.at(start - 1) == ' ';
}

} // namespace

bool isImapDigits(const QByteArray &s)
{
    // Without this an empty string would pass the loop, and "{}" would read as a literal of size
    // 0.
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

ImapResponse ImapResponse::read(LineChannel &channel, const Limits &limits,
                                const std::function<void(qint64 size)> &beforeLiteral, LineChannel::Reply *reply)
{
    LineChannel::Reply own;
    LineChannel::Reply &paced = reply ? *reply : own;
    ImapResponse response;
    qint64 literalBytes = 0;
    QByteArray line = channel.readLine(paced);
    // Decided once, from the first line: the lines that follow a literal continue the same
    // response and do not start with "* " themselves.
    const bool mayCarryLiterals = isDataResponse(line);
    for (;;) {
        if (response.text.size() + qint64(line.size()) > limits.maxText)
            throw UserError(QCoreApplication::translate("ImapResponse",
                                                        "The server sent a reply longer than this client accepts."));
        response.text += line;
        const qint64 size = mayCarryLiterals ? announcedLiteral(line) : -1;
        if (size < 0)
            return response;
        // Compared by subtraction because `size` may be the largest qint64, and adding it to
        // literalBytes would overflow. literalBytes never passes maxLiteral, so the difference is
        // not negative.
        if (size > limits.maxLiteral - literalBytes) {
            throw UserError(
                QCoreApplication::translate(
                    "ImapResponse", "The server announced %1 bytes, more than the %2 bytes this client accepts.")
                    .arg(size)
                    .arg(limits.maxLiteral));
        }
        if (beforeLiteral)
            beforeLiteral(size);
        // Recorded before the next line is appended, so the position falls just after "}". One
        // entry goes into each vector per literal, which keeps their indexes in step; a literal of
        // size 0 gets its entry too.
        response.literalEnds.push_back(response.text.size());
        response.literals.push_back(channel.readBytes(size, paced));
        literalBytes += size;
        line = channel.readLine(paced);
    }
}

QByteArray ImapResponse::tag() const
{
    const int space = text.indexOf(' ');
    return space < 0 ? text : text.left(space);
}

bool ImapResponse::isUntagged() const
{
    return startsWithWord(text, 0, "*");
}

bool ImapResponse::isContinuation() const
{
    return startsWithWord(text, 0, "+");
}

bool ImapResponse::hasTag(const QByteArray &tag) const
{
    // An empty tag would otherwise match an empty text or one that starts with a blank.
    return !tag.isEmpty() && startsWithWord(text, 0, tag.constData());
}

QByteArray ImapResponse::status() const
{
    const int space = text.indexOf(' ');
    if (space < 0)
        return QByteArray();
    for (const char *status : statusWords) {
        if (startsWithWord(text, space + 1, status))
            return QByteArray(status);
    }
    return QByteArray();
}

bool ImapResponse::isData(const char *name) const
{
    return isUntagged() && startsWithWord(text, 2, name);
}

bool ImapResponse::isFetchOf(const QByteArray &sequenceNumber) const
{
    // Only the start is split, since the text can be long; "* ", ten digits and " FETCH " take 19
    // characters, well within 64. The numbers compare by value, so leading zeros make no
    // difference.
    const QList<QByteArray> words = text.left(64).split(' ');
    return words.size() >= 3 && words.at(1).toULongLong() == sequenceNumber.toULongLong()
        && qstricmp(words.at(2).constData(), "FETCH") == 0;
}

QByteArray ImapResponse::textAfter(int words) const
{
    int at = 0;
    for (int i = 0; i < words; ++i) {
        // Each single blank ends a word, so two in a row count as an empty word between them. With
        // `words` 2, "* SEARCH 4 7" gives "4 7".
        const int space = text.indexOf(' ', at);
        if (space < 0)
            return QByteArray();
        at = space + 1;
    }
    return text.mid(at);
}

bool ImapResponse::takeMessage(QByteArray *message)
{
    // Walks back from each literal's recorded end to its "{" and checks the item name before it.
    // In "* 1 FETCH (RFC822 {120}" the end is 23 and "{" stands at 18, right after "RFC822 ". The
    // literal is moved out, so take the message only once per response.
    for (size_t i = 0; i < literals.size(); ++i) {
        const int end = literalEnds[i];
        const int open = text.lastIndexOf('{', end - 1);
        if (open >= 0 && endsWithRfc822Item(text, open)) {
            *message = std::move(literals[i]);
            return true;
        }
    }
    // Outside literals: RFC822 "..." (a server may send a short message
    // as a quoted string). Quoted strings are skipped while looking, so an
    // RFC822 inside one does not count.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == '"') {
            const int close = quotedEnd(text, i);
            if (close < 0)
                return false;
            if (endsWithRfc822Item(text, i)) {
                *message = unquote(text, i, close);
                return true;
            }
            i = close;
        }
    }
    return false;
}

QString ImapResponse::describe(const QByteArray &raw)
{
    // Cut before decoding, so a huge reply is not converted whole. A UTF-8 character takes at most
    // 4 bytes, so the bytes kept still decode to more than maxQuotedReply characters when the
    // reply has them.
    return cleanedText(QString::fromUtf8(raw.left(4 * maxQuotedReply + 4)), maxQuotedReply).trimmed();
}

// At least one slot, because add() and numbers() take remainders by the ring's size.
ImapSearchNumbers::ImapSearchNumbers(int keep) : m_ring(size_t(qMax(1, keep)))
{
    // A message number has at most 10 digits: the slots never grow.
    for (QByteArray &slot : m_ring)
        slot.reserve(10);
}

void ImapSearchNumbers::add(const ImapResponse &response)
{
    // The list starts after "* SEARCH"; blanks separate the numbers (runs
    // of them tolerated).
    const QByteArray &t = response.text;
    int at = 0;
    for (int words = 0; words < 2; ++words) {
        const int space = t.indexOf(' ', at);
        // A bare "* SEARCH" has no second blank: no matches, so nothing is added.
        if (space < 0)
            return;
        at = space + 1;
    }
    const char *p = t.constData();
    const int end = t.size();
    while (at < end) {
        if (p[at] == ' ') {
            ++at;
            continue;
        }
        int stop = at;
        bool digits = true;
        bool zero = true;
        while (stop < end && p[stop] != ' ') {
            digits = digits && isDigit(p[stop]);
            zero = zero && p[stop] == '0';
            ++stop;
        }
        // "0" and "000" are refused along with words that hold other characters. Numbers ahead of
        // the bad word have already been added when this throws.
        if (!digits || zero || stop - at > 10)
            throw UserError(
                QCoreApplication::translate("ImapResponse",
                                            "The IMAP server sent a SEARCH response that is not a list of numbers: %1")
                    .arg(ImapResponse::describe(t)));
        // Once the ring is full, the next number overwrites the oldest one held.
        QByteArray &slot = m_ring[size_t(m_count % qint64(m_ring.size()))];
        slot.resize(stop - at);
        std::memcpy(slot.data(), p + at, size_t(stop - at));
        ++m_count;
        at = stop;
    }
}

int ImapSearchNumbers::kept() const
{
    return int(qMin(m_count, qint64(m_ring.size())));
}

QList<QByteArray> ImapSearchNumbers::numbers() const
{
    QList<QByteArray> out;
    const int n = kept();
    const qint64 ring = qint64(m_ring.size());
    // Starts at the oldest number still held. With 3 slots and 5 numbers added, i runs 2, 3, 4 and
    // reads slots 2, 0, 1, which restores the server's order.
    for (qint64 i = m_count - n; i < m_count; ++i)
        out << m_ring[size_t(i % ring)];
    return out;
}

} // namespace zorva::mail
