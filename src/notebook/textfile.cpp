#include "textfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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
// saving an empty file over it. Saving has no such limit: the former
// content of a file is copied file to file, never held in memory.
constexpr qint64 maxFileBytes = (std::numeric_limits<int>::max() - 1024) / qint64(sizeof(QChar));

// Files copied through a buffer of this size.
constexpr size_t copyChunk = size_t(1) << 20;

// The random part of a temporary file's name.
constexpr int tagLength = 7;

QString quoted(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// How the failures of one open or one save read: openFailure or
// saveFailure for its file, with the reason of each step that fails.
struct Failure
{
    QString (*describe)(const QString &path, const QString &reason);
    QString path;

    QString operator()(const QString &reason) const { return describe(path, reason); }
};

// A system message with its error number.
QString withErrno(const QString &message, int error)
{
    return QCoreApplication::translate("TextFile", "%1 (errno %2)").arg(message, QString::number(error));
}

// The system's message for a failed file call. Qt keeps only the message;
// the error number is added when errno, read right after the failing call,
// is the one that message was made from.
QString systemMessage(const QFileDevice &file, int savedErrno)
{
    QString message = file.errorString();
    if (savedErrno != 0 && message == qt_error_string(savedErrno))
        return withErrno(message, savedErrno);
    return message;
}

// The system's message for an error number, and the number.
QString errnoMessage(int error)
{
    return withErrno(qt_error_string(error), error);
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
        return QCoreApplication::translate("TextFile", "a FIFO (named pipe)");
    if (S_ISCHR(mode))
        return QCoreApplication::translate("TextFile", "a character device");
    if (S_ISBLK(mode))
        return QCoreApplication::translate("TextFile", "a block device");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("TextFile", "a socket");
    return QCoreApplication::translate("TextFile", "not a plain file");
}

// Only regular files hold documents: reading a FIFO waits for a writer,
// a device such as /dev/zero never ends, and replacing a device node or a
// FIFO by a regular file would break whatever uses it.
void refuseIfNotRegular(const struct stat &st, const Failure &failure)
{
    if (S_ISDIR(st.st_mode))
        throw UserError(failure(directoryMessage()));
    if (!S_ISREG(st.st_mode))
        throw UserError(failure(QCoreApplication::translate("TextFile", "it is %1, not a regular file").arg(kindOf(st.st_mode))));
}

// An open file that is closed when it goes out of scope, unless close()
// was called (which reports the outcome).
class FileDescriptor
{
public:
    FileDescriptor() = default;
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

    int fd = -1;
};

// The name under which the content of `name` lives: symbolic links
// followed (also one that leads to no file yet, which a save creates), so
// that a save through a link leaves the link as it is.
QByteArray contentName(QByteArray name, const Failure &failure)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name; // stat() reports what is wrong with it
        QByteArray target(st.st_size > 0 ? int(st.st_size) + 1 : PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
        if (n < 0)
            throw UserError(failure(errnoMessage(errno)));
        if (n >= target.size())
            continue; // the link changed meanwhile: read it again
        target.truncate(int(n));
        if (target.startsWith('/'))
            name = target;
        else
            name = name.left(name.lastIndexOf('/') + 1) + target;
    }
    throw UserError(failure(errnoMessage(ELOOP)));
}

// Writes `size` bytes from `data` at `offset` onwards through `write`. A
// short write (a size limit, a disk that just filled up) is followed by
// another call, which then fails with the reason. Returns 0 or the error
// number.
int writeAll(const PositionedWrite &write, int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO; // no progress and no reason: do not spin
        data += n;
        offset += n;
        size -= size_t(n);
    }
    return 0;
}

