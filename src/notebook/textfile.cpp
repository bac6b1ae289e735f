#include "notebook/textfile.h"

#include "common/utf8.h"
#include "notebook/fdio.h"
#include "notebook/fileattributes.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

// The random part of a temporary file's name.
constexpr int tagLength = 7;

// The names of this program's own files beside a document say whose they
// are: "." + the file's name + ".zorva-hq-save." + a random tag for a new
// text on its way to the file, and ".zorva-hq-copy." + tag + "~" for a copy
// of the former content. In the cache directory a copy's name has no
// leading dot and carries a digest of the file's whole path after its name.
constexpr char saveWord[] = ".zorva-hq-save.";
constexpr char copyWord[] = ".zorva-hq-copy.";
constexpr int wordLength = int(sizeof saveWord) - 1;
constexpr int digestLength = 8;

// A temporary file also carries this extended attribute, the mark, which
// binds it to its name and to the file it was made as. Its value is
// "tag:inode:birth:state": the random tag that its name ends in, its inode
// number, its birth time (seconds.nanoseconds; "-" where the file system
// keeps none), and "w" while its text is being written or "c" once the
// text is whole. The rule: a file is taken for a temporary file of this
// program only where its name is that of one, it carries the mark, and the
// mark's tag, inode and birth time are those of its name and of the file
// itself. A user's file may be named like one by chance; a copy of one
// made with its attributes (cp -a, a restore by tar --xattrs) may even
// get the same name and, where the file system reuses inode numbers, the
// same inode, but never the same birth time: the system gives every new
// file its own, and nothing can set it. (A file system that keeps no birth
// time leaves the tag and the inode to tell.)
constexpr char markName[] = "user.zorva-hq.save";

// How long a save waits for another save of the same file that is writing
// it in place.
constexpr int lockWaitMs = 2000;

// How long an open waits for another program to give up its lease on the
// file.
constexpr int leaseWaitMs = 5000;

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

// The final name of the file open as `fd` (an O_PATH descriptor), as the
// kernel reached it, read back through /proc; checked to name that file
// still.
QByteArray finalName(int fd, const Failure &failure)
{
    QByteArray name(PATH_MAX + 1, Qt::Uninitialized);
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), name.data(), size_t(name.size()));
    if (n < 0 || n >= name.size() || name.at(0) != '/') {
        throw UserError(failure(QCoreApplication::translate("TextFile", "where its link leads cannot be read back "
                                                            "(%1)")
                                        .arg(errnoMessage(n < 0 ? errno : ENAMETOOLONG))));
    }
    name.truncate(int(n));
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || ::lstat(name.constData(), &named) != 0 || open.st_dev != named.st_dev
        || open.st_ino != named.st_ino)
        throw UserError(failure(QCoreApplication::translate("TextFile", "the file its link leads to was moved or "
                                                            "removed meanwhile")));
    return name;
}

// What the link `name` holds, as a name relative to where `name` is.
QByteArray linkTarget(const QByteArray &name, const Failure &failure)
{
    QByteArray target(PATH_MAX + 1, Qt::Uninitialized);
    const ssize_t n = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (n < 0 || n >= target.size())
        throw UserError(failure(errnoMessage(n < 0 ? errno : ENAMETOOLONG)));
    target.truncate(int(n));
    return target.startsWith('/') ? target : name.left(name.lastIndexOf('/') + 1) + target;
}

// The name under which the content of `name` lives, so that a save through
// a link leaves the link as it is. The kernel follows the links, so that
// its rules for them hold (fs.protected_symlinks: a link that another user
// put in a sticky world-writable directory is not followed, EACCES), and
// the final name is read back from what it opened. A link that leads to no
// file yet (which a save creates) is followed one link at a time, each step
// asked of the kernel first: it reports the missing file only where it let
// the links before it be followed.
QByteArray contentName(QByteArray name, const Failure &failure)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return name; // stat() reports what is wrong with it
        const int fd = ::open(name.constData(), O_PATH | O_CLOEXEC);
        if (fd >= 0) {
            const FileDescriptor file(fd);
            return finalName(file.fd, failure);
        }
        if (errno != ENOENT)
            throw UserError(failure(errnoMessage(errno)));
        name = linkTarget(name, failure);
    }
    throw UserError(failure(errnoMessage(ELOOP)));
}

