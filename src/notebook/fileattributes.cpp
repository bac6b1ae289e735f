#include "notebook/fileattributes.h"

#include <QByteArray>

#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

namespace zorva::notebook {

namespace {

// The names in a list of extended attributes as flistxattr(2) gives it,
// each ending in a NUL, one by one.
class NameList
{
public:
    explicit NameList(const QByteArray &names) : first(names.constData()), last(names.constData() + names.size()) {}

    class Iterator
    {
    public:
        explicit Iterator(const char *at) : at(at) {}
        const char *operator*() const { return at; }
        Iterator &operator++()
        {
            at += std::strlen(at) + 1;
            return *this;
        }
        // A walk ends at the end of the list or past it.
        bool operator!=(const Iterator &end) const { return at < end.at; }

    private:
        const char *at;
    };

    Iterator begin() const { return Iterator(first); }
    Iterator end() const { return Iterator(last); }

private:
    const char *first;
    const char *last;
};

// The names of the extended attributes of `fd`, each ending in a NUL;
// false when they cannot be listed.
bool attributeNames(int fd, QByteArray *names)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        names->resize(int(size));
        if (size == 0)
            return true;
        size = ::flistxattr(fd, names->data(), size_t(names->size()));
        if (size >= 0) {
            names->truncate(int(size));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
    return false;
}

bool hasName(const QByteArray &names, const char *name)
{
    for (const char *n : NameList(names)) {
        if (std::strcmp(n, name) == 0)
            return true;
    }
    return false;
}

} // namespace

bool copyAttributes(int from, int to, const char *own)
{
    QByteArray names;
    QByteArray present;
    if (!attributeNames(from, &names) || !attributeNames(to, &present))
        return false;
    QByteArray value;
    for (const char *n : NameList(names)) {
        // Asked again should it have grown between its size and its read,
        // as the names are; an empty value is read too. A read into an
        // empty buffer is only another size query, so a value that was
        // empty when its size was asked and is not by its read has grown
        // as well: its length then exceeds the buffer.
        ssize_t length = -1;
        for (int attempt = 0; attempt < 5; ++attempt) {
            length = ::fgetxattr(from, n, nullptr, 0);
            if (length < 0)
                break;
            value.resize(int(length));
            length = ::fgetxattr(from, n, value.data(), size_t(value.size()));
            if (length > value.size()) {
                length = -1;
                errno = ERANGE;
                continue;
            }
            if (length >= 0 || errno != ERANGE)
                break;
        }
        if (length < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return false;
        }
        if (std::strcmp(n, own) == 0)
            continue;
        if (::fsetxattr(to, n, value.constData(), size_t(length), 0) != 0)
            return false;
    }
    for (const char *n : NameList(present)) {
        if (std::strcmp(n, own) != 0 && !hasName(names, n) && ::fremovexattr(to, n) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

} // namespace zorva::notebook
