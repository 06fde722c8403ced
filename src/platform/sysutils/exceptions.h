#pragma once

#include <QString>
#include <stdexcept>

// The platform's exception family. Every handler runs inside the application's
// exception handling, which shows `Message()` (nothing for EAbort).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &Message() const { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A database engine failure, carrying the engine's own message.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A text that does not convert: "'%s' is not a valid date", "Invalid value for field '%s'"...
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The silent exception: ends the operation, shows nothing.
class EAbort : public Exception {
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
};