// Calls `attempt` until it is done (returns true), every 10 ms, for at
// most `boundMs`: false when the bound passed first. The waits for another
// program's lease and lock on a file.
bool retriedWhileBusy(const std::function<bool()> &attempt, int boundMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!attempt()) {
        if (waited.elapsed() >= boundMs)
            return false;
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

// Opens `name` through `open` with `flags`, which hold O_NONBLOCK. Where
// another program (a file server) holds a lease that the open breaks, the
// kernel tells that program to give it up and answers EWOULDBLOCK
// meanwhile, as it answers every open without O_NONBLOCK until it is given
// up or its break time has passed; the open is tried again for at most
// leaseWaitMs. -1 with errno set on any other failure.
int openPastLease(const std::function<int(const char *, int)> &open, const char *name, int flags,
                  const Failure &failure)
{
    int fd = -1;
    const bool opened = retriedWhileBusy(
        [&] {
            fd = open(name, flags);
            return fd >= 0 || errno != EWOULDBLOCK;
        },
        leaseWaitMs);
    if (!opened) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "another program (such as a file "
                                                            "server) holds a lease on the file and did not "
                                                            "give it up within %1 seconds")
                                        .arg(leaseWaitMs / 1000)));
    }
    return fd;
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
// copies carry, which must stay within the 255 bytes a name may have (the
// longest is a copy in the cache directory: part + "." + digest + word +
// tag + "~"). A longer name is cut at the start of a UTF-8 character, and a
// digest of the whole name added, so that two long names with the same
// beginning still differ.
QByteArray namePart(const QByteArray &file)
{
    constexpr int maxPart = NAME_MAX - 1 - digestLength - wordLength - tagLength - 1;
    if (file.size() <= maxPart)
        return file;
    const QByteArray digest = QCryptographicHash::hash(file, QCryptographicHash::Sha1).toHex().left(8);
    int cut = maxPart - 1 - digest.size();
    while (cut > 0 && utf8::isContinuationByte(uchar(file.at(cut))))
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

// The birth time of the open file `fd` as the mark holds it; "-" where the
// file system keeps none, empty where it cannot be asked.
QByteArray birthOf(int fd)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0)
        return {};
    if (!(sx.stx_mask & STATX_BTIME))
        return QByteArrayLiteral("-");
    return QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' + QByteArray::number(sx.stx_btime.tv_nsec);
}

// The value of the mark (see markName) for the open file `fd`, described by
// `st`, whose name ends in `tag`; `whole` once its text is whole. Empty
// where the birth time cannot be asked.
QByteArray markValue(int fd, const struct stat &st, const QByteArray &tag, bool whole)
{
    const QByteArray birth = birthOf(fd);
    if (birth.isEmpty())
        return {};
    return tag + ':' + QByteArray::number(quint64(st.st_ino)) + ':' + birth + ':' + (whole ? 'c' : 'w');
}

// What the mark of the open file `fd` (described by `st`, its name ending
// in `tag`) says: not a temporary file of this program, or one whose text
// is being written, or one whose text is whole.
enum class Marked { No, Writing, Whole };

Marked markOf(int fd, const struct stat &st, const QByteArray &tag)
{
    char value[128];
    const ssize_t n = ::fgetxattr(fd, markName, value, sizeof value);
    if (n <= 0)
        return Marked::No;
    const QByteArray mark(value, int(n));
    const QByteArray expected = markValue(fd, st, tag, false);
    if (expected.isEmpty() || mark.size() != expected.size() || !mark.startsWith(expected.left(expected.size() - 1)))
        return Marked::No;
    if (mark.endsWith('w'))
        return Marked::Writing;
    return mark.endsWith('c') ? Marked::Whole : Marked::No;
}

// Marks the temporary file `fd`, whose name ends in `tag`, as being
// written or (with `whole`) as holding its whole text. False where it has
// no mark: a file system without user attributes takes none, and its
// temporary files are never taken for stale ones.
bool setMark(int fd, const QByteArray &tag, bool whole)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    const QByteArray value = markValue(fd, st, tag, whole);
    return !value.isEmpty() && ::fsetxattr(fd, markName, value.constData(), size_t(value.size()), 0) == 0;
}

// The tag at the end of the temporary file's name `name`.
QByteArray tagOf(const QByteArray &name, int suffixLength = 0)
{
    return name.mid(name.size() - suffixLength - tagLength, tagLength);
}

// A name for a new file: `head` + a random tag + `suffix`.
QByteArray temporaryName(const QByteArray &head, const char *suffix)
{
    const quint32 tag = QRandomGenerator::global()->generate();
    return head + QByteArray::number(tag, 36).rightJustified(tagLength, '0') + suffix;
}

// Creates a new file without a name (O_TMPFILE) in the directory that
// `head` names files in, locked (flock) for as long as it is open; it gets
// its name from nameUnnamed, and a save killed before then leaves nothing.
// -1 with errno set where none can be made (a file system that makes no
// file without a name says EOPNOTSUPP).
int createUnnamed(const QByteArray &head, int access, mode_t mode)
{
    // Named through /proc: without it, not made at all.
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int slash = head.lastIndexOf('/');
    const QByteArray directory = slash < 0 ? QByteArray(".") : head.left(slash + 1);
    const int fd = ::open(directory.constData(), O_TMPFILE | access | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0)
        ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
}

