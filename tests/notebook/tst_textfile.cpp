// The text file rules on their own: strict decoding and encoding, line
// ends, what reaches the disk, what each kind of target keeps, what a
// crash during a save leaves, and the descriptions of failures.
#include "notebook/textfile.h"

#include "testsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using zorva::UserError;
using zorva::test::readBytes;
using zorva::test::writeBytes;

namespace {

QTextCodec *codec(const QByteArray &name)
{
    QTextCodec *c = QTextCodec::codecForName(name);
    if (!c)
        qFatal("no codec %s", name.constData());
    return c;
}

// Every expected fragment must appear in the description.
void expectFragments(const QString &description, const QStringList &fragments)
{
    for (const QString &f : fragments)
        QVERIFY2(description.contains(f), qPrintable(description + " -- lacks: " + f));
}

} // namespace

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void decodeRejects_data();
    void decodeRejects();
    void encode_data();
    void encode();
    void encodeRejects_data();
    void encodeRejects();
    void readFailures_data();
    void readFailures();
    void hugeFileIsRefusedNotEmptied();
    void saveTargets_data();
    void saveTargets();
    void crashLeavesAWholeText_data();
    void crashLeavesAWholeText();
    void concurrentSavesInPlace_data();
    void concurrentSavesInPlace();
    void secondSaveTakesTheLengthAfterItsWait();
    void lockedFileIsNotWrittenInPlace();
    void secondSaveInsideTheFirst();
    void saveMechanisms_data();
    void saveMechanisms();
    void copiesInTheCacheNameTheirFile();
    void openWaitsForASaveInPlace_data();
    void openWaitsForASaveInPlace();
    void killedBeforeItsRename_data();
    void killedBeforeItsRename();
    void leaseIsWaitedFor_data();
    void leaseIsWaitedFor();

private:
    QTemporaryDir m_dir;
};

void TestTextFile::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");

    QTest::newRow("LF") << QByteArray("one\ntwo\n") << QByteArray("UTF-8") << "one\ntwo\n";
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << QByteArray("UTF-8") << "one\ntwo\n";
    QTest::newRow("lone CR") << QByteArray("one\rtwo") << QByteArray("UTF-8") << "one\ntwo";
    // CR CR LF is a lone CR and then a CR LF: two line ends, not one or three.
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("UTF-8") << "a\n\nb";
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << QByteArray("UTF-8") << "a\n\nb";
    QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8") << QString();
    QTest::newRow("no final line end") << QByteArray("last") << QByteArray("UTF-8") << "last";
    QTest::newRow("UTF-8 letters")
            << QByteArray("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80") << QByteArray("UTF-8")
            << QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80");
    // Kept, so that a save gives back the bytes the file had.
    QTest::newRow("UTF-8 BOM kept") << QByteArray("\xef\xbb\xbfhi") << QByteArray("UTF-8")
                                    << QString(QChar(0xfeff)) + "hi";
    QTest::newRow("Latin-1 high bytes") << QByteArray("caf\xe9\xff") << QByteArray("ISO-8859-1")
                                        << QString::fromUtf8("caf\xc3\xa9\xc3\xbf");
    QTest::newRow("Latin-9 euro") << QByteArray("\xa4") << QByteArray("ISO-8859-15")
                                  << QString(QChar(0x20ac));
}

void TestTextFile::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);

    QCOMPARE(zorva::notebook::decodeText(bytes, ::codec(codec)), text);

    const QString path = m_dir.filePath(QStringLiteral("decode.txt"));
    QVERIFY(writeBytes(path, bytes));
    QCOMPARE(zorva::notebook::readTextFile(path, ::codec(codec)), text);
}

void TestTextFile::decodeRejects_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QStringList>("fragments");

    QTest::newRow("invalid start byte")
            << QByteArray("ab\xff") << QByteArray("UTF-8")
            << QStringList{"0xFF", "offset 2", "line 1, column 3", "UTF-8", "cannot begin"};
    QTest::newRow("bad continuation")
            << QByteArray("x\n\xc3(") << QByteArray("UTF-8")
            << QStringList{"0xC3", "offset 2", "line 2, column 1", "do not complete"};
    QTest::newRow("overlong NUL") << QByteArray("\xc0\x80") << QByteArray("UTF-8")
                                  << QStringList{"0xC0", "offset 0", "line 1, column 1"};
    QTest::newRow("encoded surrogate") << QByteArray("ok\xed\xa0\x80") << QByteArray("UTF-8")
                                       << QStringList{"0xED", "offset 2"};
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QByteArray("UTF-8")
                                     << QStringList{"0xF4", "offset 0"};
    QTest::newRow("cut off at the end")
            << QByteArray("price \xe2\x82") << QByteArray("UTF-8")
            << QStringList{"0xE2", "offset 6", "line 1, column 7", "ends inside"};
    // Lines end at CR LF and at a lone CR alike; columns count characters,
    // not bytes.
    QTest::newRow("position after CR LF and CR")
            << QByteArray("a\r\nb\rc\xc3\xa9\xfe") << QByteArray("UTF-8")
            << QStringList{"0xFE", "offset 8", "line 3, column 3"};
    QTest::newRow("US-ASCII high byte")
            << QByteArray("plain\ncaf\xe9") << QByteArray("US-ASCII")
            << QStringList{"0xE9", "offset 9", "line 2, column 4", "US-ASCII"};
}

void TestTextFile::decodeRejects()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, codec);
    QFETCH(QStringList, fragments);

    try {
        const QString text = zorva::notebook::decodeText(bytes, ::codec(codec));
        QFAIL(qPrintable("decoded as " + text));
    } catch (const UserError &e) {
        expectFragments(e.description(), fragments);
    }

    // Through a file the description also names the file.
    const QString path = m_dir.filePath(QStringLiteral("bad.txt"));
    QVERIFY(writeBytes(path, bytes));
    try {
        zorva::notebook::readTextFile(path, ::codec(codec));
        QFAIL("read succeeded");
    } catch (const UserError &e) {
        expectFragments(e.description(), fragments + QStringList{path});
    }
}

void TestTextFile::encode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no line end added") << "a\nb" << QByteArray("UTF-8") << QByteArray("a\nb");
    QTest::newRow("final line end kept") << "a\n" << QByteArray("UTF-8") << QByteArray("a\n");
    QTest::newRow("empty") << QString() << QByteArray("UTF-8") << QByteArray();
    QTest::newRow("UTF-8 without BOM") << QString::fromUtf8("\xc3\xa9t\xc3\xa9")
                                       << QByteArray("UTF-8") << QByteArray("\xc3\xa9t\xc3\xa9");
    QTest::newRow("astral character") << QString::fromUtf8("\xf0\x9f\x98\x80")
                                      << QByteArray("UTF-8") << QByteArray("\xf0\x9f\x98\x80");
    QTest::newRow("Latin-1") << QString::fromUtf8("caf\xc3\xa9\n") << QByteArray("ISO-8859-1")
                             << QByteArray("caf\xe9\n");
    QTest::newRow("Latin-9 euro") << QString(QChar(0x20ac)) << QByteArray("ISO-8859-15")
                                  << QByteArray("\xa4");
}

void TestTextFile::encode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codec);
    QFETCH(QByteArray, bytes);

    QCOMPARE(zorva::notebook::encodeText(text, ::codec(codec)), bytes);

    const QString path = m_dir.filePath(QStringLiteral("encode.txt"));
    zorva::notebook::writeTextFile(path, text, ::codec(codec));
    QCOMPARE(readBytes(path), bytes);
}

void TestTextFile::encodeRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QStringList>("fragments");

    QTest::newRow("euro in Latin-1")
            << QString::fromUtf8("first\nab\xe2\x82\xac") << QByteArray("ISO-8859-1")
            << QStringList{"U+20AC", "line 2, column 3", "ISO-8859-1", "cannot be represented"};
    // The column counts the emoji before it as one character.
    QTest::newRow("after an astral character")
            << QString::fromUtf8("\xf0\x9f\x98\x80x") << QByteArray("ISO-8859-15")
            << QStringList{"U+1F600", "line 1, column 1"};
    QTest::newRow("e acute in US-ASCII") << QString::fromUtf8("caf\xc3\xa9") << QByteArray("US-ASCII")
                                         << QStringList{"U+00E9", "column 4", "US-ASCII"};
    QTest::newRow("typographic quote in Windows-1252 is fine, fullwidth A is not")
            << QString::fromUtf8("\xe2\x80\x9c\xef\xbc\xa1") << QByteArray("windows-1252")
            << QStringList{"U+FF21", "column 2"};
    QTest::newRow("unpaired surrogate in UTF-8")
            << QString("ab") + QChar(0xd800) + "c" << QByteArray("UTF-8")
            << QStringList{"U+D800", "column 3", "UTF-8"};
    QTest::newRow("unpaired surrogate at the end")
            << QString("ab") + QChar(0xd83d) << QByteArray("UTF-8")
            << QStringList{"U+D83D", "column 3"};
}

void TestTextFile::encodeRejects()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, codec);
    QFETCH(QStringList, fragments);

    try {
        const QByteArray bytes = zorva::notebook::encodeText(text, ::codec(codec));
        QFAIL(qPrintable("encoded as " + bytes.toHex()));
    } catch (const UserError &e) {
        expectFragments(e.description(), fragments);
    }

    // Nothing reaches an existing file: its bytes stay as they were.
    const QString path = m_dir.filePath(QStringLiteral("kept.txt"));
    QVERIFY(writeBytes(path, "former\r\n"));
    try {
        zorva::notebook::writeTextFile(path, text, ::codec(codec));
        QFAIL("write succeeded");
    } catch (const UserError &e) {
        expectFragments(e.description(), fragments + QStringList{path});
    }
    QCOMPARE(readBytes(path), QByteArray("former\r\n"));
}

void TestTextFile::readFailures_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QStringList>("fragments");

    QTest::newRow("missing") << "missing.txt"
                             << QStringList{"No such file or directory", "(errno 2)"};
    QTest::newRow("parent is a file") << "plain.txt/inner.txt"
                                      << QStringList{"Not a directory", "(errno 20)"};
    QTest::newRow("directory") << "folder" << QStringList{"Is a directory", "(errno 21)"};
    // Opening a FIFO for reading would wait for a writer without end.
    QTest::newRow("FIFO") << "pipe" << QStringList{"not a regular file"};
    // A regular file by its mode whose read waits for the kernel's next
    // message.
    QTest::newRow("/proc/kmsg") << "/proc/kmsg" << QStringList{"reading it would wait"};
}

void TestTextFile::readFailures()
{
    QFETCH(QString, relative);
    QFETCH(QStringList, fragments);

    if (relative.startsWith(QLatin1String("/proc/")) && (::geteuid() != 0 || !QFile::exists(relative)))
        QSKIP("only root may open /proc/kmsg, where there is one");
    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("plain.txt")), "x"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    const QByteArray pipe = QFile::encodeName(m_dir.filePath(QStringLiteral("pipe")));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0 || errno == EEXIST);
    const QString path = relative.startsWith(QLatin1Char('/')) ? relative : m_dir.filePath(relative);
    try {
        zorva::notebook::readTextFile(path, codec("UTF-8"));
        QFAIL("read succeeded");
    } catch (const UserError &e) {
        expectFragments(e.description(), fragments + QStringList{path});
    }
}

