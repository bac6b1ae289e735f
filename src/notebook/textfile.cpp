#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <new>

namespace zorva::notebook {

namespace {

// A QString holds at most about 2^30 UTF-16 units, and QIODevice::readAll
// quietly returns nothing for a file beyond QByteArray's limit. A document
// that large cannot be edited here, and opening it as empty would invite
// saving an empty file over it.
constexpr qint64 maxFileBytes = (std::numeric_limits<int>::max() - 1024) / qint64(sizeof(QChar));

QString quoted(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// The system's message for a failed file call. Qt keeps only the message;
// the error number is added when errno, read right after the failing call,
// is the one that message was made from.
QString systemMessage(const QFileDevice &file, int savedErrno)
{
    QString message = file.errorString();
    if (savedErrno != 0 && message == qt_error_string(savedErrno))
        message += QStringLiteral(" (errno %1)").arg(savedErrno);
    return message;
}

// The system's message for an error number, and the number.
QString errnoMessage(int error)
{
    return qt_error_string(error) + QStringLiteral(" (errno %1)").arg(error);
}

// Qt refuses a directory before the system is asked, with a message of its
// own; give the one the system gives for it.
QString directoryMessage()
{
    return errnoMessage(EISDIR);
}

// What a file that is not a regular one is, in words.
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a plain file");
}

// Only regular files hold documents: reading a FIFO waits for a writer,
// a device such as /dev/zero never ends, and replacing a device node or a
// FIFO by a regular file would break whatever uses it.
void refuseIfNotRegular(const struct stat &st, const QString &failure)
{
    if (S_ISDIR(st.st_mode))
        throw UserError(failure + directoryMessage());
    if (!S_ISREG(st.st_mode))
        throw UserError(failure + QStringLiteral("it is %1, not a regular file").arg(kindOf(st.st_mode)));
}

// An open file that is closed when it goes out of scope, unless close()
// was called (which reports the outcome).
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int fd;
};

testing::InPlaceWrite inPlaceWrite = &::pwrite;

// The name under which the content of `name` lives: symbolic links
// followed (also one that leads to no file yet, which a save creates), so
// that a save through a link leaves the link as it is.
QByteArray contentName(QByteArray name, const QString &failure)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name; // stat() reports what is wrong with it
        QByteArray target(st.st_size > 0 ? int(st.st_size) + 1 : PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            throw UserError(failure + errnoMessage(errno));
        if (n >= target.size())
            continue; // the link changed meanwhile: read it again
        target.truncate(int(n));
        if (target.startsWith('/'))
            name = target;
        else
            name = name.left(name.lastIndexOf('/') + 1) + target;
    }
    throw UserError(failure + errnoMessage(ELOOP));
}

// Writes all of `bytes` from offset 0 with positioned writes through
// `call`. A short write (a size limit, a disk that just filled up) is
// followed by another call, which then fails with the reason. Returns 0 or
// the error number.
int writeAll(int fd, const QByteArray &bytes, testing::InPlaceWrite call = &::pwrite)
{
    const char *data = bytes.constData();
    size_t left = size_t(bytes.size());
    off_t offset = 0;
    while (left > 0) {
        const ssize_t n = call(fd, data, left, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        offset += n;
        left -= size_t(n);
    }
    return 0;
}

// A new file beside `name` (same directory, so it can be renamed over it)
// with a hidden name of its own; -1 with errno set on failure.
int createTemporary(const QByteArray &name, mode_t mode, QByteArray *temporary)
{
    const int slash = name.lastIndexOf('/');
    const QByteArray head = name.left(slash + 1) + '.' + name.mid(slash + 1) + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = head;
        const quint32 tag = QRandomGenerator::global()->generate();
        candidate += QByteArray::number(tag, 36).rightJustified(7, '0');
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            *temporary = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Copies every extended attribute of `from` (among them the POSIX ACLs)
// onto `to`. One that cannot be copied (a namespace this user may not
// write, a file system without it) is left behind: the text matters more.
void copyAttributes(int from, int to)
{
    QByteArray names;
    ssize_t size = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        size = ::flistxattr(from, nullptr, 0);
        if (size <= 0)
            return;
        names.resize(int(size));
        size = ::flistxattr(from, names.data(), size_t(names.size()));
        if (size >= 0 || errno != ERANGE)
            break;
    }
    if (size <= 0)
        return;
    QByteArray value;
    for (const char *n = names.constData(); n < names.constData() + size; n += std::strlen(n) + 1) {
        ssize_t length = -1;
        for (int attempt = 0; attempt < 5; ++attempt) {
            length = ::fgetxattr(from, n, nullptr, 0);
            if (length < 0)
                break;
            value.resize(int(length));
            length = ::fgetxattr(from, n, value.data(), size_t(value.size()));
            if (length >= 0 || errno != ERANGE)
                break;
        }
        if (length >= 0)
            ::fsetxattr(to, n, value.constData(), size_t(length), 0);
    }
}

// Brings a file that was written beside `name` into its place: synced
// first, so that a crash leaves the old file or the new one, never a part.
// Removes it on failure.
void commitTemporary(FileDescriptor &file, const QByteArray &temporary, const QByteArray &name,
                     const QString &failure)
{
    int error = ::fdatasync(file.fd) == 0 ? 0 : errno;
    if (error == 0 && !file.close())
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        throw UserError(failure + errnoMessage(error));
    }
}

