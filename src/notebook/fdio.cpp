/*
 * Carries out positioned reads, writes, copies, comparisons and syncs on open descriptors. Writes
 * and syncs go through the callables passed in, while reads go straight to pread(). Reads and
 * writes name their offset, so the descriptor's file position does not matter to them; only the
 * search for holes moves it. copyContent() hands each buffer it reads to writeAll(),
 * compareContent() hands its own to checkStillHolds(), and finishWrite() takes the outcome of a
 * write and goes on to cut and sync the file.
 */
#include "notebook/fdio.h"

#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace zorva::notebook {

namespace {

// Files copied, and compared, through a buffer of this size.
constexpr size_t copyChunk = size_t(1) << 20;

// Reads up to `size` bytes at `offset`; the count, or -1 with errno set.
ssize_t readSome(int fd, char *data, size_t size, off_t offset)
{
    for (;;) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (fd >= 0)
        ::close(fd);
}

bool FileDescriptor::close()
{
    const int result = ::close(fd);
    // Cleared even when ::close() failed: Linux frees the number regardless and may give it to
    // another file, which the destructor must not close.
    fd = -1;
    return result == 0;
}

int writeAll(const PositionedWrite &write, int fd, const char *data, size_t size, off_t offset, size_t *done)
{
    // With 10 bytes at offset 100 and a write that takes 6, the next call gets 4 bytes at offset
    // 106. `done` is added to and never reset, so the caller sets its start value, and after an
    // error it still tells how much went out.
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
        if (done)
            *done += size_t(n);
    }
    return 0;
}

int copyContent(int from, int to, off_t size, const PositionedWrite &write, bool skipHoles)
{
    QByteArray buffer(int(copyChunk), Qt::Uninitialized);
    off_t position = 0;
    while (position < size) {
        off_t end = size;
        // With size 20480 and data only from 8192 to 12288, position jumps to 8192 and end becomes
        // 12288; the next round gets ENXIO and stops. If SEEK_DATA fails for another reason, end
        // stays at size and the rest is copied whole.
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

int finishWrite(int written, int fd, off_t length, const FileSync &sync, bool dataOnly)
{
    // The cut comes before the sync so that the sync covers the new length too; after a failed
    // write neither runs.
    const int error = nextStep(written, [&] { return ::ftruncate(fd, length); });
    return nextStep(error, [&] { return sync(fd, dataOnly); });
}

int checkStillHolds(int fd, const QByteArray &bytes, size_t size, off_t offset)
{
    QByteArray buffer(int(qMin(size, copyChunk)), Qt::Uninitialized);
    for (size_t position = 0; position < size;) {
        const ssize_t n = readSome(fd, buffer.data(), qMin(size - position, copyChunk), offset + off_t(position));
        if (n < 0)
            return errno;
        // A file that ends too early counts as differing, not as a failed read.
        if (n == 0 || std::memcmp(buffer.constData(), bytes.constData() + position, size_t(n)) != 0)
            return ECANCELED;
        position += size_t(n);
    }
    return 0;
}

int compareContent(int a, int b)
{
    struct stat first {};
    struct stat second {};
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0)
        return errno;
    if (first.st_size != second.st_size)
        return ECANCELED;
    QByteArray one(int(copyChunk), Qt::Uninitialized);
    for (off_t position = 0; position < first.st_size;) {
        const size_t size = size_t(qMin<off_t>(first.st_size - position, off_t(copyChunk)));
        const ssize_t n = readSome(a, one.data(), size, position);
        if (n < 0)
            return errno;
        if (n == 0)
            return ECANCELED; // got shorter meanwhile
        // fromRawData() wraps `one` without copying it, and passing n rather than size compares
        // only what a short read delivered.
        const int error = checkStillHolds(b, QByteArray::fromRawData(one.constData(), int(n)), size_t(n), position);
        if (error != 0)
            return error;
        position += n;
    }
    return 0;
}

int openDirectory(const QByteArray &directory, int flags)
{
    return ::open(directory.isEmpty() ? "." : directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

int syncDirectory(const FileSync &sync, const QByteArray &directory)
{
    const int fd = openDirectory(directory);
    if (fd < 0)
        return 0;
    // errno is read before ::close(), which could overwrite it.
    int error = sync(fd, false) == 0 ? 0 : errno;
    ::close(fd);
    // A file system that syncs no directory says so.
    if (error == EINVAL || error == EROFS || error == ENOSYS || error == EOPNOTSUPP)
        error = 0;
    return error;
}

} // namespace zorva::notebook