// Beyond QByteArray's limit QIODevice::readAll returns nothing at all; taken
// as an empty document, a later save would empty the file.
void TestTextFile::hugeFileIsRefusedNotEmptied()
{
    const QString path = m_dir.filePath(QStringLiteral("huge.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (!f.resize(qint64(3) << 30))
        QSKIP("this filesystem cannot hold a sparse 3 GiB file");
    f.close();
    try {
        const QString text = zorva::notebook::readTextFile(path, codec("UTF-8"));
        QFAIL(qPrintable(QStringLiteral("read %1 characters").arg(text.size())));
    } catch (const UserError &e) {
        expectFragments(e.description(), {path, "too large"});
    }
}

namespace {

// Who a row needs: most need no root and are saved by an ordinary user
// (when the test runs as root, by a child process that has become the user
// nobody); some need root to set the target up but are saved by such a
// user; a few need root to save.
enum Needs { NoRoot, RootSetup, RootSave };

// What becomes of the file's inode: written in place, replaced by a new
// file, or either.
enum Inode { SameInode, NewInode, AnyInode };

// The injected writer: pwrite, or one that breaks off on the target (the
// first call to it writes five bytes, the second fails as a failing disk
// would, and so may every later one).
enum Writer { PlainWrite, BreakMidway, BreakWithWriteBack, BreakAfterAnotherWrite };

// What another program writes to the file in the row BreakAfterAnotherWrite.
const QByteArray anotherProgramsBytes("written by another program");

const uid_t nobodyUid = 65534;
const gid_t nogroupGid = 65534;
// A group the user nobody is not in.
const gid_t foreignGid = 4242;

// One call of the writer: which file (by inode), its mode at that moment,
// and where.
struct WriteCall
{
    quint64 inode;
    quint32 mode;
    qint64 offset;
    qint64 size;
    char name[NAME_MAX + 2]; // the file's name in its directory, cut short beyond NAME_MAX + 1
};

struct FileDescriptorGuard
{
    int fd = -1;
    ~FileDescriptorGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct SaveOutcome
{
    bool saved = false;
    QString description;
    QVector<WriteCall> calls;
};

// A writer that records each call and breaks off as `kind` says on the
// file with inode `target`.
zorva::notebook::PositionedWrite recordingWriter(Writer kind, quint64 target, QVector<WriteCall> *calls)
{
    auto targetCalls = std::make_shared<int>(0);
    return [=](int fd, const void *data, size_t size, off_t offset) -> ssize_t {
        struct stat st {};
        ::fstat(fd, &st);
        WriteCall call{quint64(st.st_ino), quint32(st.st_mode & 07777), qint64(offset), qint64(size), {}};
        char link[PATH_MAX + 1] = {};
        const QByteArray fdPath = "/proc/self/fd/" + QByteArray::number(fd);
        if (::readlink(fdPath.constData(), link, PATH_MAX) > 0) {
            const char *slash = std::strrchr(link, '/');
            const char *base = slash ? slash + 1 : link;
            std::memcpy(call.name, base, qMin(std::strlen(base), sizeof call.name - 1));
        }
        calls->append(call);
        if (kind != PlainWrite && quint64(st.st_ino) == target) {
            const int count = ++*targetCalls;
            if (count == 1)
                return ::pwrite(fd, data, qMin<size_t>(size, 5), offset);
            if (count == 2 && kind == BreakAfterAnotherWrite)
                ::pwrite(fd, anotherProgramsBytes.constData(), size_t(anotherProgramsBytes.size()), 0);
            if (count == 2 || kind == BreakWithWriteBack) {
                errno = EIO;
                return -1;
            }
        }
        return ::pwrite(fd, data, size, offset);
    };
}

bool writeFully(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool readFully(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Saves `text` to `path` with the writer `kind` under a file size limit
// (0: none), as this process or, when `asUser` is set and this process is
// root, in a child process that has become that user.
SaveOutcome runSave(const QString &path, const QString &text, Writer kind, quint64 target, rlim_t sizeLimit,
                    std::optional<std::pair<uid_t, gid_t>> asUser)
{
    auto save = [&](SaveOutcome *outcome) {
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (sizeLimit) {
            rlimit limited = saved;
            limited.rlim_cur = sizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        try {
            zorva::notebook::SaveCalls calls;
            calls.write = recordingWriter(kind, target, &outcome->calls);
            zorva::notebook::writeTextFile(path, text, codec("UTF-8"), calls);
            outcome->saved = true;
        } catch (const UserError &e) {
            outcome->description = e.description();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    };

    SaveOutcome outcome;
    if (!asUser || ::geteuid() != 0) {
        save(&outcome);
        return outcome;
    }
    int report[2];
    if (::pipe(report) != 0)
        qFatal("pipe: %s", std::strerror(errno));
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(asUser->second, asUser->second, asUser->second) != 0
            || ::setresuid(asUser->first, asUser->first, asUser->first) != 0)
            ::_exit(3);
        SaveOutcome result;
        save(&result);
        const QByteArray description = result.description.toUtf8();
        const qint32 sizes[3] = {result.saved, qint32(description.size()), qint32(result.calls.size())};
        const bool ok = writeFully(report[1], sizes, sizeof sizes)
                        && writeFully(report[1], description.constData(), size_t(description.size()))
                        && writeFully(report[1], result.calls.constData(),
                                      size_t(result.calls.size()) * sizeof(WriteCall));
        ::_exit(ok ? 0 : 4);
    }
    ::close(report[1]);
    qint32 sizes[3] = {};
    QByteArray description;
    if (readFully(report[0], sizes, sizeof sizes)) {
        description.resize(sizes[1]);
        outcome.calls.resize(sizes[2]);
        if (!readFully(report[0], description.data(), size_t(description.size()))
            || !readFully(report[0], outcome.calls.data(), size_t(sizes[2]) * sizeof(WriteCall)))
            outcome.description = QStringLiteral("<the saving child sent a broken report>");
        else
            outcome.description = QString::fromUtf8(description);
        outcome.saved = sizes[0];
    } else {
        outcome.description = QStringLiteral("<the saving child could not become the user>");
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return outcome;
}

struct stat statOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        st.st_mode = 0;
    return st;
}

// What the link at `path` holds; empty for anything else.
QByteArray linkText(const QString &path)
{
    char text[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return n > 0 ? QByteArray(text, int(n)) : QByteArray();
}

bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A file's bytes, also where the owner has no read permission.
QByteArray contentOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArray("<missing>");
    if (!S_ISREG(st.st_mode))
        return QByteArray("<not a regular file>");
    if (S_ISREG(st.st_mode) && !(st.st_mode & S_IRUSR) && st.st_uid == ::geteuid()) {
        chmodPath(path, (st.st_mode & 07777) | S_IRUSR);
        const QByteArray bytes = readBytes(path);
        chmodPath(path, st.st_mode & 07777);
        return bytes;
    }
    return readBytes(path);
}

QByteArray attribute(const QString &path, const char *name)
{
    QByteArray value(4096, '\0');
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return n < 0 ? QByteArray("<none>") : value.left(int(n));
}

// The names of the extended attributes of the file at `path`, sorted.
QByteArrayList attributeNames(const QString &path)
{
    char names[4096];
    const ssize_t size = ::listxattr(QFile::encodeName(path).constData(), names, sizeof names);
    QByteArrayList list;
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1)
        list << QByteArray(names + at);
    std::sort(list.begin(), list.end());
    return list;
}

// A POSIX access ACL in the kernel's xattr form: owner rw, the user nobody
// r, owning group `group`, mask `mask`, others nothing.
QByteArray accessAcl(quint16 group, quint16 mask)
{
    QByteArray acl;
    auto put32 = [&](quint32 v) { acl.append(reinterpret_cast<const char *>(&v), 4); };
    auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(reinterpret_cast<const char *>(&tag), 2);
        acl.append(reinterpret_cast<const char *>(&perm), 2);
        put32(id);
    };
    put32(2);                       // version
    entry(0x01, 6, quint32(-1));    // user::rw-
    entry(0x02, 4, nobodyUid);      // user:nobody:r--
    entry(0x04, group, quint32(-1)); // group::
    entry(0x10, mask, quint32(-1)); // mask::
    entry(0x20, 0, quint32(-1));    // other::---
    return acl;
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The user's own files beside "target", named much as a save names its
// temporary files, each holding its own name: one named exactly so, and
// (when the test runs as root) one of another user.
QStringList lookAlikes(const QString &folder, const std::function<void(const QString &)> &own)
{
    QStringList made;
    for (const char *name : {".target.archive", ".target.default", ".target.1234567", ".target.backup1",
                             ".target.zorva-hq-save.abc1234", ".target.release"}) {
        const QString at = folder + QLatin1Char('/') + QLatin1String(name);
        if (!writeBytes(at, QByteArray("the user's own ") + name))
            return {};
        if (std::strcmp(name, ".target.release") != 0)
            own(at);
        else if (::geteuid() != 0 || ::chown(QFile::encodeName(at).constData(), 12345, 12345) != 0)
            QFile::remove(at);
        if (QFile::exists(at))
            made << at;
    }
    return made;
}

// Runs a save of `path` that is killed at its first write, in a child
// process that has become `user` when this process is root: whatever it
// made beside the file stays as a crash leaves it. Returns the new names.
QStringList leaveKilledSave(const QString &path, uid_t user, gid_t group)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList before = entriesOf(folder);
    // A child draws the random numbers this process would draw next: each
    // child's names differ from the last one's only if this process draws.
    QRandomGenerator::global()->generate();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0
            && (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0
                || ::setresuid(user, user, user) != 0))
            ::_exit(3);
        zorva::notebook::SaveCalls calls;
        calls.write = [](int, const void *, size_t, off_t) -> ssize_t { ::_exit(9); };
        try {
            zorva::notebook::writeTextFile(path, QStringLiteral("the text of a killed save"), codec("UTF-8"), calls);
        } catch (const UserError &) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QStringList made;
    for (const QString &name : entriesOf(folder)) {
        if (!before.contains(name))
            made << folder + QLatin1Char('/') + name;
    }
    return made;
}

// Copies a file with its user attributes, as cp --preserve=xattr does.
bool copyWithAttributes(const QString &from, const QString &to)
{
    if (!writeBytes(to, readBytes(from)))
        return false;
    const QByteArray source = QFile::encodeName(from);
    char names[4096];
    const ssize_t size = ::listxattr(source.constData(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1) {
        const QByteArray value = attribute(from, names + at);
        if (::setxattr(QFile::encodeName(to).constData(), names + at, value.constData(), size_t(value.size()), 0)
            != 0)
            return false;
    }
    return size >= 0;
}

// Removes the file at `path` and makes it again with the same bytes and
// user attributes, as a restore by tar --xattrs does; where the file
// system reuses inode numbers, the new file gets the old one's. False when
// it cannot be done.
bool restoreAsTarDoes(const QString &path, const std::function<void(const QString &)> &own)
{
    const QByteArray bytes = readBytes(path);
    const QByteArray name = QFile::encodeName(path);
    char names[4096];
    const ssize_t size = ::listxattr(name.constData(), names, sizeof names);
    if (size < 0)
        return false;
    QVector<QPair<QByteArray, QByteArray>> attributes;
    for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1)
        attributes.append({QByteArray(names + at), attribute(path, names + at)});
    if (::unlink(name.constData()) != 0 || !writeBytes(path, bytes))
        return false;
    own(path);
    for (const auto &a : attributes) {
        if (::setxattr(name.constData(), a.first.constData(), a.second.constData(), size_t(a.second.size()), 0)
            != 0)
            return false;
    }
    return true;
}

// The setting fs.protected_symlinks: -1 when it cannot be read.
int protectedSymlinks()
{
    QFile setting(QStringLiteral("/proc/sys/fs/protected_symlinks"));
    if (!setting.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int value = setting.readAll().trimmed().toInt(&ok);
    return ok ? value : -1;
}

// A directory made append-only (it takes new names and gives none up) for
// as long as this lives.
struct AppendOnly
{
    QByteArray at;
    bool set(const QString &directory)
    {
        const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                          && (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0)
            ::close(fd);
        if (done)
            at = QFile::encodeName(directory);
        return done;
    }
    ~AppendOnly()
    {
        const int fd = at.isEmpty() ? -1 : ::open(at.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_APPEND_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
};

// Runs `program` (found on PATH or in the system's sbin directories) with
// `arguments`; its output, or why it did not end with status 0, in `why`.
bool runTool(const QString &program, const QStringList &arguments, QString *why)
{
    const QString found = QStandardPaths::findExecutable(program).isEmpty()
                                  ? QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"})
                                  : QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        *why = program + QStringLiteral(" is not installed");
        return false;
    }
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(found, arguments);
    const bool ended = tool.waitForFinished(30000);
    *why = program + QStringLiteral(": ") + QString::fromLocal8Bit(tool.readAll()).trimmed();
    return ended && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Undoes a mount made for a row when the row ends.
struct Mounted
{
    QByteArray at;
    bool fuse = false; // mounted by a FUSE program, which an ordinary user unmounts with fusermount
    ~Mounted()
    {
        if (at.isEmpty())
            return;
        QString why;
        if (::umount2(at.constData(), MNT_DETACH) != 0 && fuse)
            runTool(QStringLiteral("fusermount"), {"-u", "-z", QFile::decodeName(at)}, &why);
    }
};

// Puts HOME and XDG_CACHE_HOME back as they were when it was made.
struct EnvironmentGuard
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const bool hadCache = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    ~EnvironmentGuard()
    {
        qputenv("HOME", home);
        if (hadCache)
            qputenv("XDG_CACHE_HOME", cache);
        else
            qunsetenv("XDG_CACHE_HOME");
    }
};

// Every name under `folder`, with its owner and mode, one a line.
QStringList treeOf(const QString &folder)
{
    QStringList lines;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString at = it.next();
        const struct stat st = statOf(at);
        lines << QStringLiteral("%1 %2 %3").arg(at).arg(st.st_uid).arg(st.st_mode, 0, 8);
    }
    lines.sort();
    return lines;
}

// One row's target as its set-up makes it: the user who saves, the files
// and links around "target" in the row's folder, and what the checks after
// the save must know of them. Every row saves `newText` to `path` (through
// a link where the row makes one) over `formerBytes`.
struct SaveFixture
{
    SaveFixture(const QTemporaryDir &rowDir, const QString &folder, bool root, uid_t saver, gid_t saverGroup)
        : rowDir(rowDir), folder(folder), root(root), saver(saver), saverGroup(saverGroup)
    {
    }

    // Gives `at` to the user who saves (when the test runs as root).
    void own(const QString &at)
    {
        if (root)
            QCOMPARE(::lchown(QFile::encodeName(at).constData(), saver, saverGroup), 0);
    }
    // A file holding the former bytes, of `owner` (or the user who saves)
    // and of `mode`.
    void makeFile(const QString &at)
    {
        QVERIFY(writeBytes(at, formerBytes));
        if (owner)
            QCOMPARE(::chown(QFile::encodeName(at).constData(), owner->first, owner->second), 0);
        else
            own(at);
        QVERIFY(chmodPath(at, mode));
    }
    // A second hard link to `at`.
    void linkTo(const QString &at)
    {
        otherName = folder + QStringLiteral("/second name");
        QCOMPARE(::link(QFile::encodeName(at).constData(), QFile::encodeName(otherName).constData()), 0);
    }
    // The row cannot be set up here: it is skipped with `reason`.
    void skip(const QString &reason) { skipReason = reason; }

    const QTemporaryDir &rowDir;
    const QString folder;
    const bool root;
    // The user who saves, and owns the row's folder and files.
    const uid_t saver;
    const gid_t saverGroup;

    QByteArray formerBytes{"former content\r\nof the file\r\n"};
    // Longer than the former bytes, so a write in place grows the file.
    QString newText = QStringLiteral("new text\nsecond line of the new text\nthird\n");
    QString path = folder + QStringLiteral("/target");
    // The file that holds the content, and its other name where there is one.
    QString content = path;
    QString otherName;
    mode_t mode = 0644;
    std::optional<std::pair<uid_t, gid_t>> owner;
    const char *attributeName = nullptr;
    QByteArray attributeValue;
    Writer writer = PlainWrite;
    rlim_t sizeLimit = 0;
    QStringList stale;
    QStringList kept;    // the user's files beside it, each holding what it held
    QStringList created; // the names the save makes: a new file, where there are any
    // The row's own checks after the save.
    mode_t folderModeAfterSave = 0;   // the folder's mode restored first, where set
    mode_t mayLose = 0;               // mode bits the system may clear
    bool leadsToContent = false;      // the link at `path` resolves to `content`
    bool directoryAcl = false;        // the folder gives new files an ACL the file must not take
    bool refusedBeforeWriting = false; // where refused, no byte reached the file
    bool copyInCache = false;         // the copy of the former content went to the cache directory
    QString skipReason;
    QString untouched;                // a tree the save leaves exactly as it was
    bool fixedModes = false;          // every file has the mode the file system gives it
    QString fatMount;                 // how the FAT image was mounted
    FileDescriptorGuard lockedStaleFd;
    EnvironmentGuard environment;
    Mounted mounted;
    AppendOnly appendOnly;
};

using SetUp = void (*)(SaveFixture &);

// nobody:nogroup, 0640, saved by root.
void otherOwner(SaveFixture &f)
{
    f.mode = 0640;
    f.owner = std::make_pair(nobodyUid, nogroupGid);
    f.makeFile(f.path);
}

// root's 0666 file, saved by an ordinary user.
void otherOwnerAsUser(SaveFixture &f)
{
    f.mode = 0666;
    f.owner = std::make_pair(uid_t(0), gid_t(0));
    QVERIFY(chmodPath(f.folder, 0777));
    f.makeFile(f.path);
}

void secondHardLink(SaveFixture &f)
{
    f.makeFile(f.path);
    f.linkTo(f.path);
}

// A writable file in a directory that takes no new file.
void readOnlyDirectory(SaveFixture &f)
{
    f.makeFile(f.path);
    QVERIFY(chmodPath(f.folder, 0555));
    f.folderModeAfterSave = 0755;
    f.copyInCache = true;
}

void symbolicLink(SaveFixture &f)
{
    f.mode = 0640;
    f.content = f.folder + QStringLiteral("/real.txt");
    f.makeFile(f.content);
    QVERIFY(QFile::link(QStringLiteral("real.txt"), f.path));
    f.own(f.path);
    f.otherName = f.content;
    f.leadsToContent = true;
}

// A link to a file still to be made, through a second link:
// target -> sub/middle -> ../made.txt, which does not exist yet.
void danglingLink(SaveFixture &f)
{
    f.content = f.folder + QStringLiteral("/made.txt");
    QVERIFY(QDir().mkdir(f.folder + QStringLiteral("/sub")));
    f.own(f.folder + QStringLiteral("/sub"));
    QVERIFY(QFile::link(QStringLiteral("../made.txt"), f.folder + QStringLiteral("/sub/middle")));
    f.own(f.folder + QStringLiteral("/sub/middle"));
    QVERIFY(QFile::link(QStringLiteral("sub/middle"), f.path));
    f.own(f.path);
    f.created << QStringLiteral("made.txt");
}

void fifo(SaveFixture &f)
{
    QCOMPARE(::mkfifo(QFile::encodeName(f.path).constData(), 0644), 0);
    f.own(f.path);
}

// The same device as /dev/null, under a name of the test's own.
void characterDevice(SaveFixture &f)
{
    QCOMPARE(::mknod(QFile::encodeName(f.path).constData(), S_IFCHR | 0644, makedev(1, 3)), 0);
}

void readOnlyFile(SaveFixture &f)
{
    f.mode = 0444;
    f.makeFile(f.path);
}

void userAttribute(SaveFixture &f)
{
    f.makeFile(f.path);
    f.attributeName = "user.zorva.note";
    f.attributeValue = "kept across saves";
}

void accessControlList(SaveFixture &f)
{
    f.mode = 0640;
    f.makeFile(f.path);
    f.attributeName = "system.posix_acl_access";
    f.attributeValue = accessAcl(4, 4);
}

// group::--- under a mask rw-: the mode bits say 0660.
void narrowAccessControlList(SaveFixture &f)
{
    f.mode = 0660;
    f.makeFile(f.path);
    f.attributeName = "system.posix_acl_access";
    f.attributeValue = accessAcl(0, 6);
}

// 04644, saved by its owner.
void setUserId(SaveFixture &f)
{
    f.mode = 04644;
    f.makeFile(f.path);
}

// 02666 of a group its owner is not in. New files in a set-group-ID
// directory take its group, so the new file has the old one's owner and
// group without a chown; only the mode check sees that the system dropped
// the bit. Written in place by a user outside its group, the file loses
// the bit to the system (Linux 6.2 on clears it on write), as it would to
// any program; the new file renamed over it would have lost it to the save.
void setGroupIdOtherGroup(SaveFixture &f)
{
    QCOMPARE(::chown(QFile::encodeName(f.folder).constData(), f.saver, foreignGid), 0);
    QVERIFY(chmodPath(f.folder, 02777));
    f.mode = 02666;
    f.owner = std::make_pair(f.saver, foreignGid);
    f.makeFile(f.path);
    f.mayLose = S_ISGID;
}

// 0200.
void writeOnlyFile(SaveFixture &f)
{
    f.mode = 0200;
    f.makeFile(f.path);
}

void linkedWriteOnlyFile(SaveFixture &f)
{
    f.mode = 0200;
    f.makeFile(f.path);
    f.linkTo(f.path);
}

// A name of 250 bytes.
void longNameNewFile(SaveFixture &f)
{
    f.path = f.folder + QLatin1Char('/') + QString(250, QLatin1Char('n'));
    f.content = f.path;
    f.created << QFileInfo(f.path).fileName();
}

// 84 CJK characters, 252 bytes.
void longNameExistingFile(SaveFixture &f)
{
    f.path = f.folder + QLatin1Char('/') + QString(84, QChar(0x6587));
    f.content = f.path;
    QCOMPARE(QFile::encodeName(QFileInfo(f.path).fileName()).size(), 252);
    f.makeFile(f.path);
}

// A name of 224 bytes in a directory that takes no new file: the copy of
// the former content goes to the cache directory, where its name carries
// a digest of the file's path besides, and must be cut to fit.
void longNameReadOnlyDirectory(SaveFixture &f)
{
    f.path = f.folder + QLatin1Char('/') + QString(224, QLatin1Char('r'));
    f.content = f.path;
    readOnlyDirectory(f);
}

// Killed saves' temporary files lie beside it.
void staleTemporary(SaveFixture &f)
{
    f.makeFile(f.path);
    // One that a save still running holds (it is locked) stays, and so
    // does the user's copy of one, made with its attributes.
    const QStringList locked = leaveKilledSave(f.path, f.saver, f.saverGroup);
    QCOMPARE(locked.size(), 1);
    f.lockedStaleFd.fd = ::open(QFile::encodeName(locked.first()).constData(), O_RDONLY | O_CLOEXEC);
    QCOMPARE(::flock(f.lockedStaleFd.fd, LOCK_EX), 0);
    f.stale = leaveKilledSave(f.path, f.saver, f.saverGroup);
    QCOMPARE(f.stale.size(), 1);
    if (attribute(f.stale.first(), "user.zorva-hq.save") == "<none>")
        return f.skip(QStringLiteral("this file system takes no user attributes, so no file is ever taken for a "
                                     "stale one"));
    const QString copied = f.stale.first().left(f.stale.first().size() - 7) + QStringLiteral("c0pied7");
    QVERIFY(copyWithAttributes(f.stale.first(), copied));
    f.own(copied);
    // Nor does the user's restore of one, under its own name and, as the
    // file system reuses inode numbers, often with its own inode: all the
    // mark says but its birth time.
    const QStringList restored = leaveKilledSave(f.path, f.saver, f.saverGroup);
    QCOMPARE(restored.size(), 1);
    const quint64 inode = quint64(statOf(restored.first()).st_ino);
    QVERIFY(restoreAsTarDoes(restored.first(), [&](const QString &at) { f.own(at); }));
    if (quint64(statOf(restored.first()).st_ino) != inode)
        qInfo("the restored file got another inode here");
    f.kept << locked << copied << restored;
}

// A killed save of the user nobody left its temporary file beside the
// file, which root saves: it may hold nobody's only copy of a text, and
// stays.
void anothersStaleTemporary(SaveFixture &f)
{
    // Open to nobody's save.
    QVERIFY(chmodPath(f.folder, 0777));
    f.mode = 0666;
    f.makeFile(f.path);
    const QStringList left = leaveKilledSave(f.path, nobodyUid, nogroupGid);
    QCOMPARE(left.size(), 1);
    QCOMPARE(statOf(left.first()).st_uid, nobodyUid);
    f.kept << left;
}

// The user's own files named much like a save's lie beside it.
void lookAlikesRename(SaveFixture &f)
{
    f.makeFile(f.path);
    f.kept = lookAlikes(f.folder, [&](const QString &at) { f.own(at); });
}

// ... beside a file with a second hard link.
void lookAlikesInPlace(SaveFixture &f)
{
    f.makeFile(f.path);
    f.linkTo(f.path);
    f.kept = lookAlikes(f.folder, [&](const QString &at) { f.own(at); });
}

// ... where the file is still to be made.
void lookAlikesNewFile(SaveFixture &f)
{
    f.kept = lookAlikes(f.folder, [&](const QString &at) { f.own(at); });
    f.created << QFileInfo(f.path).fileName();
}

// Another user's link in a sticky world-writable directory, saved by root:
// the link is 12345's, in a directory of root's that anyone may add to; it
// leads to a file (or, without `leadsToFile`, a name) only root may write.
void protectedLinkTo(SaveFixture &f, bool leadsToFile)
{
    if (protectedSymlinks() <= 0)
        return f.skip(QStringLiteral("fs.protected_symlinks is off or cannot be read here"));
    QVERIFY(chmodPath(f.folder, 01777));
    f.content = f.rowDir.filePath(leadsToFile ? QStringLiteral("root only") : QStringLiteral("missing"));
    if (leadsToFile) {
        f.mode = 0600;
        f.makeFile(f.content);
    }
    QVERIFY(QFile::link(f.content, f.path));
    QCOMPARE(::lchown(QFile::encodeName(f.path).constData(), 12345, 12345), 0);
}

void protectedLink(SaveFixture &f)
{
    protectedLinkTo(f, true);
}

// ... a link that leads to no file yet.
void protectedDanglingLink(SaveFixture &f)
{
    protectedLinkTo(f, false);
}

// The directory gives each new file an ACL.
void defaultAclDirectory(SaveFixture &f)
{
    f.makeFile(f.path);
    const QByteArray acl = accessAcl(4, 4);
    if (::setxattr(QFile::encodeName(f.folder).constData(), "system.posix_acl_default", acl.constData(),
                   size_t(acl.size()), 0)
        != 0)
        return f.skip(QStringLiteral("this file system takes no default ACL: ") + qt_error_string(errno));
    f.directoryAcl = true;
}

// A directory that takes new names but lets none go (chattr +a).
void makeAppendOnly(SaveFixture &f)
{
    if (!f.appendOnly.set(f.folder))
        f.skip(QStringLiteral("cannot make a directory append-only here: ") + qt_error_string(errno));
}

void appendOnlyDirectory(SaveFixture &f)
{
    f.makeFile(f.path);
    f.copyInCache = true;
    makeAppendOnly(f);
}

// ... where the file is still to be made.
void appendOnlyNewFile(SaveFixture &f)
{
    f.created << QFileInfo(f.path).fileName();
    makeAppendOnly(f);
}

// Root in a shell that kept the user nobody's HOME (su without -) saves a
// file whose former content can go nowhere but the cache directory (its
// directory is append-only): nothing is made in that home, which stays as
// it was, and with no copy to be had the file is left as it was. With
// `cacheThere`, the home has a .cache of nobody's already.
void rootWithAnothersHome(SaveFixture &f, bool cacheThere)
{
    const QString home = f.rowDir.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QCOMPARE(::chown(QFile::encodeName(home).constData(), nobodyUid, nogroupGid), 0);
    if (cacheThere) {
        QVERIFY(QDir().mkdir(home + QStringLiteral("/.cache")));
        QCOMPARE(::chown(QFile::encodeName(home + QStringLiteral("/.cache")).constData(), nobodyUid, nogroupGid),
                 0);
        QVERIFY(chmodPath(home + QStringLiteral("/.cache"), 0700));
    }
    qputenv("HOME", QFile::encodeName(home));
    qunsetenv("XDG_CACHE_HOME");
    f.untouched = home;
    f.makeFile(f.path);
    makeAppendOnly(f);
}

void rootWithAnothersHomeNoCache(SaveFixture &f)
{
    rootWithAnothersHome(f, false);
}

void rootWithAnothersHomeAndCache(SaveFixture &f)
{
    rootWithAnothersHome(f, true);
}

// A writable file in a read-only directory, saved by nobody, whose cache
// directory root made beforehand, open to all: it is not used.
void anothersCacheDirectory(SaveFixture &f)
{
    const QString copies = QFile::decodeName(qgetenv("XDG_CACHE_HOME")) + QStringLiteral("/zorva-hq");
    QVERIFY(QDir().mkdir(copies));
    if (statOf(copies).st_uid == f.saver)
        return f.skip(QStringLiteral("the test runs as the user who saves, so no other user can make the cache"));
    QVERIFY(chmodPath(copies, 0777));
    f.untouched = copies;
    f.makeFile(f.path);
    QVERIFY(chmodPath(f.folder, 0555));
    f.folderModeAfterSave = 0755;
}

// A file on a FAT file system (as on USB sticks and SD cards), in an image
// made by mkfs.vfat: mounted through a loop device where the kernel has
// vfat, else by fusefat. FAT keeps no owner, mode or attributes: every
// file has those its mount gives, and a refused fchmod that would change
// nothing does not keep the save from the rename path.
void fatFileSystem(SaveFixture &f)
{
    const QString image = f.rowDir.filePath(QStringLiteral("fat.img"));
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(8) << 20));
    file.close();
    QString why;
    if (!runTool(QStringLiteral("mkfs.vfat"), {image}, &why))
        return f.skip(why);
    const QString ids = QStringLiteral("uid=%1,gid=%2").arg(f.saver).arg(f.saverGroup);
    QString loopWhy;
    if (f.root && runTool(QStringLiteral("mount"), {"-t", "vfat", "-o", "loop," + ids, image, f.folder}, &loopWhy)) {
        f.mounted.at = QFile::encodeName(f.folder);
        f.fatMount = QStringLiteral("vfat");
    } else if (runTool(QStringLiteral("fusefat"), {"-o", "rw+", image, f.folder}, &why)) {
        f.mounted.at = QFile::encodeName(f.folder);
        f.mounted.fuse = true;
        f.fatMount = QStringLiteral("fusefat");
    } else {
        return f.skip(QStringLiteral("no FAT file system can be mounted here (%1; %2)").arg(loopWhy, why));
    }
    qInfo("the FAT image is mounted by %s", qPrintable(f.fatMount));
    // Written as it comes: FAT takes no owner or mode.
    QVERIFY(writeBytes(f.path, f.formerBytes));
    f.fixedModes = true;
}

// A file mounted over the target, as containers' /etc/hosts.
void bindMountedFile(SaveFixture &f)
{
    const QString source = f.rowDir.filePath(QStringLiteral("mounted"));
    f.makeFile(source);
    f.makeFile(f.path);
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(f.path).constData(), nullptr, MS_BIND,
                nullptr)
        != 0)
        return f.skip(QStringLiteral("cannot bind-mount a file here: ") + qt_error_string(errno));
    f.mounted.at = QFile::encodeName(f.path);
}

