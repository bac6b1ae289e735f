#include "mail/mime/addresslist.h"

#include "mail/codecs/mailchars.h"

#include <cstring>
#include <vector>

namespace zorva::mail {

namespace {

// RFC 5322 section 3.2 lexical tokens. Comments and folding white space
// are dropped by the tokenizer; what remains are atoms, quoted strings,
// domain literals and the specials.
struct Token
{
    enum Kind { Atom, Quoted, DomainLiteral, Special };
    Kind kind;
    QString text;  // atom text; quoted string's content, quoted pairs undone; literal as written
    QChar special; // for Special
    int begin;     // where the token stands in the text: [begin, end)
    int end;
};

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// atext, with RFC 6532's UTF-8 extension: non-ASCII characters read as
// atom characters, so the caller can refuse a non-ASCII address by name
// rather than by a failed parse.
bool isAtomChar(QChar c)
{
    return c.unicode() >= 0x80 || isAtext(c);
}

bool isSpecial(QChar c)
{
    return c.unicode() < 0x80 && c.unicode() != 0 && std::strchr("<>:;@,.", char(c.unicode())) != nullptr;
}

// False on text that does not tokenize: an unclosed quoted string,
// comment or domain literal, a stray ")" or "]" or backslash, a control
// character.
bool tokenize(const QString &s, std::vector<Token> &tokens)
{
    const int n = s.size();
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == QLatin1Char('(')) {
            i = commentEnd(s, i);
            if (i < 0)
                return false;
        } else if (c == QLatin1Char('"')) {
            const int start = i;
            QString content;
            ++i;
            while (i < n && s[i] != QLatin1Char('"')) {
                if (s[i] == QLatin1Char('\\')) {
                    if (++i >= n)
                        return false;
                }
                if (s[i] == QLatin1Char('\r') || s[i] == QLatin1Char('\n')) {
                    ++i; // folding inside a quoted string
                    continue;
                }
                content += s[i++];
            }
            if (i >= n)
                return false;
            ++i;
            tokens.push_back({Token::Quoted, content, QChar(), start, i});
        } else if (c == QLatin1Char('[')) {
            const int begin = i;
            ++i;
            while (i < n && s[i] != QLatin1Char(']')) {
                if (s[i] == QLatin1Char('[') || isControl(s[i]))
                    return false;
                if (s[i] == QLatin1Char('\\'))
                    ++i;
                ++i;
            }
            if (i >= n)
                return false;
            ++i;
            tokens.push_back({Token::DomainLiteral, s.mid(begin, i - begin), QChar(), begin, i});
        } else if (isSpecial(c)) {
            tokens.push_back({Token::Special, QString(), c, i, i + 1});
            ++i;
        } else if (isAtomChar(c)) {
            const int begin = i;
            while (i < n && isAtomChar(s[i]))
                ++i;
            tokens.push_back({Token::Atom, s.mid(begin, i - begin), QChar(), begin, i});
        } else {
            return false;
        }
    }
    return true;
}

bool isSpecialToken(const Token &t, char c)
{
    return t.kind == Token::Special && t.special == QLatin1Char(c);
}

bool isDotAtomText(const QString &s)
{
    return isDotSeparated(s, isAtomChar);
}

using Range = std::pair<size_t, size_t>; // [first, second) in the token list

// A bare address (section 3.4.1, with the obsolete local part of words joined
// by dots): local-part "@" domain. The local part comes back in its
// shortest correct form: bare when it is a dot-atom, else quoted.
std::optional<QString> addrSpec(const std::vector<Token> &t, Range r)
{
    QString local;
    bool quoted = false;
    size_t i = r.first;
    for (;;) {
        if (i >= r.second || (t[i].kind != Token::Atom && t[i].kind != Token::Quoted))
            return std::nullopt;
        quoted = quoted || t[i].kind == Token::Quoted;
        local += t[i].text;
        ++i;
        if (i < r.second && isSpecialToken(t[i], '.')) {
            local += QLatin1Char('.');
            ++i;
            continue;
        }
        break;
    }
    if (i >= r.second || !isSpecialToken(t[i], '@'))
        return std::nullopt;
    ++i;

    QString domain;
    if (i < r.second && t[i].kind == Token::DomainLiteral) {
        domain = t[i].text;
        ++i;
    } else {
        for (;;) {
            if (i >= r.second || t[i].kind != Token::Atom)
                return std::nullopt;
            domain += t[i].text;
            ++i;
            if (i < r.second && isSpecialToken(t[i], '.')) {
                domain += QLatin1Char('.');
                ++i;
                continue;
            }
            break;
        }
    }
    if (i != r.second)
        return std::nullopt;

    if (quoted && !isDotAtomText(local)) {
        QString escaped = local;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
        local = QLatin1Char('"') + escaped + QLatin1Char('"');
    } else if (!isDotAtomText(local)) {
        return std::nullopt;
    }
    return local + QLatin1Char('@') + domain;
}

