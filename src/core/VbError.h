#pragma once
#include <QString>
#include <exception>

// A run-time error as the program's error traps see it: a number, a description and a
// source. Procedures that "raise" an error throw VbError; traps catch it, hand it to
// modErrHandler::ErrorIn and return their default.
struct ErrInfo {
    qint32 number = 0;
    QString description;
    QString source;
    QString helpFile;
    qint32 helpContext = 0;
    qint32 line = 0;
    qint32 lastDllError = 0;
    void clear() { *this = ErrInfo{}; }
};

constexpr qint32 vbObjectError = static_cast<qint32>(0x80040000);

class VbError : public std::exception {
public:
    VbError(qint32 number, QString description, QString source = {})
        : info_{number, std::move(description), std::move(source), {}, 0, 0, 0},
          what_(info_.description.toUtf8()) {}
    explicit VbError(ErrInfo info) : info_(std::move(info)), what_(info_.description.toUtf8()) {}
    const ErrInfo& info() const { return info_; }
    qint32 number() const { return info_.number; }
    const QString& description() const { return info_.description; }
    const QString& source() const { return info_.source; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    ErrInfo info_;
    QByteArray what_;
};

// The current error of the thread (the error being handled). Traps fill it from the
// VbError they caught before calling ErrorIn.
ErrInfo& Err();
