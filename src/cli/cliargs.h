#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kds::cli {

// The words of one kdsctl command after its name. Each command takes the options it knows;
// whatever is left when it is done is an error, so a mistyped option is never ignored.
class CliArgs {
public:
    explicit CliArgs(QStringList words) : m_words(std::move(words)) {}

    // "--name value"; nullopt when absent. Throws KdsError when the value is missing.
    std::optional<QString> option(const QString& name);
    QString option(const QString& name, const QString& fallback);
    int intOption(const QString& name, int fallback);
    // "--name"; true when present.
    bool flag(const QString& name);
    // The next word that is not an option; throws KdsError naming what is missing. Take a
    // command's options before its positionals, so an option's value is not taken for one.
    QString positional(const QString& what);
    QStringList remainingPositionals();
    // Throws KdsError when words are left.
    void finish() const;

private:
    QStringList m_words;
};

} // namespace kds::cli
