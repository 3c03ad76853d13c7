// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <new>
#include <stdexcept>

// An operation that cannot complete raises a TError carrying the German message that the
// command which started it shows to the user.
class TError : public std::runtime_error {
public:
    explicit TError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message)
    {
    }
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// A JSON number in an integer member that is not a whole 32-bit number; aborts a read.
class TConversionError : public TError {
public:
    using TError::TError;
};

// The German text for any exception a command catches: a TError's own message, otherwise a
// sentence naming the kind of failure (the standard library's texts are English).
inline QString ErrorMessage(const std::exception& e)
{
    if (const auto* te = dynamic_cast<const TError*>(&e))
        return te->Message();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Nicht genügend Arbeitsspeicher.");
    return QStringLiteral("Unerwarteter Fehler: %1").arg(QString::fromLocal8Bit(e.what()));
}