// A file with a second hard link, so written in place.
void linkedFile(SaveFixture &f)
{
    f.makeFile(f.path);
    f.linkTo(f.path);
}

// ... longer than the size limit allows.
void linkedOverSizeLimit(SaveFixture &f)
{
    linkedFile(f);
    f.sizeLimit = rlim_t(f.formerBytes.size() + 4);
    f.refusedBeforeWriting = true;
}

// ... a sparse 1.5 GiB file.
void linkedHugeFile(SaveFixture &f)
{
    f.makeFile(f.path);
    QFile file(f.path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (!file.resize(qint64(3) << 29))
        return f.skip(QStringLiteral("this file system cannot hold a sparse 1.5 GiB file"));
    file.close();
    f.linkTo(f.path);
}

// ... and the write fails midway.
void linkedWriteBreaks(SaveFixture &f)
{
    linkedFile(f);
    f.writer = BreakMidway;
}

// ... and so does writing the former content back.
void linkedWriteBackFails(SaveFixture &f)
{
    linkedFile(f);
    f.writer = BreakWithWriteBack;
}

// The same for nobody's file, saved by root.
void otherOwnerLinkedWriteBackFails(SaveFixture &f)
{
    f.mode = 0640;
    f.owner = std::make_pair(nobodyUid, nogroupGid);
    linkedFile(f);
    f.writer = BreakWithWriteBack;
}

// ... the write fails, and another program has written to the file.
void linkedChangedMeanwhile(SaveFixture &f)
{
    linkedFile(f);
    f.writer = BreakAfterAnotherWrite;
}

// Written in place on a 1 MiB file system it does not fit.
void linkedDiskFull(SaveFixture &f)
{
    if (::mount("tmpfs", QFile::encodeName(f.folder).constData(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        return f.skip(QStringLiteral("cannot mount a small tmpfs here: ") + qt_error_string(errno));
    f.mounted.at = QFile::encodeName(f.folder);
    f.own(f.folder);
    linkedFile(f);
    f.newText = QString(2 << 20, QLatin1Char('x'));
    f.refusedBeforeWriting = true;
}

// A full 1 MiB file system (a tmpfs) as the folder, holding the file with
// 600 KiB of former content and a file of the user's that takes all the
// rest of the room: a new file for the rename path has none.
void fullFileSystem(SaveFixture &f)
{
    if (::mount("tmpfs", QFile::encodeName(f.folder).constData(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        return f.skip(QStringLiteral("cannot mount a small tmpfs here: ") + qt_error_string(errno));
    f.mounted.at = QFile::encodeName(f.folder);
    f.own(f.folder);
    f.formerBytes = QByteArray(600 << 10, 'o');
    f.makeFile(f.path);
    const QString filler = f.folder + QStringLiteral("/filler");
    const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) > 0) {
    }
    const int error = errno;
    ::close(fd);
    QCOMPARE(error, ENOSPC);
    f.own(filler);
    f.kept << filler;
}

// ... a text shorter than the former one: it fits in place, the copy of the
// former content going to the cache directory.
void fullDiskShorterText(SaveFixture &f)
{
    fullFileSystem(f);
    f.newText = QString(300 << 10, QLatin1Char('n'));
    f.copyInCache = true;
}

// ... a longer text: it fits nowhere.
void fullDiskLongerText(SaveFixture &f)
{
    fullFileSystem(f);
    f.newText = QString(700 << 10, QLatin1Char('n'));
    f.refusedBeforeWriting = true;
}

// ... a shorter text, but the file can be written and not read, so no copy
// of it can be made to write it in place.
void fullDiskWriteOnlyFile(SaveFixture &f)
{
    f.mode = 0200;
    fullFileSystem(f);
    f.newText = QString(300 << 10, QLatin1Char('n'));
}

} // namespace

Q_DECLARE_METATYPE(SetUp)

void TestTextFile::saveTargets_data()
{
    QTest::addColumn<SetUp>("setUp");
    QTest::addColumn<int>("needs");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("inode");
    QTest::addColumn<QStringList>("fragments");

    auto row = [](const char *name, SetUp setUp, Needs needs, bool saved, Inode inode,
                  const QStringList &fragments = {}) {
        QTest::newRow(name) << setUp << int(needs) << saved << int(inode) << fragments;
    };
    row("another owner's file, mode 640", &otherOwner, RootSave, true, NewInode);
    row("another owner's writable file, saved by a user", &otherOwnerAsUser, RootSetup, true, SameInode);
    row("file with a second hard link", &secondHardLink, NoRoot, true, SameInode);
    row("writable file in a read-only directory", &readOnlyDirectory, NoRoot, true, SameInode);
    row("symbolic link", &symbolicLink, NoRoot, true, NewInode);
    row("chain of links to a file still to be made", &danglingLink, NoRoot, true, AnyInode);
    row("FIFO", &fifo, NoRoot, false, SameInode, {"it is a FIFO (named pipe), not a regular file"});
    row("character device", &characterDevice, RootSave, false, SameInode,
        {"it is a character device, not a regular file"});
    row("read-only file", &readOnlyFile, NoRoot, false, SameInode, {"Permission denied (errno 13)"});
    row("file with a user attribute", &userAttribute, NoRoot, true, NewInode);
    row("file with a POSIX ACL", &accessControlList, NoRoot, true, NewInode);
    row("file with an ACL narrower than its mode", &narrowAccessControlList, NoRoot, true, NewInode);
    row("set-user-ID file saved by its owner", &setUserId, NoRoot, true, NewInode);
    row("set-group-ID file of a group its owner is not in", &setGroupIdOtherGroup, RootSetup, true, SameInode);
    row("write-only file", &writeOnlyFile, NoRoot, true, NewInode);
    row("linked write-only file", &linkedWriteOnlyFile, NoRoot, false, SameInode, {"can be written but not read"});
    row("new file with a 250-byte name", &longNameNewFile, NoRoot, true, AnyInode);
    row("existing file with a 252-byte name", &longNameExistingFile, NoRoot, true, NewInode);
    row("stale temporary files of killed saves", &staleTemporary, NoRoot, true, NewInode);
    row("another user's stale temporary file, saved by root", &anothersStaleTemporary, RootSave, true, NewInode);
    row("224-byte name in a read-only directory", &longNameReadOnlyDirectory, NoRoot, true, SameInode);
    row("the user's look-alike files, saved by a rename", &lookAlikesRename, NoRoot, true, NewInode);
    row("the user's look-alike files, saved in place", &lookAlikesInPlace, NoRoot, true, SameInode);
    row("the user's look-alike files, a new file saved", &lookAlikesNewFile, NoRoot, true, AnyInode);
    row("another user's link in a sticky world-writable directory", &protectedLink, RootSave, false, SameInode,
        {"Permission denied (errno 13)"});
    row("another user's dangling link in a sticky world-writable directory", &protectedDanglingLink, RootSave,
        false, AnyInode, {"Permission denied (errno 13)"});
    row("directory with a default ACL", &defaultAclDirectory, NoRoot, true, NewInode);
    row("file in an append-only directory", &appendOnlyDirectory, RootSetup, true, SameInode);
    row("new file in an append-only directory", &appendOnlyNewFile, RootSetup, true, AnyInode);
    row("bind-mounted file", &bindMountedFile, RootSave, true, SameInode);
    row("file on a FAT file system", &fatFileSystem, RootSave, true, NewInode);
    row("root with another user's home and no cache there", &rootWithAnothersHomeNoCache, RootSave, false,
        SameInode, {"is another user's, so no cache directory is made or used there", "left as it was"});
    row("root with another user's home and cache", &rootWithAnothersHomeAndCache, RootSave, false, SameInode,
        {"/.cache\" is another user's", "left as it was"});
    row("a cache directory another user made beforehand", &anothersCacheDirectory, RootSetup, false, SameInode,
        {"/zorva-hq\" is another user's", "left as it was"});
    row("linked file longer than the size limit", &linkedOverSizeLimit, NoRoot, false, SameInode,
        {"File too large (errno 27)"});
    row("linked file of 1.5 GiB", &linkedHugeFile, NoRoot, true, SameInode);
    row("linked file, write fails midway", &linkedWriteBreaks, NoRoot, false, SameInode,
        {"Input/output error (errno 5)"});
    row("linked file, write and write-back fail", &linkedWriteBackFails, NoRoot, false, SameInode,
        {"Input/output error (errno 5)", "could not be written back", "is kept in"});
    row("another owner's linked file, write and write-back fail", &otherOwnerLinkedWriteBackFails, RootSave,
        false, SameInode, {"Input/output error (errno 5)", "could not be written back", "is kept in"});
    row("linked file written by another program as the write fails", &linkedChangedMeanwhile, NoRoot, false,
        SameInode, {"Input/output error (errno 5)", "changed by another program", "is kept in"});
    row("linked file on a full file system", &linkedDiskFull, RootSetup, false, SameInode,
        {"No space left on device (errno 28)"});
    row("shorter text on a full file system", &fullDiskShorterText, RootSetup, true, SameInode);
    row("longer text on a full file system", &fullDiskLongerText, RootSetup, false, SameInode,
        {"No space left on device (errno 28)"});
    row("shorter text to a write-only file on a full file system", &fullDiskWriteOnlyFile, RootSetup, false,
        SameInode, {"No space left on device (errno 28)"});
}

void TestTextFile::saveTargets()
{
    QFETCH(SetUp, setUp);
    QFETCH(int, needs);
    QFETCH(bool, saved);
    QFETCH(int, inode);
    QFETCH(QStringList, fragments);

    const bool root = ::geteuid() == 0;
    if (needs != NoRoot && !root)
        QSKIP("this target is made or saved by root");
    // The user who saves, and owns the row's folder and files.
    const bool asUser = needs != RootSave;
    const uid_t saver = root && asUser ? nobodyUid : ::geteuid();
    const gid_t saverGroup = root && asUser ? nogroupGid : ::getegid();

    // Reachable by the user who saves.
    QVERIFY(chmodPath(m_dir.path(), 0755));
    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("row-XXXXXX")));
    QVERIFY(rowDir.isValid());
    QVERIFY(chmodPath(rowDir.path(), 0755));
    const QString folder = rowDir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(folder));
    SaveFixture f(rowDir, folder, root, saver, saverGroup);
    f.own(folder);
    const QString cacheHome = rowDir.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkdir(cacheHome));
    f.own(cacheHome);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));

    setUp(f);
    if (QTest::currentTestFailed())
        return;
    if (!f.skipReason.isEmpty())
        QSKIP(qPrintable(f.skipReason));
    const QString &path = f.path;
    const QString &content = f.content;
    const QString &otherName = f.otherName;
    const char *const attributeName = f.attributeName;
    const QByteArray &attributeValue = f.attributeValue;
    const QStringList &stale = f.stale;
    const QStringList &kept = f.kept;
    // A row that makes a file knows the names it makes.
    const bool newFile = !f.created.isEmpty();
    // The writers that fail twice leave the copy of the former content.
    const bool copyKept = f.writer == BreakWithWriteBack || f.writer == BreakAfterAnotherWrite;

    if (attributeName
        && ::setxattr(QFile::encodeName(content).constData(), attributeName, attributeValue.constData(),
                      size_t(attributeValue.size()), 0)
                   != 0) {
        QSKIP(qPrintable(QStringLiteral("this file system takes no %1 attribute: %2")
                                 .arg(QString::fromLatin1(attributeName), qt_error_string(errno))));
    }
    const QByteArrayList attributesBefore = attributeNames(content);
    const struct stat before = statOf(content);
    const struct stat linkBefore = statOf(path);
    const QByteArray linkTextBefore = linkText(path);
    const QStringList entriesBefore = entriesOf(folder);
    const QByteArray contentBefore = contentOf(content);
    const QStringList untouchedBefore = f.untouched.isEmpty() ? QStringList() : treeOf(f.untouched);
    QHash<QString, QByteArray> keptBefore;
    for (const QString &own : kept)
        keptBefore.insert(own, readBytes(own));

    const SaveOutcome outcome =
            runSave(path, f.newText, f.writer, quint64(before.st_ino), f.sizeLimit,
                    asUser ? std::make_optional(std::make_pair(saver, saverGroup)) : std::nullopt);
    if (f.folderModeAfterSave)
        QVERIFY(chmodPath(folder, f.folderModeAfterSave));

    const struct stat after = statOf(content);
    QStringList entriesExpected = entriesBefore + f.created;
    if (saved) {
        QVERIFY2(outcome.saved, qPrintable(outcome.description));
        QCOMPARE(contentOf(path), f.newText.toUtf8());
        if (!otherName.isEmpty())
            QCOMPARE(contentOf(otherName), f.newText.toUtf8());
    } else {
        QVERIFY2(!outcome.saved, "the save succeeded");
        expectFragments(outcome.description, fragments + QStringList{QStringLiteral("\"%1\"").arg(path)});
        // Where the former content was not written back, the copy holds it
        // (below); where another program wrote meanwhile, its bytes stay.
        if (f.writer == BreakAfterAnotherWrite)
            QVERIFY(contentOf(content).startsWith(anotherProgramsBytes));
        if (!copyKept) {
            QCOMPARE(contentOf(content), contentBefore);
            if (!otherName.isEmpty())
                QCOMPARE(contentOf(otherName), contentBefore);
            if (S_ISREG(before.st_mode))
                QCOMPARE(qint64(after.st_size), qint64(before.st_size));
        }
    }
    // The same kind of file with the same owner, group and mode as before.
    if (!newFile) {
        QCOMPARE(after.st_mode | f.mayLose, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_nlink, before.st_nlink);
        if (S_ISCHR(before.st_mode))
            QCOMPARE(after.st_rdev, before.st_rdev);
        if (inode == SameInode)
            QCOMPARE(after.st_ino, before.st_ino);
        else if (inode == NewInode)
            QVERIFY2(after.st_ino != before.st_ino, "written in place, not replaced");
    }
    // A link stays the link it was.
    QCOMPARE(statOf(path).st_mode & S_IFMT,
             newFile && !S_ISLNK(linkBefore.st_mode) ? S_IFREG : linkBefore.st_mode & S_IFMT);
    if (S_ISLNK(linkBefore.st_mode))
        QCOMPARE(linkText(path), linkTextBefore);
    if (f.leadsToContent)
        QCOMPARE(QFile::symLinkTarget(path), content);
    // The new file takes no ACL from the directory that the old one had not.
    if (f.directoryAcl)
        QCOMPARE(attribute(content, "system.posix_acl_access"), QByteArray("<none>"));
    if (attributeName)
        QCOMPARE(attribute(content, attributeName), attributeValue);
    // The file has the attributes it had (a new one none of the save's):
    // the mark of the save's new file went with its rename.
    if (S_ISREG(statOf(content).st_mode)) {
        QCOMPARE(attributeNames(content), newFile && !f.directoryAcl ? QByteArrayList() : attributesBefore);
    }

    // Beyond the size limit the save is refused before anything is
    // written, not even the copy of the former content.
    if (f.sizeLimit)
        QCOMPARE(outcome.calls.size(), 0);
    for (const WriteCall &call : outcome.calls) {
        // Where the file was refused before its text could go anywhere, no
        // byte reached it: it is not written and written back.
        if (!saved && f.refusedBeforeWriting)
            QVERIFY2(call.inode != quint64(before.st_ino), "the refused save wrote to the file");
        // Every file made beside it for an existing file (the new file, the
        // copy of the former content) is 0600 while it is written.
        // (Or, where every file has one mode, that one.)
        if (S_ISREG(before.st_mode) && call.inode != quint64(before.st_ino))
            QVERIFY2(call.mode == (f.fixedModes ? quint32(before.st_mode & 07777) : 0600u),
                     qPrintable(QString::number(call.mode, 8)));
        // Every name stays within the limit, in whole UTF-8 characters.
        const QByteArray name(call.name);
        QVERIFY2(name.size() <= NAME_MAX, name.constData());
        QCOMPARE(QString::fromUtf8(name).toUtf8(), name);
        QVERIFY2(!QString::fromUtf8(name).contains(QChar::ReplacementCharacter), name.constData());
    }
    if (copyKept) {
        // The description names the copy, which holds the former content.
        const QRegularExpression kept(QStringLiteral("is kept in \"([^\"]+)\""));
        const QRegularExpressionMatch match = kept.match(outcome.description);
        QVERIFY2(match.hasMatch(), qPrintable(outcome.description));
        const QString copy = match.captured(1);
        QCOMPARE(QFileInfo(copy).absolutePath(), QFileInfo(folder).absoluteFilePath());
        QCOMPARE(readBytes(copy), contentBefore);
        QCOMPARE(statOf(copy).st_mode & 07777, mode_t(0600));
        // The file's owner can read the copy of their own text.
        QCOMPARE(statOf(copy).st_uid, before.st_uid);
        QCOMPARE(statOf(copy).st_gid, before.st_gid);
        entriesExpected << QFileInfo(copy).fileName();
    }
    // A killed save's file goes; the user's files stay as they were.
    for (const QString &gone : stale) {
        QVERIFY2(!QFile::exists(gone), qPrintable(gone));
        entriesExpected.removeAll(QFileInfo(gone).fileName());
    }
    for (const QString &own : kept)
        QCOMPARE(readBytes(own), keptBefore.value(own));
    if (f.copyInCache) {
        // The copy of the former content went to the cache directory,
        // which was made for this user alone, and is gone again.
        const QString copies = cacheHome + QStringLiteral("/zorva-hq");
        QCOMPARE(statOf(copies).st_mode & 07777, mode_t(0700));
        QCOMPARE(statOf(copies).st_uid, saver);
        QCOMPARE(entriesOf(copies), QStringList());
    }
    if (!f.untouched.isEmpty())
        QCOMPARE(treeOf(f.untouched), untouchedBefore);
    // Nothing was left beside the file.
    entriesExpected.sort();
    QStringList entriesAfter = entriesOf(folder);
    entriesAfter.sort();
    QCOMPARE(entriesAfter, entriesExpected);
}

