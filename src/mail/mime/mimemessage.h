#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace zorva::mail {

// A MIME entity (a whole message or one of its parts) as parsed from raw
// bytes. Parsing is lenient and never fails: any bytes give an entity with
// header fields (possibly none), a content type and a body. Bodies stay in
// their transfer encoding until decodedBody() is asked for.
class MimeEntity
{
public:
    // Parses a whole message. digestPart: the entity stands directly inside
    // a multipart/digest, so its default content type is message/rfc822.
    // The entity keeps a shared reference to `bytes` instead of copying
    // them; a buffer made with QByteArray::fromRawData must outlive it.
    // Only the header is read here; the body is walked for its parts when
    // isMultipart() or parts() is first called.
    static MimeEntity parse(const QByteArray &bytes, bool digestPart = false);

    // The value of the first header field of that name (any case), as it
    // stands after the colon: blanks, tabs and line breaks removed from its
    // start, line breaks from its end. A null QByteArray when there is no
    // such field (an empty, non-null one for a field with an empty value).
    QByteArray header(const QByteArray &name) const;

    // Type and subtype, lower case, without parameters; MIME's defaults
    // applied (text/plain, or message/rfc822 inside a digest).
    QByteArray contentType() const;

    // True when the body is a list of entities: a multipart type with a
    // boundary, or message/rfc822 or message/global enclosing a message. A multipart body in
    // which no delimiter line opens a part is not a list: it stays one part,
    // so its whole raw body is what it shows.
    bool isMultipart() const;
    const std::vector<MimeEntity> &parts() const;

    // The body as it stands in the message (still transfer-encoded). A
    // part's body is copied out of the message's buffer; prefer
    // decodedBody() or bodyText(), which read it in place.
    QByteArray rawBody() const;
    // The body with its Content-Transfer-Encoding undone (lenient).
    QByteArray decodedBody() const;
    // The decoded body as text: through the charset parameter when Qt knows
    // it, else UTF-8 with invalid sequences dropped.
    QString bodyText() const;

    // The bytes of the buffers the parsed structure keeps beyond the
    // message's own: the decoded enclosed messages (see parse()). At most
    // the message's size, or 4 MiB for a smaller message; an enclosure
    // that would pass that stays a leaf.
    qint64 keptBytes() const;

private:
    struct Budget;
    static void parseInto(MimeEntity &entity, const QByteArray &data, int begin, int end,
                          bool digestPart, int depth, Budget &budget);
    void parseHeader(const QByteArray &data, int begin, int end, bool digestPart);
    void findParts(int depth, Budget &budget);
    void ensureStructure() const;
    void splitMultipart(const QByteArray &boundary, bool digest, int depth, Budget &budget);
    void encloseMessage(int depth, Budget &budget);
    QByteArray parameter(const QByteArray &name) const;
    // The decoded body as data/size: a view into m_data when there is
    // nothing to undo (false), else bytes decoded into `owned` (true).
    bool decoded(QByteArray &owned, const char *&data, int &size) const;

    // Every entity of one message refers to the same buffer (implicitly
    // shared, never copied); an entity is a pair of ranges in it. Only a
    // message/rfc822 body in base64 or quoted-printable gets a buffer of
    // its own, holding the decoded enclosed message, within the budget
    // keptBytes() states.
    QByteArray m_data;
    int m_headerBegin = 0;
    int m_headerEnd = 0;
    int m_bodyBegin = 0;
    int m_bodyEnd = 0;
    // Found on first use for a parsed message (see parse()); at once for
    // the parts within it.
    mutable std::vector<MimeEntity> m_parts;
    QByteArray m_contentType;
    mutable bool m_multipart = false;
    mutable bool m_structured = true;
};

// The text the message view shows for a message: for a multipart message
// the first text/plain entity of a depth-first walk in document order (empty
// when there is none); for a single-part message its whole body.
QString readableText(const MimeEntity &message);

} // namespace zorva::mail
