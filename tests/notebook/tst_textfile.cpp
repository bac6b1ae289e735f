// The text file rules on their own: strict decoding and encoding, line
// ends, what reaches the disk, and the descriptions of failures.
#include "textfile.h"

#include <testsupport.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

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
    void replaceKeepsModeAndFollowsLink();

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
}

void TestTextFile::readFailures()
{
    QFETCH(QString, relative);
    QFETCH(QStringList, fragments);

    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("plain.txt")), "x"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder")));
    const QByteArray pipe = QFile::encodeName(m_dir.filePath(QStringLiteral("pipe")));
    QVERIFY(::mkfifo(pipe.constData(), 0600) == 0 || errno == EEXIST);
    const QString path = m_dir.filePath(relative);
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

void TestTextFile::replaceKeepsModeAndFollowsLink()
{
    const QString target = m_dir.filePath(QStringLiteral("target.txt"));
    const QString link = m_dir.filePath(QStringLiteral("link.txt"));
    QVERIFY(writeBytes(target, "old"));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    QVERIFY(QFile::link(target, link));

    zorva::notebook::writeTextFile(link, QStringLiteral("new"), codec("UTF-8"));

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

ZORVA_TEST_MAIN(TestTextFile)
#include "tst_textfile.moc"