namespace {

// The crash table's texts: large, of different lengths, each line telling
// which text it belongs to.
QByteArray bulkText(const char *kind, int megabytes)
{
    QByteArray text;
    text.reserve(megabytes << 20);
    for (int line = 0; text.size() < (megabytes << 20); ++line)
        text += QByteArray(kind) + " text, line " + QByteArray::number(line) + " of the document\n";
    return text;
}

// When a crash row kills the saving child: at a write call the child
// reports (and waits for leave to go on), or after a share of the time a
// whole save takes.
enum Moment {
    FirstWriteOfAll,       // before anything is written: the copy, or the new file
    FirstWriteToTheFile,   // the file's first change: copy synced, space reserved
    HalfOfTheFile,
    LastWriteToTheFile,
    AfterLastWriteToTheFile,
    AfterLastWriteOfAll,
    TimeShare,
};

struct ChildReport
{
    qint64 inode;
    qint64 offset;
    qint64 size;
    qint64 done; // 0 before the call, 1 after it
};

} // namespace

void TestTextFile::crashLeavesAWholeText_data()
{
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("moment");
    QTest::addColumn<int>("tenths");

    for (const bool inPlace : {false, true}) {
        const char *path = inPlace ? "in place" : "rename";
        auto row = [&](const char *when, Moment moment, int tenths = 0) {
            QTest::addRow("%s, %s", path, when) << inPlace << int(moment) << tenths;
        };
        row("before the first write", FirstWriteOfAll);
        if (inPlace) {
            row("at the first change of the file", FirstWriteToTheFile);
            row("half of the file written", HalfOfTheFile);
            row("before the last write to the file", LastWriteToTheFile);
            row("after the last write to the file", AfterLastWriteToTheFile);
        } else {
            row("after the last write", AfterLastWriteOfAll);
        }
        for (int tenths = 1; tenths <= 9; ++tenths)
            QTest::addRow("%s, at %d0%% of the save's time", path, tenths) << inPlace << int(TimeShare) << tenths;
    }
}

