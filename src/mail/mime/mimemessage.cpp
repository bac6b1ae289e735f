#include "mail/mime/mimemessage.h"

#include "mail/codecs/base64.h"
#include "mail/codecs/mailchars.h"
#include "mail/codecs/quotedprintable.h"
#include "mail/codecs/rfc2231.h"
#include "mail/codecs/uuencode.h"

#include "common/utf8.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace zorva::mail {

// Bounds against hostile nesting: past them an entity is kept as a leaf
// (or, for too many parts, its last part runs to the end of the body), so
// parsing stays linear and the recursion shallow. An encoded enclosed
// message is decoded into a buffer of its own, and quoted-printable
// without "=" decodes to itself: all such buffers of one message together
// may hold no more than the message itself (or MinDecodedAllowance for a
// small one), so nested levels cannot copy it again and again.
struct MimeEntity::Budget
{
    static constexpr qint64 MinDecodedAllowance = 4 * 1024 * 1024;

    explicit Budget(qint64 messageSize)
        : decodedBytesLeft(std::max(messageSize, MinDecodedAllowance))
    {
    }

    int entitiesLeft = 100000;
    qint64 decodedBytesLeft;
};

namespace {

constexpr int MaxDepth = 64;

// IANA MIB numbers of the two charsets read as UTF-8 (QTextCodec::mibEnum).
constexpr int Utf8Mib = 106;
constexpr int UsAsciiMib = 3;

// The colon of a header field line, or -1. The name is printable ASCII
// other than the colon (RFC 5322 section 2.2); blanks between name and
// colon are allowed as the obsolete syntax does (section 4.5).
int fieldColon(const char *d, const TextLine &l)
{
    if (l.begin >= l.end || isBlank(d[l.begin]))
        return -1;
    int i = l.begin;
    while (i < l.end) {
        const uchar c = uchar(d[i]);
        if (c == ':' || c < 33 || c > 126)
            break;
        ++i;
    }
    if (i == l.begin)
        return -1;
    while (i < l.end && isBlank(d[i]))
        ++i;
    return (i < l.end && d[i] == ':') ? i : -1;
}

// Calls f(nameBegin, nameEnd, valueBegin, valueEnd) for each field of the
// header block [begin, end) until f returns true. The value runs from the
// colon to the end of the field's last continuation line. Lines that are
// neither fields nor continuations were judged damage by the parser and are
// passed over, as are continuations that follow them.
template <typename F>
void forEachField(const char *d, int begin, int end, F f)
{
    int nameBegin = -1, nameEnd = 0, valueBegin = 0, valueEnd = 0;
    int pos = begin;
    while (pos < end) {
        const TextLine l = lineAt(d, pos, end);
        pos = l.next;
        if (l.begin < l.end && isBlank(d[l.begin])) {
            if (nameBegin >= 0)
                valueEnd = l.end;
            continue;
        }
        if (nameBegin >= 0 && f(nameBegin, nameEnd, valueBegin, valueEnd))
            return;
        nameBegin = -1;
        const int colon = fieldColon(d, l);
        if (colon < 0)
            continue;
        nameBegin = l.begin;
        nameEnd = colon;
        while (nameEnd > nameBegin && isBlank(d[nameEnd - 1]))
            --nameEnd;
        valueBegin = colon + 1;
        valueEnd = l.end;
    }
    if (nameBegin >= 0)
        f(nameBegin, nameEnd, valueBegin, valueEnd);
}

QByteArray withoutLineBreaks(const char *p, int n)
{
    QByteArray out(n, Qt::Uninitialized);
    char *o = out.data();
    for (int i = 0; i < n; ++i) {
        if (p[i] != '\r' && p[i] != '\n')
            *o++ = p[i];
    }
    out.resize(int(o - out.constData()));
    return out;
}

bool isUuEncoding(const QByteArray &cte)
{
    return cte == "x-uuencode" || cte == "uuencode" || cte == "uue" || cte == "x-uue";
}

const MimeEntity *firstTextPlain(const MimeEntity &entity)
{
    if (entity.contentType() == "text/plain")
        return &entity;
    for (const MimeEntity &part : entity.parts()) {
        if (const MimeEntity *found = firstTextPlain(part))
            return found;
    }
    return nullptr;
}

} // namespace

