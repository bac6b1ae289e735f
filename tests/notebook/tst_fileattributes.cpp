// Copying extended attributes from one open file to another: values, names
// the target must lose, the save's own mark, and a value that grows between
// the question of its size and its read.
#include "notebook/fileattributes.h"

#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// While set, the value of the attribute named `growName` changes to
// `grownValue` between the first fgetxattr of it (the question of its
// size) and the next (its read), as when another process writes it then.
const char *growName = nullptr;
const char *const grownValue = "grown";
bool sizeAsked = false;

} // namespace

// Stands in for the C library's fgetxattr in this program, so a test can
// let a value change between two calls; without `growName` it passes
// every call through.
extern "C" ssize_t fgetxattr(int fd, const char *name, void *value, size_t size)
{
    using Real = ssize_t (*)(int, const char *, void *, size_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fgetxattr"));
    if (growName && std::strcmp(name, growName) == 0) {
        if (!sizeAsked) {
            sizeAsked = true;
        } else {
            growName = nullptr;
            if (::fsetxattr(fd, name, grownValue, std::strlen(grownValue), 0) != 0)
                return -1;
        }
    }
    return real(fd, name, value, size);
}

class TestFileAttributes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void copiesValuesAndRemovesOthers();
    void valueGrownBeforeItsRead_data();
    void valueGrownBeforeItsRead();

private:
    QByteArray value(int fd, const char *name) const;
    bool set(int fd, const char *name, const QByteArray &value);

    QTemporaryDir dir;
    int from = -1;
    int to = -1;
};

QByteArray TestFileAttributes::value(int fd, const char *name) const
{
    QByteArray bytes(4096, '\0');
    const ssize_t n = ::fgetxattr(fd, name, bytes.data(), size_t(bytes.size()));
    return n < 0 ? QByteArray("<none>") : bytes.left(int(n));
}

bool TestFileAttributes::set(int fd, const char *name, const QByteArray &value)
{
    return ::fsetxattr(fd, name, value.constData(), size_t(value.size()), 0) == 0;
}

void TestFileAttributes::init()
{
    QVERIFY(dir.isValid());
    from = ::open(QFile::encodeName(dir.filePath("from")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    to = ::open(QFile::encodeName(dir.filePath("to")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(from >= 0 && to >= 0);
    if (!set(from, "user.probe", "x"))
        QSKIP(qPrintable(QStringLiteral("this file system takes no user attributes: %1").arg(qt_error_string(errno))));
    QVERIFY(::fremovexattr(from, "user.probe") == 0);
}

void TestFileAttributes::cleanup()
{
    growName = nullptr;
    sizeAsked = false;
    ::close(from);
    ::close(to);
}

void TestFileAttributes::copiesValuesAndRemovesOthers()
{
    QVERIFY(set(from, "user.text", "hello"));
    QVERIFY(set(from, "user.empty", ""));
    QVERIFY(set(from, "user.mark", "from's mark"));
    QVERIFY(set(to, "user.mark", "to's mark"));
    QVERIFY(set(to, "user.stale", "only on to"));

    QVERIFY(zorva::notebook::copyAttributes(from, to, "user.mark"));

    QCOMPARE(value(to, "user.text"), QByteArray("hello"));
    QCOMPARE(value(to, "user.empty"), QByteArray(""));
    QCOMPARE(value(to, "user.stale"), QByteArray("<none>"));
    // The mark is the target's own: neither copied over nor removed.
    QCOMPARE(value(to, "user.mark"), QByteArray("to's mark"));
}

// A value that another process writes between the copy's question of its
// size and its read is copied as it then is, whole: never as bytes of the
// buffer sized for the value it had.
void TestFileAttributes::valueGrownBeforeItsRead_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("empty, then grown") << QByteArray("");
    QTest::newRow("short, then grown") << QByteArray("ab");
}

void TestFileAttributes::valueGrownBeforeItsRead()
{
    QFETCH(QByteArray, before);
    QVERIFY(set(from, "user.growing", before));
    growName = "user.growing";

    QVERIFY(zorva::notebook::copyAttributes(from, to, "user.mark"));

    QVERIFY(!growName); // the value did grow between the two calls
    QCOMPARE(value(to, "user.growing"), QByteArray(grownValue));
}

QTEST_GUILESS_MAIN(TestFileAttributes)
#include "tst_fileattributes.moc"