// A save of a large text over a large file, in a child process killed with
// SIGKILL at moments spread over the save: afterwards the file holds the
// old text or the new one, whole, or (in place) the copy of the former
// content exists and holds the old text whole.
void TestTextFile::crashLeavesAWholeText()
{
    QFETCH(bool, inPlace);
    QFETCH(int, moment);
    QFETCH(int, tenths);

    static const QByteArray oldText = bulkText("old", 24);
    static const QByteArray newText = bulkText("new", 28);
    static const QString newString = QString::fromUtf8(newText);

    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("crash-XXXXXX")));
    QVERIFY(rowDir.isValid());
    const QString cacheHome = rowDir.filePath(QStringLiteral("cache"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));
    const QString path = rowDir.filePath(QStringLiteral("document.txt"));
    QVERIFY(writeBytes(path, oldText));
    if (inPlace)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(rowDir.filePath(QStringLiteral("second name"))).constData()),
                 0);
    const qint64 targetInode = qint64(statOf(path).st_ino);

    // Runs one save in a child; `decide` sees each report and says whether
    // to kill now. Returns the child's wait status and the time from the
    // start of the save to its end.
    static QHash<bool, qint64> wholeSave;
    auto runChild = [&](bool lockstep, const std::function<bool(const ChildReport &)> &decide,
                        qint64 killAfterNs, int *status) -> qint64 {
        int reports[2];
        int go[2];
        if (::pipe(reports) != 0 || ::pipe(go) != 0)
            qFatal("pipe: %s", std::strerror(errno));
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(reports[0]);
            ::close(go[1]);
            const char start = 's';
            writeFully(reports[1], &start, 1);
            // At most 1 MiB per call, so that the moments can fall inside
            // the writing of a file.
            auto writer = [&](int fd, const void *data, size_t size, off_t offset) -> ssize_t {
                struct stat st {};
                ::fstat(fd, &st);
                size = qMin<size_t>(size, 1 << 20);
                ChildReport report{qint64(st.st_ino), qint64(offset), qint64(size), 0};
                char leave = 0;
                if (lockstep && (!writeFully(reports[1], &report, sizeof report) || !readFully(go[0], &leave, 1)))
                    ::_exit(5);
                const ssize_t n = ::pwrite(fd, data, size, offset);
                report.done = 1;
                if (lockstep && (!writeFully(reports[1], &report, sizeof report) || !readFully(go[0], &leave, 1)))
                    ::_exit(5);
                return n;
            };
            try {
                zorva::notebook::SaveCalls calls;
                calls.write = writer;
                zorva::notebook::writeTextFile(path, newString, codec("UTF-8"), calls);
            } catch (const UserError &) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(reports[1]);
        ::close(go[0]);
        char start = 0;
        readFully(reports[0], &start, 1);
        QElapsedTimer clock;
        clock.start();
        if (lockstep) {
            ChildReport report {};
            while (readFully(reports[0], &report, sizeof report)) {
                if (decide(report)) {
                    ::kill(child, SIGKILL);
                    break;
                }
                const char leave = 'g';
                writeFully(go[1], &leave, 1);
            }
        } else if (killAfterNs >= 0) {
            const timespec pause{time_t(killAfterNs / 1000000000), long(killAfterNs % 1000000000)};
            ::nanosleep(&pause, nullptr);
            ::kill(child, SIGKILL);
        }
        ::waitpid(child, status, 0);
        const qint64 elapsed = clock.nsecsElapsed();
        ::close(reports[0]);
        ::close(go[1]);
        return elapsed;
    };

    int status = 0;
    if (moment == TimeShare) {
        if (!wholeSave.contains(inPlace)) {
            // How long a whole save takes here: the second of two whole
            // saves over the row's file (the first warms the caches up),
            // the old text written back after each.
            runChild(false, nullptr, -1, &status);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            QVERIFY(writeBytes(path, oldText));
            wholeSave[inPlace] = runChild(false, nullptr, -1, &status);
            QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            QVERIFY(writeBytes(path, oldText));
        }
        runChild(false, nullptr, wholeSave[inPlace] * tenths / 10, &status);
    } else {
        const qint64 last = newText.size();
        runChild(true,
                 [&](const ChildReport &r) {
                     const bool toFile = r.inode == targetInode;
                     switch (Moment(moment)) {
                     case FirstWriteOfAll:
                         return r.done == 0;
                     case FirstWriteToTheFile:
                         return toFile && r.done == 0;
                     case HalfOfTheFile:
                         return toFile && r.done == 0 && r.offset >= last / 2;
                     case LastWriteToTheFile:
                         return toFile && r.done == 0 && r.offset + r.size >= last;
                     case AfterLastWriteToTheFile:
                         return toFile && r.done == 1 && r.offset + r.size >= last;
                     case AfterLastWriteOfAll:
                         return r.done == 1 && r.offset + r.size >= last;
                     case TimeShare:
                         break;
                     }
                     return false;
                 },
                 -1, &status);
        QVERIFY2(WIFSIGNALED(status), "the save ended before the moment came");
    }

    // Killed before any text was whole, the save left no copy of the
    // former content behind (nothing would ever remove it).
    QStringList copiesLeft;
    for (const QString &folder : {rowDir.path(), cacheHome + QStringLiteral("/zorva-hq")})
        copiesLeft << entriesOf(folder).filter(QStringLiteral(".zorva-hq-copy."));
    if (moment == FirstWriteOfAll)
        QCOMPARE(copiesLeft, QStringList());
    // Whatever the kill left under a temporary file's name carries the
    // mark that lets a later save know it for one of this program's.
    for (const QString &name : entriesOf(rowDir.path()).filter(QStringLiteral(".zorva-hq-save."))) {
        const QString at = rowDir.filePath(name);
        QVERIFY2(attribute(at, "user.zorva-hq.save") != "<none>" || errno == ENOTSUP, qPrintable(at));
    }
    const QByteArray now = readBytes(path);
    if (now == oldText || now == newText)
        return;
    QVERIFY2(inPlace, qPrintable(QStringLiteral("a renamed save left %1 bytes that are neither text")
                                         .arg(now.size())));
    // Written in place and caught midway: the copy holds the old text.
    QStringList copies;
    for (const QString &folder : {rowDir.path(), cacheHome + QStringLiteral("/zorva-hq")}) {
        for (const QString &name : entriesOf(folder)) {
            if (name.endsWith(QLatin1Char('~')))
                copies << folder + QLatin1Char('/') + name;
        }
    }
    QVERIFY2(!copies.isEmpty(), qPrintable(QStringLiteral("the file holds %1 bytes that are neither text, "
                                                          "and there is no copy")
                                                   .arg(now.size())));
    bool whole = false;
    for (const QString &copy : copies)
        whole = whole || readBytes(copy) == oldText;
    QVERIFY2(whole, qPrintable("no copy holds the old text whole: " + copies.join(", ")));
}

