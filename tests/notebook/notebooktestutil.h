#pragma once

// Small fixtures for the notebook's file tests: raw file bytes, failures
// that the system must report even to root, and the notebook's boxes.

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "testsupport.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace nbtest {

using zorva::test::readBytes;
using zorva::test::writeBytes;

// Tests run as root, and root reads and writes whatever the permission bits
// say. Taking CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH out of the calling
// thread's effective set (they stay permitted, so they come back) makes the
// bits count for this thread; as a normal user there is nothing to drop.
class PermissionBitsApply
{
public:
    PermissionBitsApply()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~PermissionBitsApply()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    // False when the capabilities could not be changed (then a root test
    // cannot see a permission failure and should skip).
    bool active() const { return m_active || geteuid() != 0; }

    PermissionBitsApply(const PermissionBitsApply &) = delete;
    PermissionBitsApply &operator=(const PermissionBitsApply &) = delete;

private:
    __user_cap_header_struct m_header {};
    __user_cap_data_struct m_saved[2] {};
    bool m_active = false;
};

// A file size limit for this process: writing past it fails with EFBIG, as
// a full disk fails with ENOSPC. SIGXFSZ is ignored meanwhile, or the limit
// would kill the process instead of failing the write.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        rlimit limited = m_saved;
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const { return m_active; }

    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved {};
    bool m_active = false;
    void (*m_oldHandler)(int) = SIG_DFL;
};

// The visible message boxes of `window`, in creation order.
inline QList<QMessageBox *> visibleBoxes(QWidget *window)
{
    QList<QMessageBox *> boxes;
    for (QMessageBox *box : window->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            boxes << box;
    }
    return boxes;
}

// Closes every box of `window` and returns their texts; the boxes are
// application-modal and would otherwise stand in the way of later dialogs.
inline QStringList takeBoxTexts(QWidget *window)
{
    QStringList texts;
    for (QMessageBox *box : visibleBoxes(window)) {
        texts << box->text();
        box->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
}

// Presses `button` on the next message box that becomes the active modal
// widget other than `except` (the file dialog asking whether to replace a
// file runs its box from inside accept()). Records the box's text.
inline void answerNextBox(QWidget *except, QMessageBox::StandardButton button, QString *seen)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QPointer<QWidget> guard(except);
    int rounds = 0;
    QObject::connect(poll, &QTimer::timeout, poll, [=]() mutable {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if ((box && box != guard && box->isVisible()) || ++rounds > 500) {
            poll->stop();
            poll->deleteLater();
            if (box && box != guard) {
                *seen = box->text();
                if (QAbstractButton *b = box->button(button))
                    b->click();
                else
                    box->reject();
            }
        }
    });
    poll->start();
}

} // namespace nbtest
