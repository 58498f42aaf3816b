// The exceptions of Tessarant: one root and one kind per kind of failure. Every exception class of the
// program derives from one of the kinds, so a handler can tell the user's drawing from the user's
// settings, a file that could not be written, the drawing program and a defect of the program.
//
//   Exception                 the general exception class (a failed self-check raises it as it is)
//   ├─ EInputError            bad content of a drawing or a file: geometry, SVG, DXF, job files
//   │  └─ EGeometryError      every geometry failure; see below for the settings and the audit
//   ├─ ESettingsError         a command-line argument or a settings field that cannot be used
//   ├─ EFileWriteError        a file that could not be written, or a target refused before writing
//   ├─ EHostError             a failed call into the drawing program or an answer it cannot be given
//   ├─ EInternalError         a broken invariant: a defect of the program, never of the input
//   └─ ECancelled             the user asked to stop
//
// EGeometryError is the class the nesting settings' range check and the result audit raise as well:
// the self-test and the job replay log it by that name, and their handlers catch it by that class.
//
// The messages the user reads are Turkish and live in the texts headers of each module; the class name
// is the one the logs print before the message ("EGeometryError: ...").
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tess {

// The general exception class: a message and a class name the logs print as "ClassName: message".
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    ~Exception() override = default;
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }
    virtual std::string ClassName() const { return "Exception"; }

private:
    std::string FMessage;
};

// A drawing or a file whose content cannot be used.
class EInputError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EInputError"; }
};

// Every geometry failure; also the nesting settings' range errors and a failed result audit, which the
// logs name "EGeometryError" too.
class EGeometryError : public EInputError {
public:
    using EInputError::EInputError;
    std::string ClassName() const override { return "EGeometryError"; }
};

// A setting the user gave that cannot be used: a number that does not read, a value out of range, an
// unknown or repeated name on the command line.
class ESettingsError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "ESettingsError"; }
};

// A file that could not be written: the target was refused before anything was written, the temporary
// file could not be created, or a write, flush, close or rename failed. The old file is then unchanged.
class EFileWriteError : public Exception {
public:
    enum TStage { fwRefused, fwCreate, fwWrite };
    EFileWriteError(std::string Message, TStage Stage, int OsError)
        : Exception(std::move(Message)), FStage(Stage), FOsError(OsError) {}
    std::string ClassName() const override { return "EFileWriteError"; }
    TStage Stage() const noexcept { return FStage; }
    int OsError() const noexcept { return FOsError; }  // errno of the failed call, 0 when none

private:
    TStage FStage;
    int FOsError;
};

// The drawing program failed a call or gave an answer that cannot be used.
class EHostError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EHostError"; }
};

// A broken invariant: a state the program should never reach whatever the input.
class EInternalError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EInternalError"; }
};

// The user asked a running import or nest to stop.
class ECancelled : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "ECancelled"; }
};

}  // namespace tess
