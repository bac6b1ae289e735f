#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace zorva::mail {

// RFC 2047 encoded-words ("=?" charset "?" encoding "?" encoded-text "?="),
// both directions: the writer makes utf-8 words in B or Q, the reader
// decodes words of any charset Qt knows wherever they stand in a header
// value.

enum class WordEncoding { B, Q };

// Section 4: B when it makes the whole text shorter than Q would, else Q
// (so Q when both come out equally long).
WordEncoding preferredEncoding(const QByteArray &utf8);

// UTF-8 text as "=?utf-8?b?...?=" or "=?utf-8?q?...?=" words, in order.
// Each word holds whole characters (section 5) and is at most firstLimit
// characters long for the first word, laterLimit for the others (a single
// character longer than the limit still gets its word). With atBlanks a
// word ends after the last blank that fits, where there is one, so words
// break between the text's own words. The Q form uses only the characters
// section 5 (3) allows inside a phrase, so the words may stand anywhere.
QByteArrayList encodeWords(const QByteArray &utf8, WordEncoding encoding, int firstLimit, int laterLimit,
                           bool atBlanks = false);

// A header value with its encoded-words decoded. Words are recognised
// wherever they stand, also where RFC 2047 does not allow them (inside
// quotes, glued to other text), since senders put them there; a word whose
// charset Qt does not know, or whose text does not decode, stays as it
// stands. Words separated only by blanks are one text (section 6.2), and
// neighbours in the same charset are joined before decoding, as senders
// split characters across words. An RFC 2231 language after the charset
// ("utf-8*en") is ignored. Bytes outside words are read as UTF-8, U+FFFD
// where they are not valid UTF-8. Nothing else is changed: no unfolding,
// no cleaning.
QString decodeWords(const QByteArray &value);

} // namespace zorva::mail
