#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

class QTextCodec;

// Plain text documents on disk, in one text encoding, with nothing of the
// editor in them: no widgets, no dialogs, so each rule can be tested alone.
//
// Reading is strict: a byte sequence that the encoding does not define fails
// the read instead of turning into replacement characters, because saving
// such a document again would silently destroy the bytes the user never saw.
// Writing is strict for the same reason, and it never touches the target
// file until the whole text has been encoded and written beside it.
namespace zorva::notebook {

// The one failure type of the text file code. Its description is written
// for the user and is shown as it stands.
class TextFileError : public std::runtime_error
{
public:
    explicit TextFileError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }

    const QString &description() const noexcept { return m_description; }

private:
    QString m_description;
};

// Decodes a whole file's bytes. LF, CR LF and a lone CR each become LF.
// No byte-order mark is stripped: a U+FEFF at the start is the user's text
// and comes back out on save. Throws TextFileError naming the encoding, the
// offending byte and its offset when the bytes are not valid in `codec`.
QString decodeText(const QByteArray &bytes, QTextCodec *codec);

// Encodes a whole text, writing each LF as the platform's line end and
// nothing else: no byte-order mark, no line end after the last line.
// Throws TextFileError naming the encoding, the character (U+XXXX) and its
// position when `codec` cannot represent a character.
QByteArray encodeText(const QString &text, QTextCodec *codec);

// Reads and decodes the file at `path`. Failures carry the path and the
// system's message.
QString readTextFile(const QString &path, QTextCodec *codec);

// Encodes `text` and replaces the content of the file at `path` with it, or
// creates the file. The bytes go to a new file in the same directory that
// takes the old one's place only once it has been written and synced, so a
// failure at any step leaves the former file as it was.
void writeTextFile(const QString &path, const QString &text, QTextCodec *codec);

} // namespace zorva::notebook
