#pragma once

#include <QString>

#include <stdexcept>

namespace zorva {

// The one failure type of the program's file and mail code. Its description
// is written for the user: the windows show it as it stands in their error
// boxes. Where a server refused a command, the description carries the
// server's reply; where a file could not be read or written, it names the
// file and the system's reason.
class UserError : public std::runtime_error
{
public:
    explicit UserError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }

    const QString &description() const noexcept { return m_description; }

private:
    QString m_description;
};

} // namespace zorva
