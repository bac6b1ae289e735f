#pragma once

#include <QByteArray>

#include <cerrno>
#include <functional>

#include <sys/types.h>

// The system calls of a save on open files: writes that go on after a
// short one, reads that go on after a signal, copies between files, syncs.
// Each returns 0 or the error number of the call that failed, and says
// nothing in words: the caller tells what failed.
namespace zorva::notebook {

// A positioned write with the contract of pwrite(2), through which every
// byte of a save reaches a file: the new text, the copy of the former
// content and, should it be needed, that content written back. A write may
// be short; the caller goes on from where it stopped.
using PositionedWrite = std::function<ssize_t(int fd, const void *data, size_t size, off_t offset)>;

// fsync(2) of a file or a directory, or fdatasync(2) of a file when
// `dataOnly` is set; 0, or -1 with errno set.
using FileSync = std::function<int(int fd, bool dataOnly)>;

// An open file that is closed when it goes out of scope, unless close()
// was called (which reports the outcome).
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    ~FileDescriptor();
    bool close();
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int fd = -1;
};

// One step of a chain of system calls: `error` is the outcome of the steps
// before (0 or an error number), and `step`, a call that returns 0 or -1
// with errno set, runs only when they succeeded. Returns 0 or the error
// number of the first step that failed.
template <typename Step>
int nextStep(int error, Step &&step)
{
    if (error != 0)
        return error;
    return step() == 0 ? 0 : errno;
}

// Writes `size` bytes from `data` at `offset` onwards through `write`. A
// short write (a size limit, a disk that just filled up) is followed by
// another call, which then fails with the reason. Returns 0 or the error
// number; `done`, where given, counts the bytes written.
int writeAll(const PositionedWrite &write, int fd, const char *data, size_t size, off_t offset,
             size_t *done = nullptr);

// Copies the first `size` bytes of `from` to the same offsets of `to`.
// With `skipHoles` the holes of a sparse file are not read or written (the
// caller gives `to` its length afterwards, and a new file reads zero
// there). Returns 0 or the error number.
int copyContent(int from, int to, off_t size, const PositionedWrite &write, bool skipHoles);

// The end of giving `fd` a content of `length` bytes: `written` is the
// outcome of writing it (0 or an error number); after a write that
// succeeded the file is cut to `length` and synced (its data only with
// `dataOnly`). Returns 0 or the error number of the first step that failed.
int finishWrite(int written, int fd, off_t length, const FileSync &sync, bool dataOnly);

// Whether the `size` bytes of the file `fd` from `offset` on are still
// those of `bytes`: 0 when they are, ECANCELED when they differ, or the
// error number of a read that failed.
int checkStillHolds(int fd, const QByteArray &bytes, size_t size, off_t offset = 0);

// Whether the files `a` and `b` hold the same bytes: 0 when they do,
// ECANCELED when they differ, or the error number of a read that failed.
int compareContent(int a, int b);

// Opens the directory `directory` (with its slash, empty for the current
// one) for reading, close-on-exec, with `flags` besides; -1 with errno set
// on failure.
int openDirectory(const QByteArray &directory, int flags = 0);

// Syncs the directory `directory` (with its slash), so that a name made,
// removed or renamed in it survives a power cut. A directory this user
// cannot open for reading, or a file system that syncs no directory,
// leaves it to the system. Returns 0 or the error number of a sync that
// failed.
int syncDirectory(const FileSync &sync, const QByteArray &directory);

} // namespace zorva::notebook
