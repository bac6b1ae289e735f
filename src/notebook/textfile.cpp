#include "textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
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

// Qt refuses a directory before the system is asked, with a message of its
// own; give the one the system gives for it.
QString directoryMessage()
{
    return qt_error_string(EISDIR) + QStringLiteral(" (errno %1)").arg(EISDIR);
}

} // namespace

QString readTextFile(const QString &path, QTextCodec *codec)
{
    const QString failure = QStringLiteral("Cannot open %1: ").arg(quoted(path));
    const QFileInfo info(path);
    if (info.isDir())
        throw TextFileError(failure + directoryMessage());
    // Opening a FIFO blocks until someone writes to it, and a device such as
    // /dev/zero never ends: only regular files hold documents.
    if (info.exists() && !info.isFile())
        throw TextFileError(failure + QStringLiteral("not a regular file"));
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int error = errno;
        throw TextFileError(failure + systemMessage(file, error));
    }
    if (file.size() > maxFileBytes) {
        throw TextFileError(failure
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
        throw TextFileError(failure + QStringLiteral("not enough memory to hold the text"));
    }
    const int error = errno;
    if (file.error() != QFileDevice::NoError)
        throw TextFileError(failure + systemMessage(file, error));
    file.close();
    try {
        return decodeText(bytes, codec);
    } catch (const TextFileError &e) {
        throw TextFileError(failure + e.description());
    } catch (const std::bad_alloc &) {
        throw TextFileError(failure + QStringLiteral("not enough memory to hold the text"));
    }
}

void writeTextFile(const QString &path, const QString &text, QTextCodec *codec)
{
    const QString failure = QStringLiteral("Cannot save %1: ").arg(quoted(path));
    QByteArray bytes;
    try {
        bytes = encodeText(text, codec);
    } catch (const TextFileError &e) {
        throw TextFileError(failure + e.description());
    } catch (const std::bad_alloc &) {
        throw TextFileError(failure + QStringLiteral("not enough memory to encode the text"));
    }

    if (QFileInfo(path).isDir())
        throw TextFileError(failure + directoryMessage());
    // The target is replaced only by commit(), after the new content has
    // been written and synced; until then the former file stays in place.
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int error = errno;
        throw TextFileError(failure + systemMessage(file, error));
    }
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // A short write (a file size limit, a disk that just filled up) is
        // followed by another call, which then reports the reason.
        errno = 0;
        const qint64 written = file.write(data, left);
        const int error = errno;
        if (written <= 0) {
            const QString message = systemMessage(file, error);
            file.cancelWriting();
            throw TextFileError(failure + message);
        }
        data += written;
        left -= written;
    }
    errno = 0;
    if (!file.commit()) {
        const int error = errno;
        throw TextFileError(failure + systemMessage(file, error));
    }
}

} // namespace zorva::notebook
