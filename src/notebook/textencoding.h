#pragma once

#include <QByteArray>
#include <QString>

#include "common/usererror.h"

class QTextCodec;

// Strict conversion between a document's text and its bytes in one text
// encoding, with nothing of files or the editor in it.
//
// Decoding is strict: a byte sequence that the encoding does not define
// fails instead of turning into replacement characters, because saving such
// a document again would silently destroy the bytes the user never saw.
// Encoding is strict for the same reason. Failures name the encoding, the
// offending byte or character, where it is and why it fails.
namespace zorva::notebook {

// Decodes a whole file's bytes. LF, CR LF and a lone CR each become LF.
// No byte-order mark is stripped: a U+FEFF at the start is the user's text
// and comes back out on save. Throws UserError naming the encoding, the
// offending byte and its offset when the bytes are not valid in `codec`.
QString decodeText(const QByteArray &bytes, QTextCodec *codec);

// Encodes a whole text, each LF as LF and nothing else: no byte-order
// mark, no line end after the last line. Throws UserError naming the
// encoding, the character (U+XXXX) and its position when `codec` cannot
// represent a character.
QByteArray encodeText(const QString &text, QTextCodec *codec);

} // namespace zorva::notebook