namespace {

// A save of `text` to `path` in a child process. With `pauseAfter` set, the
// child stops right after its first write to the file with that inode, and
// says so, until it is told to go on; that write writes five bytes and the
// next one fails when `breakAfterPause` is set. The outcome comes back as
// one byte ('S' saved, 'F' failed) and the failure's description.
struct SaveChild
{
    pid_t pid = -1;
    int reports = -1;
    int go = -1;

    // With `pause` unset the child does not stop, and with
    // `breakAfterPause` its second write to that file fails all the same.
    void start(const QString &path, const QByteArray &text, quint64 pauseAfter, bool breakAfterPause,
               bool pause = true)
    {
        int up[2];
        int down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            qFatal("pipe: %s", std::strerror(errno));
        pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            auto calls = std::make_shared<int>(0);
            zorva::notebook::SaveCalls hooks;
            hooks.write = [=](int fd, const void *data, size_t size, off_t offset) -> ssize_t {
                struct stat st {};
                ::fstat(fd, &st);
                if (pauseAfter == 0 || quint64(st.st_ino) != pauseAfter)
                    return ::pwrite(fd, data, size, offset);
                const int call = ++*calls;
                if (call == 2 && breakAfterPause) {
                    errno = EIO;
                    return -1;
                }
                const ssize_t n = ::pwrite(fd, data, breakAfterPause ? qMin<size_t>(size, 5) : size, offset);
                char leave = 0;
                if (call == 1 && pause && (!writeFully(up[1], "p", 1) || !readFully(down[0], &leave, 1)))
                    ::_exit(5);
                return n;
            };
            QByteArray result("S");
            try {
                zorva::notebook::writeTextFile(path, QString::fromUtf8(text), codec("UTF-8"), hooks);
            } catch (const UserError &e) {
                result = "F" + e.description().toUtf8();
            }
            ::_exit(writeFully(up[1], result.constData(), size_t(result.size())) ? 0 : 4);
        }
        ::close(up[1]);
        ::close(down[0]);
        reports = up[0];
        go = down[1];
    }
    // Whether the child reported within `ms` milliseconds.
    bool reportsWithin(int ms) const
    {
        pollfd p{reports, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    bool paused() const
    {
        char c = 0;
        return readFully(reports, &c, 1) && c == 'p';
    }
    void goOn() const { writeFully(go, "g", 1); }
    // Reads the outcome to the end and waits for the child.
    QByteArray outcome()
    {
        QByteArray all;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(reports, buffer, sizeof buffer)) > 0)
            all.append(buffer, int(n));
        ::close(reports);
        ::close(go);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return all;
    }
};

// Makes "document.txt" in `folder` holding `former`, with a second name
// (so that saves write it in place), and points the cache directory into
// `folder`. Its path, or empty where it could not be made.
QString linkedDocument(const QString &folder, const QByteArray &former)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(folder + QStringLiteral("/cache")));
    const QString path = folder + QStringLiteral("/document.txt");
    const QByteArray second = QFile::encodeName(folder + QStringLiteral("/second name"));
    if (!writeBytes(path, former) || ::link(QFile::encodeName(path).constData(), second.constData()) != 0)
        return {};
    return path;
}

} // namespace

void TestTextFile::concurrentSavesInPlace_data()
{
    QTest::addColumn<bool>("firstBreaks");
    // The first save stops after its first write to the file; it then
    // fails and writes the former text back, or goes on to cut the file to
    // its own length.
    QTest::newRow("the first fails and writes the former text back") << true;
    QTest::newRow("the first cuts the file to its length") << false;
}

// Two notebooks save one file with two names at the same time; the second
// starts while the first is in the middle of writing it in place. The file
// ends as one whole text, and a save that says it succeeded is on disk.
void TestTextFile::concurrentSavesInPlace()
{
    QFETCH(bool, firstBreaks);

    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("concurrent-XXXXXX")));
    QVERIFY(rowDir.isValid());
    const QByteArray former("the former text of the document\n");
    const QByteArray first("the first save's text\n");
    const QByteArray second("the second save's text, longer than the first's\n");
    const QString path = linkedDocument(rowDir.path(), former);
    QVERIFY(!path.isEmpty());

    SaveChild a;
    a.start(path, first, quint64(statOf(path).st_ino), firstBreaks);
    QVERIFY(a.paused());
    SaveChild b;
    b.start(path, second, 0, false);
    // The second save may wait for the first; the first goes on after a
    // while, well within the time the second may wait.
    b.reportsWithin(500);
    a.goOn();
    const QByteArray firstOutcome = a.outcome();
    const QByteArray secondOutcome = b.outcome();

    const QByteArray onDisk = readBytes(path);
    QCOMPARE(readBytes(rowDir.filePath(QStringLiteral("second name"))), onDisk);
    QVERIFY2(onDisk == former || onDisk == first || onDisk == second, onDisk.constData());
    QCOMPARE(firstOutcome.startsWith('S'), !firstBreaks);
    if (firstBreaks)
        QVERIFY2(firstOutcome.contains("Input/output error"), firstOutcome.constData());
    // The second save came last: if it says it saved, its text is there.
    QVERIFY2(secondOutcome.startsWith('S'), secondOutcome.constData());
    QCOMPARE(onDisk, second);
    // No copy of the former text is left anywhere.
    QCOMPARE(entriesOf(rowDir.path()).filter(QLatin1String("~")), QStringList());
}