// Gives the file `fd` made by createUnnamed the name `head` + tag +
// `suffix`; with `mark`, the mark (see markName) for that name just before.
// 0 or the error number.
int nameUnnamed(int fd, const QByteArray &head, const char *suffix, bool mark, QByteArray *made)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(head, suffix);
        if (mark)
            setMark(fd, tagOf(name, int(std::strlen(suffix))), false);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            *made = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// Creates a new file named `head` + tag + `suffix` (`head` holds the
// directory), locked (flock) for as long as it is open so that another
// save can tell it from one a crash left behind; with `mark` it also gets
// the mark (see markName). It is first made without a name, locked and
// marked, and only then named, so that no moment leaves a file of this
// program's under its name without its mark; a file system that makes no
// file without a name (or no /proc to name it through) gets it named at
// once and marked right after. -1 with errno set on failure.
int createTemporary(const QByteArray &head, const char *suffix, int access, mode_t mode, bool mark,
                    QByteArray *made)
{
    FileDescriptor unnamed(createUnnamed(head, access, mode));
    if (unnamed.fd >= 0 && nameUnnamed(unnamed.fd, head, suffix, mark, made) == 0) {
        const int fd = unnamed.fd;
        unnamed.fd = -1;
        return fd;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = temporaryName(head, suffix);
        const int fd = ::open(name.constData(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            if (mark)
                setMark(fd, tagOf(name, int(std::strlen(suffix))), false);
            *made = name;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// How a box names a copy that holds a text, and the file it is a copy of.
QString keptCopy(const QByteArray &copy, const QByteArray &file)
{
    return QCoreApplication::translate("TextFile", "%1 (a copy of %2)")
            .arg(quoted(QFile::decodeName(copy)), quoted(QFile::decodeName(file)));
}

// Looks at what earlier saves of the same file, killed before they could
// rename their temporary files, left beside it: a regular file of this
// user with one name, named as a save names its temporary files, whose
// mark (see markName) is that of its name and of itself, and locked by no
// save that is still running. One whose text was still being written is
// removed. One whose text was whole holds the newest text of its save: it
// is removed only where the file (open as `target`, -1 where there is none
// yet) holds that text too; otherwise it becomes a copy (its name that of
// a copy of former content, its mark dropped), and `notices` say where it
// is. Copies are never removed here: after a crash they may hold the only
// whole text. Anything that cannot be looked at is left alone.
void removeStaleTemporaries(const Place &place, const QByteArray &part, const QByteArray &file, int target,
                            const QString &path, QStringList *notices)
{
    DIR *directory = ::opendir(place.directory.isEmpty() ? "." : place.directory.constData());
    if (!directory)
        return;
    const int dfd = ::dirfd(directory);
    const QByteArray head = '.' + part + saveWord;
    while (const dirent *entry = ::readdir(directory)) {
        const char *name = entry->d_name;
        if (std::strncmp(name, head.constData(), size_t(head.size())) != 0 || !isTag(name + head.size()))
            continue;
        const int fd = ::openat(dfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        FileDescriptor stale(fd);
        struct stat open {};
        struct stat named {};
        if (::fstat(fd, &open) != 0 || !S_ISREG(open.st_mode) || open.st_uid != ::geteuid() || open.st_nlink != 1)
            continue;
        const Marked mark = markOf(fd, open, QByteArray(name + head.size()));
        if (mark == Marked::No || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        if (::fstatat(dfd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != open.st_dev
            || named.st_ino != open.st_ino)
            continue;
        if (mark == Marked::Writing || (target >= 0 && compareContent(fd, target) == 0)) {
            ::unlinkat(dfd, name, 0);
            continue;
        }
        const QByteArray copy = '.' + part + copyWord + QByteArray(name + head.size()) + '~';
        QByteArray keptName = place.directory + name;
        if (::renameat2(dfd, name, dfd, copy.constData(), RENAME_NOREPLACE) == 0) {
            ::fremovexattr(fd, markName);
            keptName = place.directory + copy;
        }
        *notices << saveNotice(path, QCoreApplication::translate("TextFile", "an earlier save of it was cut off "
                                                                 "before its text could take the file's place; that "
                                                                 "text, which the file does not hold, is kept in %1")
                                             .arg(keptCopy(keptName, file)));
    }
    ::closedir(directory);
}

// One save: where it writes, how its failures read, and its calls.
struct Save
{
    QByteArray name; // the file that holds the content, links followed
    Place place;
    QByteArray part;
    Failure failure;
    PositionedWrite write;
    FileSync sync;
    std::function<int(const char *name, int flags)> open;
    std::function<int(const char *from, const char *to)> rename;
    // The directory keeps every name made in it (see keepsEveryName).
    bool keepsNames = false;
    // What the user must be told once the save has succeeded.
    QStringList *notices = nullptr;

    [[noreturn]] void fail(int error) const { throw UserError(failure(errnoMessage(error))); }
};

// Whether `directory` (with its slash) gives up no name once made in it:
// an append-only (chattr +a) or immutable one. A file made there could be
// neither renamed nor removed again. False where that cannot be asked.
bool keepsEveryName(const QByteArray &directory)
{
    const int fd = openDirectory(directory, O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool keeps = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL));
    ::close(fd);
    return keeps;
}

// Marks the temporary file `temporary` (open as `fd`) as holding its whole
// text, where it is marked at all: from here on a save killed before its
// rename leaves the newest text in it, which a later save keeps.
void markWhole(int fd, const QByteArray &temporary)
{
    char value[128];
    if (::fgetxattr(fd, markName, value, sizeof value) > 0)
        setMark(fd, tagOf(temporary), true);
}

// Renames the temporary file `temporary` (open as `fd`) to the file's name,
// and then drops its mark: up to the rename it is a temporary file of this
// program's and carries the mark; a save killed after the rename leaves
// the mark on the file under its own name, which is never taken for a
// temporary one (its name is not such a name) and which the next save's
// new file does not take over. The file stays open, and so locked, until
// the rename is done. Returns 0 or the error number.
int renameIntoPlace(const Save &s, int fd, const QByteArray &temporary)
{
    if (s.rename(temporary.constData(), s.name.constData()) != 0)
        return errno;
    ::fremovexattr(fd, markName);
    return 0;
}

// Syncs the directory once the file's name names the new file (renamed
// there, or made under it). The text is in the file then, and the save has
// succeeded; but should the sync fail, a crash may still take the name back
// (to the former file where `replaced` is set, else to none), and the user
// is told so.
void syncNewName(const Save &s, bool replaced)
{
    const int error = syncDirectory(s.sync, s.place.directory);
    if (error == 0)
        return;
    const QString path = s.failure.path;
    *s.notices << saveNotice(path, replaced ? QCoreApplication::translate("TextFile", "its directory could not be "
                                                                          "written to the disk (%1): should the "
                                                                          "system stop before it writes the "
                                                                          "directory, the file may hold its "
                                                                          "former text again")
                                                          .arg(errnoMessage(error))
                                            : QCoreApplication::translate("TextFile", "its directory could not be "
                                                                          "written to the disk (%1): should the "
                                                                          "system stop before it writes the "
                                                                          "directory, the file may be missing")
                                                          .arg(errnoMessage(error)));
}

// A file that does not exist yet: written under a name of its own and
// renamed into place, so that a failed save leaves nothing behind. It gets
// the mode of any new file (0666 less the umask, or what a default ACL of
// the directory says). Where no temporary name fits the file system's
// limit, or the directory would keep the temporary name, the file is
// created and written under its own name, and removed again should that
// fail (where the directory lets it go).
void createFile(const Save &s, const QByteArray &bytes)
{
    QByteArray temporary;
    int fd = s.keepsNames ? -1 : createTemporary(s.place.directory + '.' + s.part + saveWord, "", O_WRONLY, 0666,
                                                 true, &temporary);
    const bool direct = s.keepsNames || (fd < 0 && errno == ENAMETOOLONG);
    if (direct) {
        temporary = s.name;
        fd = ::open(s.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (fd < 0)
        s.fail(errno);
    FileDescriptor file(fd);
    int error = writeAll(s.write, fd, bytes.constData(), size_t(bytes.size()), 0);
    if (error == 0 && !direct)
        markWhole(fd, temporary);
    error = nextStep(error, [&] { return s.sync(fd, false); });
    if (error == 0 && !direct)
        error = renameIntoPlace(s, fd, temporary);
    if (error != 0) {
        ::unlink(temporary.constData());
        s.fail(error);
    }
    syncNewName(s, false);
}

// Whether the open file `fd` has the mode `mode`.
bool hasMode(int fd, mode_t mode)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode;
}

// Gives the open file `fd` the mode `mode`. A file system that keeps no
// modes of its own (FAT: every file has the mode its mount gives) refuses
// fchmod even where it would change nothing (EPERM on the kernel's vfat,
// ENOSYS through FUSE); a file that has the mode already needs none.
bool setMode(int fd, mode_t mode)
{
    return ::fchmod(fd, mode) == 0 || hasMode(fd, mode);
}

// Gives the new file `fd` the owner, group, mode and extended attributes of
// the old one (`target`, described by `st`): owner before mode, as a change
// of owner clears set-user-ID and set-group-ID bits, and the mode without
// group and others until the attributes are there. Any failure (EPERM for
// another's file, EINVAL for an ID that a user namespace does not map,
// EOPNOTSUPP on some FUSE file systems) returns false.
bool takeOverIdentity(int target, int fd, const struct stat &st)
{
    const mode_t mode = st.st_mode & 07777;
    struct stat made {};
    bool kept = ::fstat(fd, &made) == 0;
    if (kept && (made.st_uid != st.st_uid || made.st_gid != st.st_gid))
        kept = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    // Where the mode cannot be narrowed, a new file that has the old one's
    // mode already (FAT) shows no one what the old file would not.
    kept = kept && (setMode(fd, mode & ~mode_t(077)) || hasMode(fd, mode));
    kept = kept && copyAttributes(target, fd, markName);
    kept = kept && setMode(fd, mode);
    // The system drops a set-group-ID bit silently for a group the user is
    // not in; an attribute may have changed the mode as well.
    return kept && ::fstat(fd, &made) == 0 && (made.st_mode & 07777) == mode && made.st_uid == st.st_uid
           && made.st_gid == st.st_gid;
}

// How a save by a new file renamed over the old one ended.
enum class Beside {
    Replaced,
    // It cannot keep the file what it was: the file is written in place.
    CannotKeep,
    // There is no room for a new file of this length (`spaceError`, ENOSPC
    // or EDQUOT): written in place, a text no longer than the former one
    // needs none.
    NoRoom,
};

bool isSpaceError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Replaces the file (open as `target`, described by `st`) by a new file
// with the same owner, group, mode and extended attributes, renamed over
// it. The new file is 0600 while the text is written; then it takes over
// the old one's identity (takeOverIdentity), and at no moment can anyone
// open it whom the old file keeps out. Returns how it ended; where the
// file was not replaced, everything is left as it was. Throws on any
// other failure.
Beside replaceBeside(const Save &s, int target, const struct stat &st, const QByteArray &bytes, int *spaceError)
{
    QByteArray temporary;
    const int fd = createTemporary(s.place.directory + '.' + s.part + saveWord, "", O_WRONLY, 0600, true,
                                   &temporary);
    if (fd < 0) {
        // A directory that takes no new file, or no name of this length.
        if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENAMETOOLONG)
            return Beside::CannotKeep;
        if (isSpaceError(errno)) {
            *spaceError = errno;
            return Beside::NoRoom;
        }
        s.fail(errno);
    }
    // Open, and so locked, until it is renamed or removed.
    const FileDescriptor file(fd);
    auto discard = [&] { ::unlink(temporary.constData()); };

    // The old file's cached pages are of no use once it is replaced;
    // letting them go first lets the new file take them over instead of
    // taking fresh memory. They are clean, so nothing is written for it.
    ::posix_fadvise(target, 0, 0, POSIX_FADV_DONTNEED);
    int error = writeAll(s.write, fd, bytes.constData(), size_t(bytes.size()), 0);
    if (error == 0 && !takeOverIdentity(target, fd, st)) {
        discard();
        return Beside::CannotKeep;
    }
    if (error == 0)
        markWhole(fd, temporary);
    // A file system that allots its blocks late may find out only now.
    error = nextStep(error, [&] { return s.sync(fd, false); });
    if (isSpaceError(error)) {
        discard();
        *spaceError = error;
        return Beside::NoRoom;
    }
    if (error != 0) {
        discard();
        s.fail(error);
    }
    error = renameIntoPlace(s, fd, temporary);
    // A file that is a mount point (a bind-mounted file, as in containers)
    // cannot be renamed over, only written; nor can a name that the
    // directory does not let go.
    if (error == EBUSY || error == EPERM || error == EACCES) {
        discard();
        return Beside::CannotKeep;
    }
    if (error != 0) {
        discard();
        s.fail(error);
    }
    syncNewName(s, true);
    return Beside::Replaced;
}

// Opens the directory `name` in `at` (an open directory, or AT_FDCWD),
// which must be this user's own: -1 with errno set on failure, and
// `another` set where it is another user's.
int openOwnDirectory(int at, const char *name, int flags, bool *another)
{
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0)
        return -1;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const int error = errno;
    if (known && st.st_uid == ::geteuid())
        return fd;
    ::close(fd);
    *another = known;
    errno = known ? EACCES : error;
    return -1;
}

// The directory for copies of former content when a file's own directory
// takes none: $XDG_CACHE_HOME/zorva-hq, or ~/.cache/zorva-hq, made 0700
// and this user's. Nothing is ever made in a directory of another user's:
// root in a shell that kept another user's HOME (su without -) would
// otherwise leave directories of root's in that home, which its owner can
// then neither use nor remove. Each directory on the way is this user's
// own (the cache base is made only in a directory of this user's), or
// there is no cache directory. Empty, with errno set and `refusal` saying
// why where a directory is another user's, when there is none.
QByteArray cacheDirectory(QString *refusal)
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
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    auto notOwn = [&](const QByteArray &directory) {
        *refusal = QCoreApplication::translate("TextFile", "%1 is another user's, so no cache directory is made or "
                                                          "used there")
                           .arg(quoted(QFile::decodeName(directory)));
        errno = EACCES;
        return QByteArray();
    };
    bool another = false;
    int baseFd = openOwnDirectory(AT_FDCWD, base.constData(), 0, &another);
    if (baseFd < 0 && errno == ENOENT) {
        const int slash = base.lastIndexOf('/');
        const QByteArray parentName = slash == 0 ? QByteArray("/") : base.left(slash);
        const int parent = openOwnDirectory(AT_FDCWD, parentName.constData(), 0, &another);
        if (parent < 0)
            return another ? notOwn(parentName) : QByteArray();
        const FileDescriptor parentFile(parent);
        const QByteArray leaf = base.mid(slash + 1);
        if (::mkdirat(parent, leaf.constData(), 0700) != 0 && errno != EEXIST)
            return {};
        baseFd = openOwnDirectory(parent, leaf.constData(), O_NOFOLLOW, &another);
    }
    if (baseFd < 0)
        return another ? notOwn(base) : QByteArray();
    const FileDescriptor baseFile(baseFd);
    const QByteArray directory = base + "/zorva-hq";
    if (::mkdirat(baseFd, "zorva-hq", 0700) != 0 && errno != EEXIST)
        return {};
    // Not a link: what it leads to was not made here.
    const int fd = openOwnDirectory(baseFd, "zorva-hq", O_NOFOLLOW, &another);
    if (fd < 0)
        return another || errno == ENOTDIR || errno == ELOOP ? notOwn(directory) : QByteArray();
    const FileDescriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0))
        return {};
    return directory + '/';
}

// The start of the name of a copy of `s`'s file in `directory`: beside the
// file "." + part + word; in the cache directory part + "." + a digest of
// the file's whole path + word, so that copies of files of the same name
// in different directories can be told apart.
QByteArray copyHead(const Save &s, const QByteArray &directory, bool inCache)
{
    if (!inCache)
        return directory + '.' + s.part + copyWord;
    QByteArray whole = s.name;
    if (!whole.startsWith('/'))
        whole = QFile::encodeName(QDir::currentPath()) + '/' + whole;
    const QByteArray digest = QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex().left(digestLength);
    return directory + s.part + '.' + digest + copyWord;
}

// A copy of a file's former content, made before the file is written in
// place.
struct FormerContent
{
    QByteArray name;
    FileDescriptor file;
};

// Copies the former content of `target` (described by `st`) to a new file
// of mode 0600, and of the file's owner where that can be given, beside it,
// or in the cache directory when the directory takes none (or has no room,
// or keeps every name); synced, and its name synced in its directory,
// before anything else happens. Throws, the file untouched, when no copy
// can be made.
void keepFormerContent(const Save &s, int target, const struct stat &st, FormerContent *copy, int spaceError)
{
    QStringList reasons;
    for (int where = s.keepsNames ? 1 : 0; where < 2; ++where) {
        QString refusal;
        const QByteArray directory = where == 0 ? s.place.directory : cacheDirectory(&refusal);
        int error = directory.isEmpty() && where == 1 ? errno : 0;
        if (error == 0) {
            // Named once it is whole, where the file system lets it: a
            // save killed before then leaves no copy that holds less.
            const QByteArray head = copyHead(s, directory, where == 1);
            int fd = createUnnamed(head, O_RDWR, 0600);
            const bool unnamed = fd >= 0;
            copy->name.clear();
            if (!unnamed)
                fd = createTemporary(head, "~", O_RDWR, 0600, false, &copy->name);
            if (fd < 0) {
                error = errno;
            } else {
                copy->file.fd = fd;
                // Root saving another's file: the owner may read the copy.
                if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
                    ::fchown(fd, st.st_uid, st.st_gid);
                error = finishWrite(copyContent(target, fd, st.st_size, s.write, true), fd, st.st_size, s.sync,
                                    false);
                if (error == 0 && unnamed)
                    error = nameUnnamed(fd, head, "~", false, &copy->name);
                // A copy whose name may not survive a crash is none.
                if (error == 0)
                    error = syncDirectory(s.sync, directory);
                if (error == 0)
                    return;
                if (!copy->name.isEmpty())
                    ::unlink(copy->name.constData());
                copy->file.close();
            }
        }
        const QString reason = refusal.isEmpty() ? errnoMessage(error) : refusal;
        if (!reasons.contains(reason))
            reasons << reason;
    }
    if (spaceError != 0) {
        throw UserError(s.failure(QCoreApplication::translate("TextFile", "%1, and to write it in place instead no "
                                                              "copy of the former content could be made (%2); the "
                                                              "file was left as it was")
                                          .arg(errnoMessage(spaceError), reasons.join(QLatin1String("; ")))));
    }
    throw UserError(s.failure(QCoreApplication::translate("TextFile", "no copy of the former content could be made (%1), so the "
                                                          "file was left as it was")
                                      .arg(reasons.join(QLatin1String("; ")))));
}

// Takes the lock `operation` (flock, LOCK_EX or LOCK_SH) on `fd`: a save
// holds LOCK_EX on a file while it writes it in place, and an open holds
// LOCK_SH while it reads it, so that no two saves write one file at once
// and no open reads a text half written. Waits for another program's lock
// to go, for at most lockWaitMs; false when it did not. A file system
// without such locks leaves the file unlocked.
bool waitForLock(int fd, int operation)
{
    return retriedWhileBusy(
        [&] { return ::flock(fd, operation | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR); },
        lockWaitMs);
}

// Takes the lock of a save that writes the file `fd` in place.
void lockForWriting(const Save &s, int fd)
{
    if (!waitForLock(fd, LOCK_EX)) {
        throw UserError(s.failure(QCoreApplication::translate("TextFile", "another program holds a lock on the "
                                                              "file and did not release it within %1 seconds; "
                                                              "the file was left as it was")
                                          .arg(lockWaitMs / 1000)));
    }
}

// After a failed write in place (`reason`, `written` bytes of `bytes`
// reached the file): writes the former content back from the copy, while
// the file still holds what this save wrote; otherwise, or when that fails,
// the copy stays and the description names it. Throws the description.
[[noreturn]] void restoreFormerContent(const Save &s, int fd, const struct stat &st, FormerContent &copy,
                                       const QByteArray &bytes, size_t written, QString reason)
{
    const QString kept = keptCopy(copy.name, s.name);
    const int check = checkStillHolds(fd, bytes, written);
    if (check == ECANCELED) {
        throw UserError(s.failure(QCoreApplication::translate("TextFile", "%1; the file was changed by another "
                                                              "program meanwhile, so the former content was not "
                                                              "written back and is kept in %2")
                                          .arg(reason, kept)));
    }
    const int restoreError = check != 0 ? check
                                        : finishWrite(copyContent(copy.file.fd, fd, st.st_size, s.write, false),
                                                      fd, st.st_size, s.sync, true);
    if (restoreError == 0) {
        ::unlink(copy.name.constData());
    } else {
        reason = QCoreApplication::translate("TextFile", "%1; the former content could not be written back (%2) and is "
                                                    "kept in %3")
                         .arg(reason, errnoMessage(restoreError), kept);
    }
    throw UserError(s.failure(reason));
}

// Replaces the content of the open file `fd` where it is, so that every
// name of it sees the new text and its owner, mode and attributes stay.
// The file is locked first (lockForWriting). Nothing is written to it
// before its former content is copied aside and the size limit and the
// disk are known to allow the new length; a failure after that writes the
// copy back.
void writeInPlace(const Save &s, int fd, const QByteArray &bytes, int spaceError)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && rlim_t(bytes.size()) > limit.rlim_cur)
        s.fail(EFBIG);

    lockForWriting(s, fd);
    // As it is now: another save may have written it while this one waited.
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        s.fail(errno);
    FormerContent copy;
    keepFormerContent(s, fd, st, &copy, spaceError);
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

    size_t written = 0;
    const int error = finishWrite(writeAll(s.write, fd, bytes.constData(), size_t(bytes.size()), 0, &written), fd,
                                  off_t(bytes.size()), s.sync, true);
    if (error == 0) {
        dropCopy();
        return;
    }
    restoreFormerContent(s, fd, st, copy, bytes, written, errnoMessage(error));
}

