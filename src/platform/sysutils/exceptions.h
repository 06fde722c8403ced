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

// Why the engine refused, in the terms the officer is told: whatever engine stands
// behind the data layer, it sorts its failures into these.
enum class TDbErrorCause {
    Other,     // the engine's own message says it
    Duplicate, // a uniqueness rule of the register
    ReadOnly,  // the register cannot be written at all
    Locked,    // another program holds the register
    DiskFull,  // no room to write
    RowGone,   // the row was deleted by another program
    Unreachable,  // the server cannot be reached, or the connection to it was lost
    LoginRefused, // the server refused the login (role, password or access rule)
    Unconfirmed,  // a write was sent and its answer lost with the connection: done or not, unknown
};

// A database engine failure, carrying the engine's own message and its cause.
class EDatabaseError : public Exception {
  public:
    explicit EDatabaseError(QString message, TDbErrorCause cause = TDbErrorCause::Other)
        : Exception(std::move(message)), cause_(cause) {}
    TDbErrorCause Cause() const { return cause_; }

  private:
    TDbErrorCause cause_;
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
