// Opening and saving a 50 MB text file in the notebook, against the bare
// toolkit doing the same work in the same run:
//
//   open: ZorvaNoteBook::_load_from_path (what "Open file" does once its
//         dialog has returned) against QFile::readAll, QString::fromLocal8Bit
//         and QPlainTextEdit::setPlainText in a shown editor of the same size;
//   save: ZorvaNoteBook::_save_to_path against toPlainText().toLocal8Bit()
//         written with QFile, and against the same QFile write followed by
//         fdatasync: the notebook's save is durable (it syncs the new file
//         before it renames it over the old one), so that is its peer;
//   in place: the same save to a file with a second hard link, which the
//         notebook writes in place (former bytes copied to a file beside it
//         and synced, space reserved, one write, fdatasync, the copy
//         removed), against the same synced write. It writes the bytes
//         twice, so its target is 2.1 times the peer; the save's is 1.0.
//
//   bench_notebook [megabytes] [rounds] [directory]
//
// Needs a display (run it under tests/support/with-xvfb.sh, or with
// QT_QPA_PLATFORM=offscreen). Prints the median of each side and the ratio.

#include "benchsupport.h"

#include "notebook/zorvanotebook.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Lines of varied length, mostly ASCII with some two- and three-byte UTF-8
// characters, LF line ends: an ordinary large text file.
QByteArray buildText(qint64 targetBytes)
{
    const QByteArray words[] = {"notebook", "plain",         "text",     "caf\xc3\xa9",
                                "line",     "\xe2\x82\xac" "42", "editor", "stra\xc3\x9f" "e",
                                "zorva",    "the",           "of",       "window"};
    QByteArray text;
    text.reserve(int(targetBytes) + 256);
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    while (text.size() < targetBytes) {
        const int wordsInLine = 4 + int(next() % 14);
        for (int i = 0; i < wordsInLine; ++i) {
            if (i)
                text += ' ';
            text += words[next() % (sizeof(words) / sizeof(words[0]))];
        }
        text += '\n';
    }
    return text;
}

using zorva::bench::median;

double timed(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    // Whatever the editor defers to the event loop counts too.
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

bool sameBytes(const QString &a, const QString &b)
{
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) && fa.readAll() == fb.readAll();
}

void report(const char *what, double ours, double peer, const char *peerName, double target = 0)
{
    std::printf("%-7s notebook %9.1f ms   %-44s %9.1f ms   ratio %.3f", what, ours, peerName, peer,
                ours / peer);
    if (target > 0)
        std::printf("   (target <= %.1f: %s)", target, ours / peer <= target ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    QTemporaryDir tmp(argc > 3 ? QDir(QString::fromLocal8Bit(argv[3])).filePath("bench-notebook-XXXXXX")
                               : QDir::temp().filePath("bench-notebook-XXXXXX"));
    if (megabytes <= 0 || rounds <= 0 || !tmp.isValid()) {
        std::fprintf(stderr, "usage: bench_notebook [megabytes] [rounds] [directory]\n");
        return 2;
    }

    const QString source = tmp.filePath("source.txt");
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly) || f.write(buildText(megabytes << 20)) < 0) {
            std::fprintf(stderr, "bench_notebook: cannot write %s\n", qPrintable(source));
            return 1;
        }
    }
    const QString oursOut = tmp.filePath("notebook.txt");
    const QString peerOut = tmp.filePath("peer.txt");
    const QString syncedOut = tmp.filePath("peer-synced.txt");
    const QString linkedOut = tmp.filePath("linked.txt");
    if (!QFile::copy(source, linkedOut)
        || ::link(QFile::encodeName(linkedOut).constData(),
                  QFile::encodeName(tmp.filePath("linked-second-name.txt")).constData())
                   != 0) {
        std::fprintf(stderr, "bench_notebook: cannot make the linked file in %s\n", qPrintable(tmp.path()));
        return 1;
    }

    std::vector<double> openOurs, openPeer, saveOurs, savePeer, saveSynced, saveInPlace;
    for (int round = 0; round < rounds; ++round) {
        // One document alive at a time, so both sides start from the same
        // memory state; the order alternates between rounds.
        auto runPeer = [&] {
            QPlainTextEdit editor;
            editor.setGeometry(100, 100, 600, 400);
            editor.show();
            settle();
            openPeer.push_back(timed([&] {
                QFile f(source);
                if (!f.open(QIODevice::ReadOnly))
                    qFatal("cannot read %s", qPrintable(source));
                editor.setPlainText(QString::fromLocal8Bit(f.readAll()));
            }));
            savePeer.push_back(timed([&] {
                QFile f(peerOut);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    || f.write(editor.toPlainText().toLocal8Bit()) < 0)
                    qFatal("cannot write %s", qPrintable(peerOut));
            }));
            saveSynced.push_back(timed([&] {
                QFile f(syncedOut);
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    || f.write(editor.toPlainText().toLocal8Bit()) < 0 || !f.flush()
                    || ::fdatasync(f.handle()) != 0)
                    qFatal("cannot write %s", qPrintable(syncedOut));
            }));
        };
        auto runOurs = [&] {
            ZorvaNoteBook notebook;
            settle();
            openOurs.push_back(timed([&] { notebook._load_from_path(source); }));
            if (notebook.path != source)
                qFatal("the notebook did not open %s", qPrintable(source));
            saveOurs.push_back(timed([&] { notebook._save_to_path(oursOut); }));
            if (notebook.path != oursOut)
                qFatal("the notebook did not save %s", qPrintable(oursOut));
            saveInPlace.push_back(timed([&] { notebook._save_to_path(linkedOut); }));
            if (notebook.path != linkedOut)
                qFatal("the notebook did not save %s", qPrintable(linkedOut));
        };
        if (round % 2 == 0) {
            runPeer();
            runOurs();
        } else {
            runOurs();
            runPeer();
        }
    }
    if (!sameBytes(source, oursOut) || !sameBytes(source, peerOut)
        || !sameBytes(source, tmp.filePath("linked-second-name.txt"))) {
        std::fprintf(stderr, "bench_notebook: the saved files differ from the source\n");
        return 1;
    }

    std::printf("bench_notebook: %lld MB text file, %d rounds, medians; files in %s\n", megabytes, rounds,
                qPrintable(tmp.path()));
    report("open", median(openOurs), median(openPeer), "peer (readAll + setPlainText)");
    report("save", median(saveOurs), median(savePeer), "peer (toLocal8Bit + QFile write)");
    report("", median(saveOurs), median(saveSynced), "peer (toLocal8Bit + QFile write + fdatasync)", 1.0);
    report("inplace", median(saveInPlace), median(saveSynced), "peer (toLocal8Bit + QFile write + fdatasync)",
           2.1);
    return 0;
}
