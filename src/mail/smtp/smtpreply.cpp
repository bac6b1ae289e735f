/*
 * Turns the lines a LineChannel delivers into one reply, then offers two views of it. read()
 * collects lines until one has no hyphen after its code and throws UserError on malformed input.
 * extensions() and describe() work only on the stored code and lines, so they need no channel.
 */
#include "mail/smtp/smtpreply.h"

#include "common/usererror.h"
#include "mail/codecs/mailchars.h"
#include "mail/wire/linechannel.h"

#include <QCoreApplication>

namespace zorva::mail {

namespace {

// A reply line as an error description quotes it: cut short, made safe to
// show.
QString quotedLine(const QByteArray &line)
{
    return cleanedText(QString::fromUtf8(line.left(maxQuotedReply)));
}

// Leaves code untouched on failure. Any three digits pass, so the range is 0 to 999.
bool parseCode(const QByteArray &line, int *code)
{
    if (line.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        if (line.at(i) < '0' || line.at(i) > '9')
            return false;
    }
    *code = (line.at(0) - '0') * 100 + (line.at(1) - '0') * 10 + (line.at(2) - '0');
    return true;
}

} // namespace

SmtpReply SmtpReply::read(LineChannel &channel)
{
    SmtpReply reply;
    // Declared outside the loop because it carries the pace from line to line; a new one for each
    // line would restart the time limit.
    LineChannel::Reply whole; // its lines bounded as one
    for (;;) {
        const QByteArray line = channel.readLine(whole);
        int code = 0;
        // RFC 5321 section 4.2: three digits, then a hyphen (more lines
        // follow), a blank, or nothing.
        if (!parseCode(line, &code) || (line.size() > 3 && line.at(3) != '-' && line.at(3) != ' '))
            throw UserError(QCoreApplication::translate("SmtpReply", "The server sent a malformed reply: \"%1\"")
                                .arg(quotedLine(line)));
        if (!reply.lines.isEmpty() && code != reply.code)
            throw UserError(
                QCoreApplication::translate(
                    "SmtpReply", "The server sent a malformed reply: the codes of its lines differ (%1, %2).")
                    .arg(reply.code)
                    .arg(code));
        reply.code = code;
        // "250-SIZE 1000" is stored as "SIZE 1000"; a bare "250" adds an empty entry.
        reply.lines.append(line.mid(4));
        if (line.size() <= 3 || line.at(3) == ' ')
            return reply;
        // Checked after the return above, so a reply whose line number maxLines is its last still
        // passes.
        if (reply.lines.size() >= maxLines)
            throw UserError(QCoreApplication::translate("SmtpReply", "The server sent a reply of more than %1 lines.")
                                .arg(maxLines));
    }
}

// The first line is the greeting, each later one a keyword and its
// parameters.
SmtpExtensions SmtpReply::extensions() const
{
    SmtpExtensions extensions;
    for (int i = 1; i < lines.size(); ++i) {
        // A blank line splits into one empty word, hence the second test below.
        QList<QByteArray> words = lines.at(i).simplified().split(' ');
        if (words.isEmpty() || words.first().isEmpty())
            continue;
        QByteArray keyword = words.takeFirst().toUpper();
        // Some servers still write the pre-standard "AUTH=PLAIN LOGIN".
        if (keyword.startsWith("AUTH=")) {
            // "AUTH=PLAIN LOGIN" has left only LOGIN in words; this makes it PLAIN, LOGIN.
            words.prepend(keyword.mid(5));
            keyword = "AUTH";
        }
        if (keyword == "AUTH") {
            for (QByteArray &word : words)
                word = word.toUpper();
            // Appends, so mechanisms from both spellings add up; any other repeated keyword keeps
            // its last parameters.
            extensions[keyword] += words;
        } else {
            extensions.insert(keyword, words);
        }
    }
    return extensions;
}

QString SmtpReply::describe() const
{
    QByteArray text = QByteArray::number(code);
    for (const QByteArray &line : lines) {
        if (text.size() >= maxQuotedReply) {
            text += " ...";
            break;
        }
        const QByteArray trimmed = cleanedText(QString::fromUtf8(line)).trimmed().toUtf8();
        if (trimmed.isEmpty())
            continue;
        text += ' ' + trimmed;
    }
    // The loop tests the size before appending, so one long line can overshoot. The 4 is the
    // length of " ...", which spares a text cut exactly at the limit.
    if (text.size() > maxQuotedReply + 4)
        text = text.left(maxQuotedReply) + " ...";
    return QString::fromUtf8(text);
}

} // namespace zorva::mail