// A file that does not exist yet: written under a name of its own and
// renamed into place, so that a failed save leaves nothing behind. It gets
// the mode of any new file (0666 less the umask).
void createBeside(const QByteArray &name, const QByteArray &bytes, const QString &failure)
{
    QByteArray temporary;
    const int fd = createTemporary(name, 0666, &temporary);
    if (fd < 0)
        throw UserError(failure + errnoMessage(errno));
    FileDescriptor file(fd);
    if (const int error = writeAll(fd, bytes)) {
        ::unlink(temporary.constData());
        throw UserError(failure + errnoMessage(error));
    }
    commitTemporary(file, temporary, name, failure);
}

// Replaces the file `name` (open as `target`, described by `st`) by a new
// file with the same owner, group, mode and extended attributes. Returns
// false, having left everything as it was, when the directory takes no new
// file or the new file cannot be given the old one's owner, group or mode;
// the caller then writes in place. Throws on any other failure.
bool replaceBeside(const QByteArray &name, int target, const struct stat &st, const QByteArray &bytes,
                   const QString &failure)
{
    QByteArray temporary;
    const int fd = createTemporary(name, 0600, &temporary);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            return false;
        throw UserError(failure + errnoMessage(errno));
    }
    FileDescriptor file(fd);
    auto discard = [&] { ::unlink(temporary.constData()); };

    struct stat made {};
    if (::fstat(fd, &made) != 0) {
        const int error = errno;
        discard();
        throw UserError(failure + errnoMessage(error));
    }
    // Owner first: a change of owner clears the set-user-ID and
    // set-group-ID bits, and the mode comes after it.
    if ((made.st_uid != st.st_uid || made.st_gid != st.st_gid) && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
        const int error = errno;
        discard();
        if (error == EPERM)
            return false;
        throw UserError(failure + errnoMessage(error));
    }
    const mode_t mode = st.st_mode & 07777;
    if (::fchmod(fd, mode) != 0 || ::fstat(fd, &made) != 0) {
        const int error = errno;
        discard();
        if (error == EPERM)
            return false;
        throw UserError(failure + errnoMessage(error));
    }
    // The system drops a set-group-ID bit silently for a group the user is
    // not in.
    if ((made.st_mode & 07777) != mode) {
        discard();
        return false;
    }

    // The old file's cached pages are of no use once it is replaced;
    // letting them go first lets the new file take them over instead of
    // taking fresh memory. They are clean, so nothing is written for it.
    ::posix_fadvise(target, 0, 0, POSIX_FADV_DONTNEED);
    if (const int error = writeAll(fd, bytes)) {
        discard();
        throw UserError(failure + errnoMessage(error));
    }
    // After the content: writing may drop attributes such as file
    // capabilities.
    copyAttributes(target, fd);
    commitTemporary(file, temporary, name, failure);
    return true;
}