// Reads up to `size` bytes at `offset`; the count, or -1 with errno set.
ssize_t readSome(int fd, char *data, size_t size, off_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// Copies the first `size` bytes of `from` to the same offsets of `to`.
// With `skipHoles` the holes of a sparse file are not read or written (the
// caller gives `to` its length afterwards, and a new file reads zero
// there). Returns 0 or the error number.
int copyContent(int from, int to, off_t size, const PositionedWrite &write, bool skipHoles)
{
    QByteArray buffer(int(copyChunk), Qt::Uninitialized);
    off_t position = 0;
    while (position < size) {
        off_t end = size;
        if (skipHoles) {
            const off_t data = ::lseek(from, position, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break; // nothing but a hole up to the end
            if (data >= 0) {
                position = data;
                const off_t hole = ::lseek(from, data, SEEK_HOLE);
                if (hole >= 0)
                    end = qMin(hole, size);
            }
        }
        while (position < end) {
            const ssize_t n = readSome(from, buffer.data(), size_t(qMin<off_t>(end - position, off_t(copyChunk))),
                                       position);
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO; // the file got shorter under us
            if (const int error = writeAll(write, to, buffer.constData(), size_t(n), position))
                return error;
            position += n;
        }
    }
    return 0;
}

// Syncs the directory `directory` (with its slash), so that a name made,
// removed or renamed in it survives a power cut. A directory this user
// cannot open for reading, or a file system that syncs no directory,
// leaves it to the system.
void syncDirectory(const QByteArray &directory)
{
    const int fd = ::open(directory.isEmpty() ? "." : directory.constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Where a file is: its directory (with the slash, empty for the current
// one) and its name in it.
struct Place
{
    QByteArray directory;
    QByteArray file;

    explicit Place(const QByteArray &name)
    {
        const int slash = name.lastIndexOf('/');
        directory = name.left(slash + 1);
        file = name.mid(slash + 1);
    }
};

// The part of a file's name that the names of its temporary files and
// copies carry: "." + part + "." + tag, and "~" after that for a copy,
// must stay within the 255 bytes a name may have. A longer name is cut at
// the start of a UTF-8 character, and a digest of the whole name added, so
// that two long names with the same beginning still differ.
QByteArray namePart(const QByteArray &file)
{
    constexpr int maxPart = NAME_MAX - 1 - 1 - tagLength - 1;
    if (file.size() <= maxPart)
        return file;
    const QByteArray digest = QCryptographicHash::hash(file, QCryptographicHash::Sha1).toHex().left(8);
    int cut = maxPart - 1 - digest.size();
    while (cut > 0 && (uchar(file.at(cut)) & 0xc0) == 0x80)
        --cut;
    return file.left(cut) + '~' + digest;
}

bool isTag(const char *tag)
{
    for (int i = 0; i < tagLength; ++i) {
        const char c = tag[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return tag[tagLength] == '\0';
}

// Creates a new file named "." + part + "." + tag + `suffix` in
// `directory`, locked (flock) for as long as it is open so that another
// save can tell it from one a crash left behind; -1 with errno set on
// failure.
int createTemporary(const QByteArray &directory, const QByteArray &part, const char *suffix, int access,
                    mode_t mode, QByteArray *made)
{
    const QByteArray head = directory + '.' + part + '.';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const quint32 tag = QRandomGenerator::global()->generate();
        const QByteArray candidate = head + QByteArray::number(tag, 36).rightJustified(tagLength, '0') + suffix;
        const int fd = ::open(candidate.constData(),
                              access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            *made = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Removes what an earlier save of the same file, killed before it could
// rename its temporary file, left beside it: a regular file of this user
// with one name, named as that save names its temporary files, and locked
// by no save that is still running. Copies of former content ("~" at the
// end) are never removed here: after a crash they may hold the only whole
// text. Anything that cannot be looked at is left alone.
void removeStaleTemporaries(const Place &place, const QByteArray &part)
{
    DIR *directory = ::opendir(place.directory.isEmpty() ? "." : place.directory.constData());
    if (!directory)
        return;
    const int dfd = ::dirfd(directory);
    const QByteArray head = '.' + part + '.';
    while (const dirent *entry = ::readdir(directory)) {
        const char *name = entry->d_name;
        if (std::strncmp(name, head.constData(), size_t(head.size())) != 0 || !isTag(name + head.size()))
            continue;
        int fd = ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            fd = ::openat(dfd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        FileDescriptor file(fd);
        struct stat open {};
        struct stat named {};
        if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode) || open.st_uid != ::geteuid()
            || open.st_nlink != 1 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(dfd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == open.st_dev
            && named.st_ino == open.st_ino)
            ::unlinkat(dfd, name, 0);
    }
    ::closedir(directory);
}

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
    for (const char *n = names.constData(); n < names.constData() + names.size(); n += std::strlen(n) + 1) {
        if (std::strcmp(n, name) == 0)
            return true;
    }
    return false;
}

// Gives `to` exactly the extended attributes of `from` (the POSIX ACLs,
// the security label, the user's own): each copied, and any that `to` got
// on its own (a default ACL of the directory) removed. False when one
// cannot be read, copied or removed: the new file would then not be what
// the old one was.
bool copyAttributes(int from, int to)
{
    QByteArray names;
    QByteArray present;
    if (!attributeNames(from, &names) || !attributeNames(to, &present))
        return false;
    QByteArray value;
    for (const char *n = names.constData(); n < names.constData() + names.size(); n += std::strlen(n) + 1) {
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
        if (length < 0) {
            if (errno == ENODATA)
                continue; // removed meanwhile
            return false;
        }
        if (::fsetxattr(to, n, value.constData(), size_t(length), 0) != 0)
            return false;
    }
    for (const char *n = present.constData(); n < present.constData() + present.size(); n += std::strlen(n) + 1) {
        if (!hasName(names, n) && ::fremovexattr(to, n) != 0 && errno != ENODATA)
            return false;
    }
    return true;
}

// One save: where it writes, how its failures read, and its writer.
struct Save
{
    QByteArray name; // the file that holds the content, links followed
    Place place;
    QByteArray part;
    Failure failure;
    PositionedWrite write;

    [[noreturn]] void fail(int error) const { throw UserError(failure(errnoMessage(error))); }
};

// A file that does not exist yet: written under a name of its own and
// renamed into place, so that a failed save leaves nothing behind. It gets
// the mode of any new file (0666 less the umask, or what a default ACL of
// the directory says). Where no temporary name fits the file system's
// limit, the file is created and written under its own name, and removed
// again should that fail.
void createFile(const Save &s, const QByteArray &bytes)
{
    QByteArray temporary;
    int fd = createTemporary(s.place.directory, s.part, "", O_WRONLY, 0666, &temporary);
    const bool direct = fd < 0 && errno == ENAMETOOLONG;
    if (direct) {
        temporary = s.name;
        fd = ::open(s.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        s.fail(errno);
    FileDescriptor file(fd);
    int error = writeAll(s.write, fd, bytes.constData(), size_t(bytes.size()), 0);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (error == 0 && !file.close())
        error = errno;
    if (error == 0 && !direct && ::rename(temporary.constData(), s.name.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        s.fail(error);
    }
    syncDirectory(s.place.directory);
}

// Replaces the file (open as `target`, described by `st`) by a new file
// with the same owner, group, mode and extended attributes, renamed over
// it. The new file is 0600 while the text is written; then it gets the
// owner, then the mode (group and others still without access), then the
// attributes, then the full mode, and the mode is checked again: at no
// moment can anyone open it whom the old file keeps out. Returns false,
// having left everything as it was, when the rename path cannot keep the
// file what it was; the caller then writes in place. Throws on any other
// failure.
bool replaceBeside(const Save &s, int target, const struct stat &st, const QByteArray &bytes)
{
    QByteArray temporary;
    const int fd = createTemporary(s.place.directory, s.part, "", O_WRONLY, 0600, &temporary);
    if (fd < 0) {
        // A directory that takes no new file, or no name of this length.
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG)
            return false;
        s.fail(errno);
    }
    FileDescriptor file(fd);
    auto discard = [&] { ::unlink(temporary.constData()); };

    // The old file's cached pages are of no use once it is replaced;
    // letting them go first lets the new file take them over instead of
    // taking fresh memory. They are clean, so nothing is written for it.
    ::posix_fadvise(target, 0, 0, POSIX_FADV_DONTNEED);
    if (const int error = writeAll(s.write, fd, bytes.constData(), size_t(bytes.size()), 0)) {
        discard();
        s.fail(error);
    }

    // After the content, which would clear set-user-ID and set-group-ID
    // bits, and owner before mode, as a change of owner clears them too.
    // Any failure here (EPERM for another's file, EINVAL for an ID that a
    // user namespace does not map, EOPNOTSUPP on some FUSE file systems)
    // leaves the file to be written in place.
    const mode_t mode = st.st_mode & 07777;
    struct stat made {};
    bool kept = ::fstat(fd, &made) == 0;
    if (kept && (made.st_uid != st.st_uid || made.st_gid != st.st_gid))
        kept = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    kept = kept && ::fchmod(fd, mode & ~mode_t(077)) == 0;
    kept = kept && copyAttributes(target, fd);
    kept = kept && ::fchmod(fd, mode) == 0;
    // The system drops a set-group-ID bit silently for a group the user is
    // not in; an attribute may have changed the mode as well.
    kept = kept && ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == mode && made.st_uid == st.st_uid
           && made.st_gid == st.st_gid;
    if (!kept) {
        discard();
        return false;
    }

    int error = ::fsync(fd) == 0 ? 0 : errno;
    if (error == 0 && !file.close())
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), s.name.constData()) != 0) {
        error = errno;
        // A file that is a mount point (a bind-mounted file, as in
        // containers) cannot be renamed over, only written.
        if (error == EBUSY) {
            discard();
            return false;
        }
    }
    if (error != 0) {
        discard();
        s.fail(error);
    }
    syncDirectory(s.place.directory);
    return true;
}

// The directory for copies of former content when a file's own directory
// takes none: $XDG_CACHE_HOME/zorva-hq, or ~/.cache/zorva-hq, made 0700
// and this user's. Empty, with errno set, when there is none.
QByteArray cacheDirectory()
{
    QByteArray base = qgetenv("XDG_CACHE_HOME");
    if (!base.startsWith('/')) {
        QByteArray home = qgetenv("HOME");
        if (!home.startsWith('/')) {
            const passwd *entry = ::getpwuid(::geteuid());
            home = entry && entry->pw_dir ? QByteArray(entry->pw_dir) : QByteArray();
        }
        if (!home.startsWith('/')) {
            errno = ENOENT;
            return {};
        }
        base = home + "/.cache";
    }
    ::mkdir(base.constData(), 0700);
    const QByteArray directory = base + "/zorva-hq";
    if (::mkdir(directory.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(directory.constData(), &st) != 0)
        return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        errno = EACCES;
        return {};
    }
    if ((st.st_mode & 07777) != 0700 && ::chmod(directory.constData(), 0700) != 0)
        return {};
    return directory + '/';
}

// A copy of a file's former content, made before the file is written in
// place.
struct FormerContent
{
    QByteArray name;
    FileDescriptor file;
};

// Copies the former content of `target` (`size` bytes) to a new file of
// mode 0600 beside it, or in the cache directory when the directory takes
// none (or has no room); synced, and its name synced in its directory,
// before anything else happens. Throws, the file untouched, when no copy
// can be made.
void keepFormerContent(const Save &s, int target, off_t size, FormerContent *copy)
{
    int firstError = 0;
    for (int where = 0; where < 2; ++where) {
        const QByteArray directory = where == 0 ? s.place.directory : cacheDirectory();
        int error = directory.isEmpty() && where == 1 ? errno : 0;
        if (error == 0) {
            const int fd = createTemporary(directory, s.part, "~", O_RDWR, 0600, &copy->name);
            if (fd < 0) {
                error = errno;
            } else {
                copy->file.fd = fd;
                error = copyContent(target, fd, size, s.write, true);
                if (error == 0 && ::ftruncate(fd, size) != 0)
                    error = errno;
                if (error == 0 && ::fsync(fd) != 0)
                    error = errno;
                if (error == 0) {
                    syncDirectory(directory);
                    return;
                }
                ::unlink(copy->name.constData());
                copy->file.close();
            }
        }
        if (firstError == 0)
            firstError = error;
    }
    throw UserError(s.failure(QCoreApplication::translate("TextFile", "no copy of the former content could be made (%1), so the "
                                                          "file was left as it was")
                                      .arg(errnoMessage(firstError))));
}

// Replaces the content of the open file `fd` (described by `st`) where it
// is, so that every name of it sees the new text and its owner, mode and
// attributes stay. Nothing is written to it before its former content is
// copied aside and the size limit and the disk are known to allow the new
// length; a failure after that writes the copy back.
void writeInPlace(const Save &s, int fd, const struct stat &st, const QByteArray &bytes)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && rlim_t(bytes.size()) > limit.rlim_cur)
        s.fail(EFBIG);

    FormerContent copy;
    keepFormerContent(s, fd, st.st_size, &copy);
    auto dropCopy = [&] { ::unlink(copy.name.constData()); };

    if (bytes.size() > st.st_size) {
        // posix_fallocate returns the error number instead of setting errno.
        const int error = ::posix_fallocate(fd, 0, off_t(bytes.size()));
        if (error != 0 && error != EOPNOTSUPP && error != ENOSYS) {
            ::ftruncate(fd, st.st_size);
            dropCopy();
            s.fail(error);
        }
    }

    int error = writeAll(s.write, fd, bytes.constData(), size_t(bytes.size()), 0);
    if (error == 0 && ::ftruncate(fd, off_t(bytes.size())) != 0)
        error = errno;
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (error == 0) {
        dropCopy();
        return;
    }

    QString reason = errnoMessage(error);
    int restoreError = copyContent(copy.file.fd, fd, st.st_size, s.write, false);
    if (restoreError == 0 && ::ftruncate(fd, st.st_size) != 0)
        restoreError = errno;
    if (restoreError == 0 && ::fdatasync(fd) != 0)
        restoreError = errno;
    if (restoreError == 0) {
        dropCopy();
    } else {
        reason = QCoreApplication::translate("TextFile", "%1; the former content could not be written back (%2) and is "
                                                    "kept in %3")
                         .arg(reason, errnoMessage(restoreError), quoted(QFile::decodeName(copy.name)));
    }
    throw UserError(s.failure(reason));
}

void replaceContent(const Save &s, const QByteArray &bytes)
{
    struct stat st {};
    if (::stat(s.name.constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            s.fail(error);
        removeStaleTemporaries(s.place, s.part);
        createFile(s, bytes);
        return;
    }
    refuseIfNotRegular(st, s.failure);
    // O_NONBLOCK: should a FIFO have taken the file's place since stat(),
    // opening it must not wait for a reader; O_NOFOLLOW: nor may a link
    // put there be followed. A file that may be written but not read is
    // opened write-only: the rename path needs no read.
    const int flags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    bool readable = true;
    int fd = ::open(s.name.constData(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(s.name.constData(), O_WRONLY | flags);
        readable = false;
        if (fd < 0)
            errno = EACCES; // the reason it cannot be written
    }
    if (fd < 0)
        s.fail(errno);
    FileDescriptor target(fd);
    if (::fstat(fd, &st) != 0)
        s.fail(errno);
    refuseIfNotRegular(st, s.failure);
    removeStaleTemporaries(s.place, s.part);

    // A new file renamed over the old one would leave the other names of a
    // linked file with the old text, so such a file is written in place.
    if (st.st_nlink > 1 || !replaceBeside(s, target.fd, st, bytes)) {
        if (!readable)
            throw UserError(s.failure(QCoreApplication::translate("TextFile", "it can be written but not read, and its "
                                                                  "former content must be copied before it "
                                                                  "is written in place")));
        writeInPlace(s, target.fd, st, bytes);
    }
    if (!target.close())
        s.fail(errno);
}

} // namespace

QString openFailure(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("TextFile", "Cannot open %1: %2").arg(quoted(path), reason);
}

QString saveFailure(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("TextFile", "Cannot save %1: %2").arg(quoted(path), reason);
}

QString readTextFile(const QString &path, QTextCodec *codec)
{
    const Failure failure{&openFailure, path};
    // Qt would refuse a directory with a message of its own, and opening a
    // FIFO would wait for a writer.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        refuseIfNotRegular(st, failure);
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno;
        throw UserError(failure(systemMessage(file, error)));
    }
    if (file.size() > maxFileBytes) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "the file is too large to edit (%1 bytes; at "
                                                          "most %2 bytes can be opened)")
                                        .arg(file.size())
                                        .arg(maxFileBytes)));
    }
    QByteArray bytes;
    try {
        errno = 0;
        bytes = file.readAll();
    } catch (const std::bad_alloc &) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "not enough memory to hold the text")));
    }
    const int error = errno;
    if (file.error() != QFileDevice::NoError)
        throw UserError(failure(systemMessage(file, error)));
    file.close();
    try {
        return decodeText(bytes, codec);
    } catch (const UserError &e) {
        throw UserError(failure(e.description()));
    } catch (const std::bad_alloc &) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "not enough memory to hold the text")));
    }
}

void writeTextFile(const QString &path, const QString &text, QTextCodec *codec, const PositionedWrite &write)
{
    const Failure failure{&saveFailure, path};
    QByteArray bytes;
    try {
        bytes = encodeText(text, codec);
    } catch (const UserError &e) {
        throw UserError(failure(e.description()));
    } catch (const std::bad_alloc &) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "not enough memory to encode the text")));
    }

    // A link stays a link: the content goes to the file it leads to.
    const QByteArray name = contentName(QFile::encodeName(path), failure);
    const Place place(name);
    const Save save{name, place, namePart(place.file), failure, write ? write : PositionedWrite(&::pwrite)};
    try {
        replaceContent(save, bytes);
    } catch (const std::bad_alloc &) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "not enough memory")));
    }
}

} // namespace zorva::notebook