MimeEntity MimeEntity::parse(const QByteArray &bytes, bool digestPart)
{
    MimeEntity entity;
    entity.parseHeader(bytes, 0, bytes.size(), digestPart);
    // The parts are looked for when first asked for: a load reads only the
    // header fields, and walking a large body for its delimiters is the
    // click's work.
    entity.m_structured = false;
    return entity;
}

void MimeEntity::ensureStructure() const
{
    if (m_structured)
        return;
    m_structured = true;
    Budget budget(m_data.size());
    const_cast<MimeEntity *>(this)->findParts(0, budget);
}

void MimeEntity::parseInto(MimeEntity &e, const QByteArray &data, int begin, int end,
                           bool digestPart, int depth, Budget &budget)
{
    e.parseHeader(data, begin, end, digestPart);
    e.findParts(depth, budget);
}

void MimeEntity::parseHeader(const QByteArray &data, int begin, int end, bool digestPart)
{
    MimeEntity &e = *this;
    e.m_data = data;
    const char *d = data.constData();

    // The header ends at the first empty line. A line that is neither a
    // field nor a continuation is either damage inside the header (when a
    // field line follows it: skipped) or the first line of a body whose
    // blank line is missing (otherwise: the body starts there).
    int headerEnd = end;
    int bodyBegin = end;
    bool inField = false;
    int pos = begin;
    while (pos < end) {
        const TextLine l = lineAt(d, pos, end);
        if (l.begin == l.end) {
            headerEnd = pos;
            bodyBegin = l.next;
            break;
        }
        if (isBlank(d[l.begin]) && inField) {
            pos = l.next;
            continue;
        }
        if (fieldColon(d, l) >= 0) {
            inField = true;
            pos = l.next;
            continue;
        }
        inField = false;
        if (l.next < end && fieldColon(d, lineAt(d, l.next, end)) >= 0) {
            pos = l.next;
            continue;
        }
        headerEnd = pos;
        bodyBegin = pos;
        break;
    }
    e.m_headerBegin = begin;
    e.m_headerEnd = headerEnd;
    e.m_bodyBegin = bodyBegin;
    e.m_bodyEnd = end;

    const QByteArray contentType = e.header("content-type");
    if (contentType.isNull()) {
        e.m_contentType = digestPart ? QByteArrayLiteral("message/rfc822") : QByteArrayLiteral("text/plain");
    } else {
        const int semicolon = contentType.indexOf(';');
        QByteArray type = (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
        if (type.count('/') != 1)
            type = QByteArrayLiteral("text/plain");
        e.m_contentType = type;
    }
}

void MimeEntity::findParts(int depth, Budget &budget)
{
    if (depth >= MaxDepth || budget.entitiesLeft <= 0)
        return;
    if (m_contentType.startsWith("multipart/")) {
        const QByteArray boundary = parameter("boundary");
        if (!boundary.isEmpty())
            splitMultipart(boundary, m_contentType == "multipart/digest", depth, budget);
    } else if (m_contentType == "message/rfc822" || m_contentType == "message/global") {
        // message/global (RFC 6532) is a message with UTF-8 in its header:
        // enclosed the same way.
        encloseMessage(depth, budget);
    }
}

// RFC 2046 section 5.1.1. A delimiter line is "--" and the boundary at the
// start of a line, "--" after it for the closing one, then only blanks.
// The line break before a delimiter belongs to it, not to the part. The
// preamble and the epilogue are ignored. A boundary that never closes ends
// its last part at the end of the body; one that never opens leaves the
// entity a single part, so its whole raw body is what it shows.
void MimeEntity::splitMultipart(const QByteArray &boundary, bool digest, int depth, Budget &budget)
{
    const char *d = m_data.constData();
    const QByteArray needle = "--" + boundary;
    const int bodyBegin = m_bodyBegin;
    const int bodyEnd = m_bodyEnd;

    auto findDelimiter = [&](int from, int &lineNext, bool &closing) -> int {
        // A delimiter starts a line with "-": each "-" found is looked at,
        // and one that does not open a delimiter skips the rest of its
        // line. In base64 (no "-" in its alphabet) this is one memchr
        // over the body, several times faster than searching for the
        // whole delimiter.
        while (from < bodyEnd) {
            const void *hit = std::memchr(d + from, '-', size_t(bodyEnd - from));
            if (!hit)
                return -1;
            const int at = int(static_cast<const char *>(hit) - d);
            if ((at == bodyBegin || d[at - 1] == '\n') && bodyEnd - at >= needle.size()
                && std::memcmp(d + at, needle.constData(), size_t(needle.size())) == 0) {
                int j = at + needle.size();
                bool close = false;
                if (j + 1 < bodyEnd && d[j] == '-' && d[j + 1] == '-') {
                    close = true;
                    j += 2;
                }
                while (j < bodyEnd && isBlank(d[j]))
                    ++j;
                if (j == bodyEnd || d[j] == '\n' || (d[j] == '\r' && (j + 1 == bodyEnd || d[j + 1] == '\n'))) {
                    if (j < bodyEnd && d[j] == '\r')
                        ++j;
                    lineNext = j < bodyEnd ? j + 1 : bodyEnd;
                    closing = close;
                    return at;
                }
            }
            const void *lineEnd = std::memchr(d + at, '\n', size_t(bodyEnd - at));
            if (!lineEnd)
                return -1;
            from = int(static_cast<const char *>(lineEnd) - d) + 1;
        }
        return -1;
    };

    int next = 0;
    bool closing = false;
    if (findDelimiter(bodyBegin, next, closing) < 0 || closing)
        return;
    m_multipart = true;
    for (;;) {
        const int partBegin = next;
        int afterNext = 0;
        bool nextClosing = false;
        const int delimiter = budget.entitiesLeft > 1 ? findDelimiter(partBegin, afterNext, nextClosing) : -1;
        int partEnd = bodyEnd;
        if (delimiter >= 0) {
            partEnd = partBegin;
            if (delimiter > partBegin) {
                partEnd = delimiter - 1;
                if (partEnd > partBegin && d[partEnd - 1] == '\r')
                    --partEnd;
            }
        }
        --budget.entitiesLeft;
        m_parts.emplace_back();
        parseInto(m_parts.back(), m_data, partBegin, partEnd, digest, depth + 1, budget);
        if (delimiter < 0 || nextClosing)
            break;
        next = afterNext;
    }
}

// A message/rfc822 (or message/global) body is a whole message. Though RFC 2046 allows it only
// 7bit, 8bit or binary, senders do base64 or quote it; then the decoded
// message is parsed, in a buffer of its own.
// Past the budget of decoded bytes the entity stays a leaf, as past the
// depth limit.
void MimeEntity::encloseMessage(int depth, Budget &budget)
{
    const QByteArray encoding = header("content-transfer-encoding").trimmed().toLower();
    if (encoding == "base64" || encoding == "quoted-printable") {
        const QByteArray message = decodedBody();
        if (message.size() > budget.decodedBytesLeft)
            return;
        budget.decodedBytesLeft -= message.size();
        --budget.entitiesLeft;
        m_parts.emplace_back();
        parseInto(m_parts.back(), message, 0, message.size(), false, depth + 1, budget);
    } else {
        --budget.entitiesLeft;
        m_parts.emplace_back();
        parseInto(m_parts.back(), m_data, m_bodyBegin, m_bodyEnd, false, depth + 1, budget);
    }
    m_multipart = true;
}

qint64 MimeEntity::keptBytes() const
{
    qint64 kept = 0;
    for (const MimeEntity &part : parts()) {
        if (part.m_data.constData() != m_data.constData())
            kept += part.m_data.size();
        kept += part.keptBytes();
    }
    return kept;
}

QByteArray MimeEntity::header(const QByteArray &name) const
{
    const char *d = m_data.constData();
    QByteArray value;
    forEachField(d, m_headerBegin, m_headerEnd, [&](int nb, int ne, int vb, int ve) {
        if (ne - nb != name.size() || qstrnicmp(d + nb, name.constData(), uint(name.size())) != 0)
            return false;
        while (vb < ve && (isBlank(d[vb]) || d[vb] == '\r' || d[vb] == '\n'))
            ++vb;
        while (ve > vb && (d[ve - 1] == '\r' || d[ve - 1] == '\n'))
            --ve;
        value = QByteArray(d + vb, ve - vb);
        if (value.isNull())
            value = QByteArray("");
        return true;
    });
    return value;
}

// A parameter of the Content-Type field, in any of the forms of RFC 2231.
QByteArray MimeEntity::parameter(const QByteArray &name) const
{
    return parameterValue(header("content-type"), name);
}

QByteArray MimeEntity::contentType() const
{
    return m_contentType;
}

bool MimeEntity::isMultipart() const
{
    ensureStructure();
    return m_multipart;
}

const std::vector<MimeEntity> &MimeEntity::parts() const
{
    ensureStructure();
    return m_parts;
}

QByteArray MimeEntity::rawBody() const
{
    if (m_bodyBegin == 0 && m_bodyEnd == m_data.size())
        return m_data;
    return m_data.mid(m_bodyBegin, m_bodyEnd - m_bodyBegin);
}

bool MimeEntity::decoded(QByteArray &owned, const char *&data, int &size) const
{
    const char *body = m_data.constData() + m_bodyBegin;
    const int length = m_bodyEnd - m_bodyBegin;
    data = body;
    size = length;
    const QByteArray encoding = header("content-transfer-encoding").trimmed().toLower();
    if (encoding == "quoted-printable") {
        owned = decodeQuotedPrintable(body, length);
    } else if (encoding == "base64") {
        if (!decodeBase64(body, length, owned))
            owned = withoutLineBreaks(body, length);
    } else if (isUuEncoding(encoding)) {
        if (!decodeUuencode(body, length, owned))
            return false;
    } else {
        return false;
    }
    data = owned.constData();
    size = owned.size();
    return true;
}

QByteArray MimeEntity::decodedBody() const
{
    QByteArray owned;
    const char *data = nullptr;
    int size = 0;
    if (decoded(owned, data, size))
        return owned;
    return rawBody();
}

QString MimeEntity::bodyText() const
{
    QByteArray owned;
    const char *data = nullptr;
    int size = 0;
    decoded(owned, data, size);
    // US-ASCII is a subset of UTF-8, and 8-bit bytes in a body labelled
    // us-ascii are nearly always UTF-8: both take the UTF-8 reading, which
    // drops what is not valid rather than showing replacement characters.
    const QByteArray charset = parameter("charset").trimmed();
    if (!charset.isEmpty()) {
        if (QTextCodec *codec = QTextCodec::codecForName(charset)) {
            const int mib = codec->mibEnum();
            if (mib != Utf8Mib && mib != UsAsciiMib)
                return codec->toUnicode(data, size);
        }
    }
    return utf8::decodeLenient(data, size, utf8::Invalid::Drop);
}

QString readableText(const MimeEntity &message)
{
    if (!message.isMultipart())
        return message.bodyText();
    const MimeEntity *text = firstTextPlain(message);
    return text ? text->bodyText() : QString();
}

} // namespace zorva::mail
