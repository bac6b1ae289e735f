#pragma once

// The failure of a call, as the user would read it: runs `f` and gives the
// description of the UserError that ended it, or a null string when it
// returned. A failure without a description reads "(no description)", so
// it never passes for success.
//
//   QCOMPARE(failureOf([&] { imap.login(user, password); }), QString());

#include "common/usererror.h"

#include <QString>

namespace zorva::mailtest {

template <typename F>
QString failureOf(F &&f)
{
    try {
        f();
    } catch (const UserError &e) {
        return e.description().isNull() ? QStringLiteral("(no description)") : e.description();
    }
    return QString();
}

} // namespace zorva::mailtest
