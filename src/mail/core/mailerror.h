#pragma once

#include <QString>

#include <stdexcept>

namespace zorva::mail {

// The one failure type of the mail code. Its description is written for the
// user: the mail window shows it as it stands in its error box. Where a
// server refused a command, the description carries the server's reply.
class MailError : public std::runtime_error
{
public:
    explicit MailError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {
    }

    const QString &description() const noexcept { return m_description; }

private:
    QString m_description;
};

} // namespace zorva::mail
