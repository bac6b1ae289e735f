#pragma once

#include "mail/wire/linechannel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace zorva::mail {

// An IMAP number (RFC 3501 section 9: number): one or more digits.
bool isImapDigits(const QByteArray &s);

// One server response (RFC 3501 section 7) as the IMAP client reads it: its
// lines, joined, with each literal taken out. Read by the client, its tests
// and the fuzz target alike.
//
// Only an untagged data response ("* 1 FETCH ...", "* SEARCH ...") may
// announce literals: a greeting, an untagged OK/NO/BAD/BYE/PREAUTH, a tagged
// reply and a continuation request end with free text (RFC 3501 section 9,
// resp-text), so a "{5}" at their end is text, not an announcement.
struct ImapResponse
{
    QByteArray text;
    std::vector<QByteArray> literals;
    // literalEnds[i] is the length of `text` at the point where literal i
    // stood, just after its "{size}" announcement.
    std::vector<int> literalEnds;

    struct Limits
    {
        // The lines of one response together.
        qint64 maxText = LineChannel::defaultMaxLine;
        // The literals of one response together, as large as one may be,
        // so a reply cannot grow without bound.
        qint64 maxLiteral = LineChannel::defaultMaxLiteral;
    };

    // Reads one response. Throws UserError when it passes a limit, when
    // the connection ends before it does, or when the channel's own limits
    // (line length, silence, the pace of a reply) are passed.
    // `beforeLiteral`, when given, is called with each literal's size once
    // it is within the limits and before any of it is read; it may throw to
    // refuse it. The response's lines and literals are paced as part of
    // `reply` (all the responses to one command), or as a reply of their
    // own when it is null.
    static ImapResponse read(LineChannel &channel, const Limits &limits,
                             const std::function<void(qint64 size)> &beforeLiteral = {},
                             LineChannel::Reply *reply = nullptr);

    // The first word: "*" for an untagged response, "+" for a
    // continuation request, else the command's tag.
    QByteArray tag() const;
    bool isUntagged() const;
    bool isContinuation() const;
    // Whether the tag is `tag` (letter case aside).
    bool hasTag(const QByteArray &tag) const;
    // The status condition after the tag ("OK", "NO", "BAD", "BYE",
    // "PREAUTH"; upper case), or empty when the second word is none of
    // them (a data response, a continuation request).
    QByteArray status() const;
    // Whether this is an untagged data response of that name ("SEARCH",
    // "FETCH" after a number does not count here; see isFetchOf).
    bool isData(const char *name) const;
    // "* n FETCH (...)" for that message number (RFC 3501 section 7.4.2).
    bool isFetchOf(const QByteArray &sequenceNumber) const;
    // What follows the first `words` blank-separated words of the text.
    QByteArray textAfter(int words) const;
    // The message text of a FETCH response: the RFC822 item's value, a
    // literal (moved out of the response) or a quoted string. False when
    // the response does not carry it.
    bool takeMessage(QByteArray *message);

    // The server's words for the user: made safe to show, long replies cut.
    static QString describe(const QByteArray &raw);
};

// The numbers of SEARCH responses (RFC 3501 section 7.2.5) as they arrive,
// of which only the last `keep` are held, in the order the server listed
// them. Each number is checked where it stands in the response's text; the
// numbers before the last `keep` are never copied out, so a response of
// millions of numbers costs no more than its text.
class ImapSearchNumbers
{
public:
    explicit ImapSearchNumbers(int keep);

    // Adds the numbers of one "* SEARCH ..." response. A word that is not
    // a message number (digits, not zero, at most 10 of them) throws
    // UserError: these numbers go back into FETCH commands.
    void add(const ImapResponse &response);

    // The last `keep` numbers of all responses added, in server order.
    QList<QByteArray> numbers() const;
    // How many numbers all responses held.
    qint64 count() const { return m_count; }
    // How many are held now: never more than `keep`.
    int kept() const;

private:
    std::vector<QByteArray> m_ring; // the held numbers, m_count % keep is the next slot
    qint64 m_count = 0;
};

} // namespace zorva::mail