// Reads the whole of an open file from its start.
int readWhole(int fd, qint64 sizeHint, QByteArray *bytes)
{
    bytes->resize(int(qBound<qint64>(0, sizeHint, maxFileBytes)) + 1);
    qint64 done = 0;
    for (;;) {
        if (done == bytes->size()) {
            if (bytes->size() > maxFileBytes)
                return EFBIG;
            bytes->resize(int(qMin<qint64>(qint64(bytes->size()) * 2, maxFileBytes + 1)));
        }
        const ssize_t n = ::pread(fd, bytes->data() + done, size_t(bytes->size() - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes->truncate(int(done));
    return 0;
}

// Replaces the content of the open file `fd` where it is, so that every
// name of it sees the new text and its owner, mode and attributes stay.
// Nothing is touched before the space is reserved and the size limit is
// known to allow the new length; the former bytes are kept in memory and
// written back should the replacing write fail.
void writeInPlace(int fd, const QByteArray &bytes, const QString &failure)
{
    QByteArray former;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw UserError(failure + errnoMessage(errno));
    try {
        if (const int error = readWhole(fd, st.st_size, &former))
            throw UserError(failure + errnoMessage(error));
    } catch (const std::bad_alloc &) {
        throw UserError(failure + QStringLiteral("not enough memory to keep the former content"));
    }

    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && rlim_t(bytes.size()) > limit.rlim_cur)
        throw UserError(failure + errnoMessage(EFBIG));
    if (bytes.size() > former.size()) {
        // posix_fallocate returns the error number instead of setting errno.
        const int error = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (error != 0) {
            ::ftruncate(fd, off_t(former.size()));
            throw UserError(failure + errnoMessage(error));
        }
    }

    int error = writeAll(fd, bytes, inPlaceWrite);
    if (error == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (error == 0)
        return;

    QString description = failure + errnoMessage(error);
    int restoreError = writeAll(fd, former);
    if (restoreError == 0 && ::ftruncate(fd, off_t(former.size())) != 0)
        restoreError = errno;
    if (restoreError == 0 && ::fdatasync(fd) != 0)
        restoreError = errno;
    if (restoreError != 0)
        description += QStringLiteral("; the former content could not be written back: %1")
                               .arg(errnoMessage(restoreError));
    throw UserError(description);
}

} // namespace

QString readTextFile(const QString &path, QTextCodec *codec)
{
    const QString failure = QStringLiteral("Cannot open %1: ").arg(quoted(path));
    // Qt would refuse a directory with a message of its own, and opening a
    // FIFO would wait for a writer.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        refuseIfNotRegular(st, failure);
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno;
        throw UserError(failure + systemMessage(file, error));
    }
    if (file.size() > maxFileBytes) {
        throw UserError(failure
                            + QStringLiteral("the file is too large to edit (%1 bytes; at most "
                                             "%2 bytes can be opened)")
                                      .arg(file.size())
                                      .arg(maxFileBytes));
    }
    QByteArray bytes;
    try {
        errno = 0;
        bytes = file.readAll();
    } catch (const std::bad_alloc &) {
        throw UserError(failure + QStringLiteral("not enough memory to hold the text"));
    }
    const int error = errno;
    if (file.error() != QFileDevice::NoError)
        throw UserError(failure + systemMessage(file, error));
    file.close();
    try {
        return decodeText(bytes, codec);
    } catch (const UserError &e) {
        throw UserError(failure + e.description());
    } catch (const std::bad_alloc &) {
        throw UserError(failure + QStringLiteral("not enough memory to hold the text"));
    }
}

void writeTextFile(const QString &path, const QString &text, QTextCodec *codec)
{
    const QString failure = QStringLiteral("Cannot save %1: ").arg(quoted(path));
    QByteArray bytes;
    try {
        bytes = encodeText(text, codec);
    } catch (const UserError &e) {
        throw UserError(failure + e.description());
    } catch (const std::bad_alloc &) {
        throw UserError(failure + QStringLiteral("not enough memory to encode the text"));
    }

    // A link stays a link: the content goes to the file it leads to.
    const QByteArray name = contentName(QFile::encodeName(path), failure);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            throw UserError(failure + errnoMessage(error));
        createBeside(name, bytes, failure);
        return;
    }
    refuseIfNotRegular(st, failure);
    // O_NONBLOCK: should a FIFO have taken the file's place since stat(),
    // opening it must not wait for a reader. A read-only file fails here,
    // with the system's own reason.
    const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw UserError(failure + errnoMessage(errno));
    FileDescriptor target(fd);
    if (::fstat(fd, &st) != 0)
        throw UserError(failure + errnoMessage(errno));
    refuseIfNotRegular(st, failure);

    // A new file renamed over the old one would leave the other names of a
    // linked file with the old text, so such a file is written in place;
    // so is one whose directory takes no new file, or whose owner, group
    // or mode a new file could not be given.
    if (st.st_nlink > 1 || !replaceBeside(name, target.fd, st, bytes, failure))
        writeInPlace(target.fd, bytes, failure);
    if (!target.close())
        throw UserError(failure + errnoMessage(errno));
}

namespace testing {

void setInPlaceWrite(InPlaceWrite call)
{
    inPlaceWrite = call ? call : &::pwrite;
}

} // namespace testing

} // namespace zorva::notebook
