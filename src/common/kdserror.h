#pragma once

#include <QString>
#include <stdexcept>

namespace kds {

// The one exception type of the system: it carries the message the user is shown.
class KdsError : public std::runtime_error {
public:
    explicit KdsError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kds