// display-name: a phrase of words; dots in it are obsolete but seen. The
// words one blank apart; a dot joins the word before it.
std::optional<QString> phrase(const std::vector<Token> &t, Range r)
{
    QString out;
    for (size_t i = r.first; i < r.second; ++i) {
        const bool word = t[i].kind == Token::Atom || t[i].kind == Token::Quoted;
        if (!word && !(isSpecialToken(t[i], '.') && i > r.first))
            return std::nullopt;
        if (word && i > r.first)
            out += QLatin1Char(' ');
        out += word ? t[i].text : QStringLiteral(".");
    }
    return out;
}

// mailbox (section 3.4): a display name with an address in angle
// brackets, or a bare address. A group (a ":" outside angle brackets) or
// anything else is not one address.
std::optional<AddressListItem> mailbox(const std::vector<Token> &t, Range r)
{
    size_t open = r.second;
    for (size_t i = r.first; i < r.second; ++i) {
        if (isSpecialToken(t[i], '<')) {
            open = i;
            break;
        }
        if (isSpecialToken(t[i], ':') || isSpecialToken(t[i], ';') || isSpecialToken(t[i], '>'))
            return std::nullopt;
    }
    AddressListItem item;
    if (open == r.second) {
        const std::optional<QString> address = addrSpec(t, r);
        if (!address)
            return std::nullopt;
        item.address = *address;
        item.addressBegin = t[r.first].begin;
        item.addressEnd = t[r.second - 1].end;
        return item;
    }

    const std::optional<QString> name = phrase(t, {r.first, open});
    if (!name)
        return std::nullopt;
    item.displayName = *name;
    if (open > r.first) {
        item.nameBegin = t[r.first].begin;
        item.nameEnd = t[open - 1].end;
    }
    // angle-addr, with the obsolete route ("@a,@b:") passed over.
    if (r.second - open < 2 || !isSpecialToken(t[r.second - 1], '>'))
        return std::nullopt;
    size_t begin = open + 1;
    const size_t end = r.second - 1;
    if (begin < end && isSpecialToken(t[begin], '@')) {
        while (begin < end && !isSpecialToken(t[begin], ':'))
            ++begin;
        if (begin == end)
            return std::nullopt;
        ++begin;
    }
    for (size_t i = begin; i < end; ++i) {
        if (t[i].kind == Token::Special && (t[i].special == QLatin1Char('<') || t[i].special == QLatin1Char('>')))
            return std::nullopt;
    }
    const std::optional<QString> address = addrSpec(t, {begin, end});
    if (!address)
        return std::nullopt;
    item.address = *address;
    item.addressBegin = t[open].begin;
    item.addressEnd = t[r.second - 1].end;
    return item;
}

// Items of the list: the ranges between commas that stand outside angle
// brackets (a route inside them has commas of its own).
std::vector<Range> items(const std::vector<Token> &t)
{
    std::vector<Range> out;
    size_t begin = 0;
    int angle = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (isSpecialToken(t[i], '<'))
            ++angle;
        else if (isSpecialToken(t[i], '>') && angle > 0)
            --angle;
        else if (isSpecialToken(t[i], ',') && angle == 0) {
            out.push_back({begin, i});
            begin = i + 1;
        }
    }
    out.push_back({begin, t.size()});
    return out;
}

} // namespace

std::optional<std::vector<AddressListItem>> parseAddressItems(const QString &text)
{
    std::vector<Token> tokens;
    if (!tokenize(text, tokens))
        return std::nullopt;
    std::vector<AddressListItem> out;
    for (const Range &range : items(tokens)) {
        std::optional<AddressListItem> item = mailbox(tokens, range);
        if (!item)
            return std::nullopt;
        out.push_back(std::move(*item));
    }
    return out;
}

std::optional<QStringList> parseAddressList(const QString &text)
{
    const std::optional<std::vector<AddressListItem>> list = parseAddressItems(text);
    if (!list)
        return std::nullopt;
    QStringList addresses;
    for (const AddressListItem &item : *list)
        addresses << item.address;
    return addresses;
}

std::optional<QString> phraseWords(const QString &text)
{
    std::vector<Token> tokens;
    if (!tokenize(text, tokens))
        return std::nullopt;
    return phrase(tokens, {0, tokens.size()});
}

QString envelopeSender(const QString &fromText)
{
    std::vector<Token> tokens;
    if (!tokenize(fromText, tokens))
        return QString();
    const std::optional<AddressListItem> first = mailbox(tokens, items(tokens).front());
    return first ? first->address : QString();
}

QStringList envelopeRecipients(const QString &toText)
{
    return parseAddressList(toText).value_or(QStringList{QString()});
}

} // namespace zorva::mail