// The first of two saves in place makes the file shorter; the second,
// which waited for it, fails and writes back what the file held after the
// wait: the first save's text exactly, with nothing of the length the
// file had before (no bytes, no zeros) after it.
void TestTextFile::secondSaveTakesTheLengthAfterItsWait()
{
    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("shorter-XXXXXX")));
    QVERIFY(rowDir.isValid());
    const QByteArray former("the former text of the document, which is the longest of the three\n");
    const QByteArray first("the first save's text\n");
    const QByteArray second("the second save's text\n");
    const QString path = linkedDocument(rowDir.path(), former);
    QVERIFY(!path.isEmpty());
    const quint64 inode = quint64(statOf(path).st_ino);

    SaveChild a;
    a.start(path, first, inode, false);
    QVERIFY(a.paused());
    SaveChild b;
    b.start(path, second, inode, true, false);
    // The second comes to the first's lock meanwhile and waits there.
    b.reportsWithin(500);
    a.goOn();
    QVERIFY2(a.outcome().startsWith('S'), "the first save failed");
    const QByteArray secondOutcome = b.outcome();
    QVERIFY2(secondOutcome.startsWith('F') && secondOutcome.contains("Input/output error"),
             secondOutcome.constData());
    QCOMPARE(readBytes(path), first);
}

// Another program holds a lock on the file for longer than a save waits:
// the save gives up with a box that says so, and writes nothing.
void TestTextFile::lockedFileIsNotWrittenInPlace()
{
    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("locked-XXXXXX")));
    QVERIFY(rowDir.isValid());
    const QString path = rowDir.filePath(QStringLiteral("document.txt"));
    QVERIFY(writeBytes(path, "former text\n"));
    QCOMPARE(::link(QFile::encodeName(path).constData(),
                    QFile::encodeName(rowDir.filePath(QStringLiteral("second name"))).constData()),
             0);
    FileDescriptorGuard holder;
    holder.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QCOMPARE(::flock(holder.fd, LOCK_EX), 0);
    QElapsedTimer clock;
    clock.start();
    try {
        zorva::notebook::writeTextFile(path, QStringLiteral("new text\n"), codec("UTF-8"));
        QFAIL("the save wrote a file another save holds");
    } catch (const UserError &e) {
        expectFragments(e.description(),
                        {path, "another program holds a lock on the file", "within 2 seconds", "left as it was"});
    }
    // It waited, and within its bound.
    QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(readBytes(path), QByteArray("former text\n"));
    QCOMPARE(entriesOf(rowDir.path()).size(), 2);
}

// At every write and every sync of a save (renamed into place) a second
// save of the same file runs to its end, as a second notebook could: none
// of them takes the first's temporary file for a stale one, and the first
// ends well, its text on disk.
void TestTextFile::secondSaveInsideTheFirst()
{
    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("nested-XXXXXX")));
    QVERIFY(rowDir.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(rowDir.filePath(QStringLiteral("cache"))));
    const QString path = rowDir.filePath(QStringLiteral("document.txt"));
    QVERIFY(writeBytes(path, "former text\n"));
    const QStringList entriesBefore = entriesOf(rowDir.path());

    bool inside = false;
    int seconds = 0;
    QStringList secondFailures;
    // Not inside the sync of the directory, which comes after the rename:
    // a save run there would end after the first.
    auto second = [&](int fd) {
        struct stat st {};
        if (inside || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode))
            return;
        inside = true;
        ++seconds;
        try {
            zorva::notebook::writeTextFile(path, QStringLiteral("the second save's text\n"), codec("UTF-8"));
        } catch (const UserError &e) {
            secondFailures << e.description();
        }
        inside = false;
    };
    zorva::notebook::SaveCalls calls;
    calls.write = [&](int fd, const void *data, size_t size, off_t offset) {
        second(fd);
        return ::pwrite(fd, data, size, offset);
    };
    calls.sync = [&](int fd, bool dataOnly) {
        second(fd);
        return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
    };
    try {
        zorva::notebook::writeTextFile(path, QStringLiteral("the first save's text\n"), codec("UTF-8"), calls);
    } catch (const UserError &e) {
        QFAIL(qPrintable(e.description()));
    }
    QVERIFY(seconds >= 2);
    QCOMPARE(secondFailures, QStringList());
    QCOMPARE(readBytes(path), QByteArray("the first save's text\n"));
    QStringList entriesAfter = entriesOf(rowDir.path());
    entriesAfter.removeAll(QStringLiteral("cache"));
    QCOMPARE(entriesAfter, entriesBefore);
}

namespace {

// What a save did, in order: each write and each sync, the file it went to
// (by inode, and whether it is a directory), and the inode that the
// document's name named at that moment.
struct SaveStep
{
    enum Kind { Write, Sync } kind;
    quint64 inode;
    bool directory;
    quint64 named;
};

enum Mechanism {
    SyncsAroundTheRename,
    CopySyncedFirst,
    LinkSwappedBeforeTheOpen,
    DirectorySyncFails,
    NewFileDirectorySyncFails,
    CopysDirectorySyncFails,
};

// The index of the first step that `match` takes, or the number of steps.
int firstStep(const QVector<SaveStep> &steps, const std::function<bool(const SaveStep &)> &match)
{
    for (int i = 0; i < steps.size(); ++i) {
        if (match(steps.at(i)))
            return i;
    }
    return int(steps.size());
}

// The new file (`made`) renamed over the old one (`original`) was synced
// while the name still named the old one, and the directory once the name
// named the new one.
void expectSyncsAroundTheRename(const QVector<SaveStep> &steps, quint64 original, quint64 made)
{
    QVERIFY(made != original);
    const int fileSync =
            firstStep(steps, [&](const SaveStep &s) { return s.kind == SaveStep::Sync && s.inode == made; });
    QVERIFY2(fileSync < steps.size(), "the new file was not synced");
    QCOMPARE(steps.at(fileSync).named, original);
    const int directorySync = firstStep(steps, [&](const SaveStep &s) {
        return s.kind == SaveStep::Sync && s.directory && s.named == made;
    });
    QVERIFY2(directorySync < steps.size(), "the directory was not synced after the rename");
}

// Before the first byte of the file (`original`) changed, its copy was
// written and synced, and so was a directory (the copy's).
void expectCopySyncedFirst(const QVector<SaveStep> &steps, quint64 original)
{
    const int firstChange = firstStep(steps, [&](const SaveStep &s) {
        return s.kind == SaveStep::Write && s.inode == original;
    });
    QVERIFY(firstChange < steps.size());
    const int copyWrite = firstStep(steps, [&](const SaveStep &s) {
        return s.kind == SaveStep::Write && s.inode != original;
    });
    QVERIFY2(copyWrite < firstChange, "no copy was written before the file");
    const quint64 copy = steps.at(copyWrite).inode;
    const int copySync =
            firstStep(steps, [&](const SaveStep &s) { return s.kind == SaveStep::Sync && s.inode == copy; });
    QVERIFY2(copySync < firstChange, "the copy was not synced before the file's first byte changed");
    const int directorySync =
            firstStep(steps, [&](const SaveStep &s) { return s.kind == SaveStep::Sync && s.directory; });
    QVERIFY2(directorySync < firstChange, "the copy's name was not synced before the file's first byte changed");
}

} // namespace

void TestTextFile::saveMechanisms_data()
{
    QTest::addColumn<int>("mechanism");
    QTest::newRow("rename path: new file synced before the rename, directory synced after it")
            << int(SyncsAroundTheRename);
    QTest::newRow("in place: copy synced before the file's first byte changes") << int(CopySyncedFirst);
    QTest::newRow("a link swapped in just before the open is refused") << int(LinkSwappedBeforeTheOpen);
    QTest::newRow("a directory that cannot be synced after the rename is told") << int(DirectorySyncFails);
    QTest::newRow("a new file's directory that cannot be synced is told") << int(NewFileDirectorySyncFails);
    QTest::newRow("in place: a copy whose directory cannot be synced is not relied on")
            << int(CopysDirectorySyncFails);
}

// The steps of a save that no outcome shows, seen through its calls.
void TestTextFile::saveMechanisms()
{
    QFETCH(int, mechanism);

    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("mechanism-XXXXXX")));
    QVERIFY(rowDir.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(rowDir.filePath(QStringLiteral("cache"))));
    const QString path = rowDir.filePath(QStringLiteral("document.txt"));
    const QString moved = rowDir.filePath(QStringLiteral("moved.txt"));
    const QByteArray former("former text\n");
    if (mechanism != NewFileDirectorySyncFails)
        QVERIFY(writeBytes(path, former));
    if (mechanism == CopySyncedFirst || mechanism == CopysDirectorySyncFails)
        QCOMPARE(::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(rowDir.filePath(QStringLiteral("second name"))).constData()),
                 0);
    const quint64 original = quint64(statOf(path).st_ino);

    QVector<SaveStep> steps;
    auto record = [&](SaveStep::Kind kind, int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        steps.append({kind, quint64(st.st_ino), S_ISDIR(st.st_mode), quint64(statOf(path).st_ino)});
    };
    zorva::notebook::SaveCalls calls;
    calls.write = [&](int fd, const void *data, size_t size, off_t offset) {
        record(SaveStep::Write, fd);
        return ::pwrite(fd, data, size, offset);
    };
    calls.sync = [&](int fd, bool dataOnly) {
        record(SaveStep::Sync, fd);
        if ((mechanism == DirectorySyncFails || mechanism == NewFileDirectorySyncFails
             || mechanism == CopysDirectorySyncFails)
            && steps.last().directory) {
            errno = ENOSPC;
            return -1;
        }
        return dataOnly ? ::fdatasync(fd) : ::fsync(fd);
    };
    calls.open = [&](const char *name, int flags) {
        if (mechanism == LinkSwappedBeforeTheOpen && !QFileInfo(path).isSymLink()) {
            // Another user's move: the file goes, a link to it comes.
            if (::rename(name, QFile::encodeName(moved).constData()) != 0
                || ::symlink("moved.txt", name) != 0)
                qFatal("cannot swap the link in: %s", std::strerror(errno));
        }
        return ::open(name, flags);
    };
    QString failure;
    QStringList notices;
    try {
        notices = zorva::notebook::writeTextFile(path, QStringLiteral("new text\n"), codec("UTF-8"), calls);
    } catch (const UserError &e) {
        failure = e.description();
    }

    if (mechanism == DirectorySyncFails || mechanism == NewFileDirectorySyncFails) {
        // Saved, and the user told that the name may not survive a crash.
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(readBytes(path), QByteArray("new text\n"));
        QCOMPARE(notices.size(), 1);
        expectFragments(notices.first(), {path, "was saved, but", "No space left on device (errno 28)",
                                          mechanism == DirectorySyncFails ? "may hold its former text again"
                                                                          : "may be missing"});
        return;
    }
    QCOMPARE(notices, QStringList());
    if (mechanism == CopysDirectorySyncFails) {
        // Neither beside the file nor in the cache: the file keeps its
        // text, and no copy is left.
        expectFragments(failure, {path, "no copy of the former content could be made",
                                  "No space left on device (errno 28)", "left as it was"});
        QCOMPARE(readBytes(path), former);
        QCOMPARE(entriesOf(rowDir.path()).filter(QStringLiteral(".zorva-hq-copy.")), QStringList());
        QCOMPARE(entriesOf(rowDir.filePath(QStringLiteral("cache/zorva-hq"))), QStringList());
        return;
    }
    if (mechanism == LinkSwappedBeforeTheOpen) {
        // The link is not followed: the save is refused, the link stays a
        // link and the file it names keeps its text.
        expectFragments(failure, {path, "Too many levels of symbolic links"});
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(readBytes(moved), former);
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(readBytes(path), QByteArray("new text\n"));
    if (mechanism == SyncsAroundTheRename)
        expectSyncsAroundTheRename(steps, original, quint64(statOf(path).st_ino));
    else
        expectCopySyncedFirst(steps, original);
}