void replaceContent(const Save &s, const QByteArray &bytes)
{
    struct stat st {};
    if (::stat(s.name.constData(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            s.fail(error);
        removeStaleTemporaries(s.place, s.part, s.name, -1, s.failure.path, s.notices);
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
    int fd = openPastLease(s.open, s.name.constData(), O_RDWR | flags, s.failure);
    if (fd < 0 && errno == EACCES) {
        fd = openPastLease(s.open, s.name.constData(), O_WRONLY | flags, s.failure);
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
    removeStaleTemporaries(s.place, s.part, s.name, readable ? fd : -1, s.failure.path, s.notices);

    // A new file renamed over the old one would leave the other names of a
    // linked file with the old text, so such a file is written in place; so
    // is one in a directory that would keep the temporary file's name.
    // Where the disk has no room for the new file, the text may still fit
    // in place of the former one.
    int spaceError = 0;
    if (st.st_nlink > 1 || s.keepsNames || replaceBeside(s, target.fd, st, bytes, &spaceError) != Beside::Replaced) {
        if (!readable && spaceError != 0)
            s.fail(spaceError);
        if (!readable)
            throw UserError(s.failure(QCoreApplication::translate("TextFile", "it can be written but not read, and its "
                                                                  "former content must be copied before it "
                                                                  "is written in place")));
        writeInPlace(s, target.fd, bytes, spaceError);
    }
    if (!target.close())
        s.fail(errno);
}

QString tooLarge(qint64 size)
{
    return QCoreApplication::translate("TextFile", "the file is too large to edit (%1 bytes; at most %2 bytes can "
                                                   "be opened)")
            .arg(size)
            .arg(maxFileBytes);
}

// Reads the open file `fd` to its end; `size` is the length it has by
// fstat (files of /proc say 0 and hold more). Nothing is waited for: a
// read that would wait is refused.
QByteArray readWhole(int fd, off_t size, const Failure &failure)
{
    if (size > maxFileBytes)
        throw UserError(failure(tooLarge(size)));
    // One byte more than the length, so that the end shows without a
    // second buffer.
    QByteArray bytes(int(size) + 1, Qt::Uninitialized);
    qint64 length = 0;
    for (;;) {
        if (length == bytes.size()) {
            if (length > maxFileBytes)
                throw UserError(failure(tooLarge(length)));
            bytes.resize(int(qMin<qint64>(length * 2 + 4096, maxFileBytes + 1)));
        }
        const ssize_t n = ::read(fd, bytes.data() + length, size_t(bytes.size() - length));
        if (n == 0)
            break;
        if (n > 0) {
            length += n;
        } else if (errno == EAGAIN) {
            throw UserError(failure(QCoreApplication::translate("TextFile", "reading it would wait for data that "
                                                                "may never come, so it is not opened")));
        } else if (errno != EINTR) {
            throw UserError(failure(errnoMessage(errno)));
        }
    }
    bytes.truncate(int(length));
    return bytes;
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

QString saveNotice(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("TextFile", "%1 was saved, but %2").arg(quoted(path), reason);
}

QString readTextFile(const QString &path, QTextCodec *codec)
{
    const Failure failure{&openFailure, path};
    // O_NONBLOCK: a FIFO opened for reading would wait for a writer, and a
    // file whose read waits for data (/proc/kmsg, regular by its mode) is
    // refused rather than waited for. A lease is waited for, as a plain
    // open waits for it: opening is not reading.
    const int fd = openPastLease([](const char *name, int flags) { return ::open(name, flags); },
                                 QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                                 failure);
    if (fd < 0)
        throw UserError(failure(errnoMessage(errno)));
    const FileDescriptor file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw UserError(failure(errnoMessage(errno)));
    refuseIfNotRegular(st, failure);
    // Not while a save writes it in place.
    if (!waitForLock(fd, LOCK_SH)) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "another program holds a lock on the file "
                                                            "and did not release it within %1 seconds")
                                        .arg(lockWaitMs / 1000)));
    }
    // The length it has now that no save writes it.
    if (::fstat(fd, &st) != 0)
        throw UserError(failure(errnoMessage(errno)));
    QByteArray bytes;
    try {
        bytes = readWhole(fd, st.st_size, failure);
    } catch (const std::bad_alloc &) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "not enough memory to hold the text")));
    }
    try {
        return decodeText(bytes, codec);
    } catch (const UserError &e) {
        throw UserError(failure(e.description()));
    } catch (const std::bad_alloc &) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "not enough memory to hold the text")));
    }
}

QStringList writeTextFile(const QString &path, const QString &text, QTextCodec *codec, const SaveCalls &calls)
{
    const Failure failure{&saveFailure, path};
    QStringList notices;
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
    Save save{name, place, namePart(place.file), failure, calls.write, calls.sync, calls.open, calls.rename,
              keepsEveryName(place.directory), &notices};
    if (!save.write)
        save.write = &::pwrite;
    if (!save.sync)
        save.sync = [](int fd, bool dataOnly) { return dataOnly ? ::fdatasync(fd) : ::fsync(fd); };
    if (!save.open)
        save.open = [](const char *name, int flags) { return ::open(name, flags); };
    if (!save.rename)
        save.rename = [](const char *from, const char *to) { return ::rename(from, to); };
    try {
        replaceContent(save, bytes);
    } catch (const std::bad_alloc &) {
        throw UserError(failure(QCoreApplication::translate("TextFile", "not enough memory")));
    } catch (const UserError &e) {
        // What a failed save found is told with its failure.
        if (notices.isEmpty())
            throw;
        throw UserError(e.description() + QLatin1String("\n\n") + notices.join(QLatin1String("\n\n")));
    }
    return notices;
}

} // namespace zorva::notebook