// Copies kept in the cache directory for files of the same name in two
// directories: each box names its copy and the file it holds, and the
// copies' names tell the two files apart.
void TestTextFile::copiesInTheCacheNameTheirFile()
{
    const bool root = ::geteuid() == 0;
    const uid_t saver = root ? nobodyUid : ::geteuid();
    const gid_t saverGroup = root ? nogroupGid : ::getegid();
    QVERIFY(chmodPath(m_dir.path(), 0755));
    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("copies-XXXXXX")));
    QVERIFY(rowDir.isValid());
    QVERIFY(chmodPath(rowDir.path(), 0755));
    const QString cacheHome = rowDir.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkdir(cacheHome));
    if (root)
        QCOMPARE(::chown(QFile::encodeName(cacheHome).constData(), saver, saverGroup), 0);
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome));

    // Directories that take no new file: the copies go to the cache.
    QStringList copies;
    for (const char *folderName : {"a", "b", "a"}) {
        const QString folder = rowDir.filePath(QLatin1String(folderName));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/notes.txt");
        QVERIFY(writeBytes(path, QByteArray("the text of ") + folderName));
        if (root) {
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), saver, saverGroup), 0);
            QCOMPARE(::chown(QFile::encodeName(path).constData(), saver, saverGroup), 0);
        }
        QVERIFY(chmodPath(folder, 0555));
        const SaveOutcome outcome = runSave(path, QStringLiteral("new text\n"), BreakWithWriteBack,
                                            quint64(statOf(path).st_ino), 0,
                                            std::make_pair(saver, saverGroup));
        QVERIFY(chmodPath(folder, 0755));
        QVERIFY(!outcome.saved);
        const QRegularExpression kept(QStringLiteral("is kept in \"([^\"]+)\" \\(a copy of \"([^\"]+)\"\\)"));
        const QRegularExpressionMatch match = kept.match(outcome.description);
        QVERIFY2(match.hasMatch(), qPrintable(outcome.description));
        QCOMPARE(QFileInfo(match.captured(1)).absolutePath(), cacheHome + QStringLiteral("/zorva-hq"));
        QCOMPARE(match.captured(2), QFileInfo(path).absoluteFilePath());
        QCOMPARE(readBytes(match.captured(1)), QByteArray("the text of ") + folderName);
        copies << QFileInfo(match.captured(1)).fileName();
    }
    // Each name: the file's name, what tells the file apart, then a random
    // tag of seven characters and "~".
    auto stem = [](const QString &name) { return name.left(name.size() - 8); };
    for (const QString &copy : copies)
        QVERIFY2(copy.startsWith(QLatin1String("notes.txt.")), qPrintable(copy));
    QVERIFY2(stem(copies.at(0)) != stem(copies.at(1)), qPrintable(copies.join(", ")));
    QCOMPARE(stem(copies.at(0)), stem(copies.at(2)));
    QVERIFY(copies.at(0) != copies.at(2));
}

void TestTextFile::killedBeforeItsRename_data()
{
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<bool>("fileHoldsThatText");
    QTest::newRow("the file holds its former text") << false << false;
    QTest::newRow("the file holds the killed save's text by now") << false << true;
    QTest::newRow("a new file") << true << false;
}

// A save killed just before its rename leaves its new file, whole and
// marked as a file of this program's. The next save keeps it as a copy
// and says where, where it holds a text that the file does not (the
// newest text may be there alone), and removes it without a word where the
// file holds that text.
void TestTextFile::killedBeforeItsRename()
{
    QFETCH(bool, newFile);
    QFETCH(bool, fileHoldsThatText);

    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("killed-XXXXXX")));
    QVERIFY(rowDir.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(rowDir.filePath(QStringLiteral("cache"))));
    const QString probe = rowDir.filePath(QStringLiteral("probe"));
    QVERIFY(writeBytes(probe, "probe"));
    if (::setxattr(QFile::encodeName(probe).constData(), "user.probe", "1", 1, 0) != 0)
        QSKIP("this file system takes no user attributes, so no file is ever taken for a temporary one");
    QVERIFY(QFile::remove(probe));
    const QString path = rowDir.filePath(QStringLiteral("document.txt"));
    if (!newFile)
        QVERIFY(writeBytes(path, "former text\n"));
    const QByteArray killedText("the killed save's text\n");

    const pid_t child = ::fork();
    if (child == 0) {
        zorva::notebook::SaveCalls calls;
        calls.rename = [](const char *, const char *) -> int { ::_exit(9); };
        try {
            zorva::notebook::writeTextFile(path, QString::fromUtf8(killedText), codec("UTF-8"), calls);
        } catch (const UserError &) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 9, "the save did not come to its rename");
    const QStringList leftovers = entriesOf(rowDir.path()).filter(QStringLiteral(".zorva-hq-save."));
    QCOMPARE(leftovers.size(), 1);
    const QString leftover = rowDir.filePath(leftovers.first());
    QCOMPARE(readBytes(leftover), killedText);
    QVERIFY2(attribute(leftover, "user.zorva-hq.save") != "<none>", "the killed save's file lost its mark");

    if (fileHoldsThatText)
        QVERIFY(writeBytes(path, killedText));
    QStringList notices;
    try {
        notices = zorva::notebook::writeTextFile(path, QStringLiteral("the next save's text\n"), codec("UTF-8"));
    } catch (const UserError &e) {
        QFAIL(qPrintable(e.description()));
    }
    QCOMPARE(readBytes(path), QByteArray("the next save's text\n"));
    QCOMPARE(entriesOf(rowDir.path()).filter(QStringLiteral(".zorva-hq-save.")), QStringList());
    if (fileHoldsThatText) {
        QCOMPARE(notices, QStringList());
        QCOMPARE(entriesOf(rowDir.path()).filter(QStringLiteral("~")), QStringList());
        return;
    }
    QCOMPARE(notices.size(), 1);
    expectFragments(notices.first(), {path, "was saved, but", "cut off"});
    const QRegularExpression kept(QStringLiteral("is kept in \"([^\"]+)\" \\(a copy of \"([^\"]+)\"\\)"));
    const QRegularExpressionMatch match = kept.match(notices.first());
    QVERIFY2(match.hasMatch(), qPrintable(notices.first()));
    const QString copy = match.captured(1);
    QCOMPARE(match.captured(2), path);
    QCOMPARE(readBytes(copy), killedText);
    // Told once: it is a copy now, which no save removes or tells again.
    QCOMPARE(attribute(copy, "user.zorva-hq.save"), QByteArray("<none>"));
    try {
        notices = zorva::notebook::writeTextFile(path, QStringLiteral("a third text\n"), codec("UTF-8"));
    } catch (const UserError &e) {
        QFAIL(qPrintable(e.description()));
    }
    QCOMPARE(notices, QStringList());
    QCOMPARE(readBytes(copy), killedText);
}

void TestTextFile::openWaitsForASaveInPlace_data()
{
    QTest::addColumn<bool>("released");
    QTest::newRow("a save in place ends while the open waits") << true;
    QTest::newRow("another program keeps its lock") << false;
}

// An open of a file that a save writes in place waits until the save is
// done (the save's lock), and reads its text whole, not the new text's
// beginning with the former text's end; a lock kept past the open's bound
// gives a box.
void TestTextFile::openWaitsForASaveInPlace()
{
    QFETCH(bool, released);

    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("reader-XXXXXX")));
    QVERIFY(rowDir.isValid());
    const QByteArray former("the former text of the document, longer than the new one\n");
    const QByteArray newer("the new text\n");
    const QString path = linkedDocument(rowDir.path(), former);
    QVERIFY(!path.isEmpty());

    QString read;
    QString failure;
    auto open = [&] {
        try {
            read = zorva::notebook::readTextFile(path, codec("UTF-8"));
        } catch (const UserError &e) {
            failure = e.description();
        }
    };
    if (!released) {
        FileDescriptorGuard holder;
        holder.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        QCOMPARE(::flock(holder.fd, LOCK_EX), 0);
        QElapsedTimer clock;
        clock.start();
        open();
        expectFragments(failure, {path, "another program holds a lock on the file", "within 2 seconds"});
        QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        return;
    }
    // The save stops after its first write to the file, which holds the
    // new text's bytes over the former's until the save cuts it; it goes
    // on a little after the open has begun.
    SaveChild save;
    save.start(path, newer, quint64(statOf(path).st_ino), false);
    QVERIFY(save.paused());
    std::thread goOn([&] {
        const timespec pause{0, 300 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
        save.goOn();
    });
    open();
    goOn.join();
    QVERIFY2(save.outcome().startsWith('S'), "the save failed");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(read, QString::fromUtf8(newer));
}

namespace {

// Another program holding a lease on a file, as a file server does: a
// child process that takes it and, when the kernel tells it that an open
// breaks it (SIGIO), gives it up or (with `holdOn`) keeps it until it is
// told to end.
struct LeaseHolder
{
    pid_t pid = -1;
    int reports = -1;
    int end = -1;

    // Whether the lease was taken; `why` where not.
    bool take(const QString &path, int lease, bool holdOn, QString *why)
    {
        int up[2];
        int down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            qFatal("pipe: %s", std::strerror(errno));
        pid = ::fork();
        if (pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            std::signal(SIGPIPE, SIG_IGN);
            sigset_t io;
            sigemptyset(&io);
            sigaddset(&io, SIGIO);
            ::sigprocmask(SIG_BLOCK, &io, nullptr);
            const int fd = ::open(QFile::encodeName(path).constData(), lease == F_WRLCK ? O_RDWR : O_RDONLY);
            if (fd < 0 || ::fcntl(fd, F_SETLEASE, lease) != 0) {
                const int error = errno;
                writeFully(up[1], "e", 1);
                writeFully(up[1], &error, sizeof error);
                ::_exit(1);
            }
            writeFully(up[1], "l", 1);
            const timespec bound{30, 0};
            if (::sigtimedwait(&io, nullptr, &bound) == SIGIO) {
                writeFully(up[1], "b", 1);
                if (!holdOn)
                    ::fcntl(fd, F_SETLEASE, F_UNLCK);
            }
            char c = 0;
            readFully(down[0], &c, 1);
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        reports = up[0];
        end = down[1];
        char c = 0;
        if (!readFully(reports, &c, 1) || c != 'l') {
            int error = 0;
            readFully(reports, &error, sizeof error);
            *why = QStringLiteral("no lease can be taken here: ") + qt_error_string(error);
            return false;
        }
        return true;
    }
    // Whether the kernel told the holder to give its lease up (within a
    // few seconds).
    bool toldToBreak() const
    {
        pollfd p{reports, POLLIN, 0};
        char c = 0;
        return ::poll(&p, 1, 10000) == 1 && readFully(reports, &c, 1) && c == 'b';
    }
    // Ends the holder, and with it the lease.
    void release()
    {
        if (pid <= 0)
            return;
        ::close(end);
        ::close(reports);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~LeaseHolder() { release(); }
};

} // namespace

void TestTextFile::leaseIsWaitedFor_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("holdOn");
    // A save's open breaks a read lease, an open for reading a write lease.
    QTest::newRow("save under a read lease given up in time") << true << false;
    QTest::newRow("save under a read lease kept") << true << true;
    QTest::newRow("open under a write lease given up in time") << false << false;
    QTest::newRow("open under a write lease kept") << false << true;
}

// Another program holds a lease on the file: an open or a save waits for it
// to be given up, as a plain open would, and not for ever.
void TestTextFile::leaseIsWaitedFor()
{
    QFETCH(bool, save);
    QFETCH(bool, holdOn);

    QTemporaryDir rowDir(m_dir.filePath(QStringLiteral("lease-XXXXXX")));
    QVERIFY(rowDir.isValid());
    const QString path = rowDir.filePath(QStringLiteral("document.txt"));
    QVERIFY(writeBytes(path, "former text\n"));
    LeaseHolder holder;
    QString why;
    if (!holder.take(path, save ? F_RDLCK : F_WRLCK, holdOn, &why))
        QSKIP(qPrintable(why));

    QElapsedTimer clock;
    clock.start();
    QString failure;
    QString read;
    try {
        if (save)
            zorva::notebook::writeTextFile(path, QStringLiteral("new text\n"), codec("UTF-8"));
        else
            read = zorva::notebook::readTextFile(path, codec("UTF-8"));
    } catch (const UserError &e) {
        failure = e.description();
    }
    QVERIFY(holder.toldToBreak());
    // A plain open of a file under a lease would wait for it as well.
    holder.release();
    if (holdOn) {
        expectFragments(failure, {path, "holds a lease on the file", "within 5 seconds"});
        QVERIFY2(clock.elapsed() >= 4000 && clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(readBytes(path), QByteArray("former text\n"));
        return;
    }
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    if (save)
        QCOMPARE(readBytes(path), QByteArray("new text\n"));
    else
        QCOMPARE(read, QStringLiteral("former text\n"));
}

ZORVA_TEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
