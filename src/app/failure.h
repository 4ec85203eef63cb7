#pragma once
// The failure convention: an operation runs its body through Protect(); a
// std::exception escaping the body is written to the error log (and to the
// trace when the site names a trace module), and the operation's fallback is
// returned. Nobody writes this catch block by hand.
#include "errorlog.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace orv {

struct FailureSite {
    std::uint16_t Code;
    std::uint8_t Layer;
    // Trace module ("Tdatatree.BuildOrdnerTree"); null for modules that do not trace.
    const char* TraceModul = nullptr;
};

// Failures on demand, for the tests of each handler's code: FailNextAt(code)
// makes the next body protected under that code on this thread fail before
// it runs, as a failure inside it would, and is then spent. Nothing arms it
// outside the tests.
namespace failtest {
inline thread_local std::uint16_t armed = 0;
inline void FailNextAt(std::uint16_t code) { armed = code; }
// The code still armed: 0 once a body protected under it was entered.
inline std::uint16_t Armed() { return armed; }
inline void ThrowIfArmed(const FailureSite& site) {
    if (armed == 0 || armed != site.Code) return;
    armed = 0;
    throw std::runtime_error("Testfehler");
}
} // namespace failtest

// "ClassName message" of a caught exception (demangled C++ class name).
QString ExceptionText(const std::exception& e);
QString ExceptionClassName(const std::exception& e);

// Writes the trace line (when the site traces) and the error-log record.
void LogFailure(const FailureSite& site, const std::exception& e);

// Runs body; on failure logs it and returns fallback.
template <class R, class F>
R Protect(const FailureSite& site, R fallback, F&& body) {
    try {
        failtest::ThrowIfArmed(site);
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        LogFailure(site, e);
        return fallback;
    }
}

// As Protect, for callers that report the reason to the user: the failure's
// message (what()) is also given in *reason when reason is not null.
template <class R, class F>
R Protect(const FailureSite& site, R fallback, QString* reason, F&& body) {
    try {
        failtest::ThrowIfArmed(site);
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        LogFailure(site, e);
        if (reason) *reason = QString::fromUtf8(e.what());
        return fallback;
    }
}

// For operations without a result: true when the body ran through.
template <class F>
bool ProtectVoid(const FailureSite& site, F&& body) {
    try {
        failtest::ThrowIfArmed(site);
        std::forward<F>(body)();
        return true;
    } catch (const std::exception& e) {
        LogFailure(site, e);
        return false;
    }
}

// Runs body and gives its failure (whatever it threw), or null when it ran
// through: for work whose failure is reported later or on another thread.
template <class F>
std::exception_ptr Captured(F&& body) noexcept {
    try {
        std::forward<F>(body)();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

// Writes a failure that Captured kept, as Protect at site would have. Nothing
// for null; a failure that is no std::exception is written as unknown.
void LogCaptured(const FailureSite& site, const std::exception_ptr& failure);

// The message (what()) of a failure that Captured kept: empty for null,
// "Unbekannter Fehler" for one that is no std::exception.
QString CapturedText(const std::exception_ptr& failure);

// Runs body; a failure of type E comes back as its message (what()), every
// other failure goes on to the caller. Empty when the body ran through: for
// the one failure a caller turns into its own result.
template <class E, class F>
std::optional<QString> FailureOf(F&& body) {
    try {
        std::forward<F>(body)();
        return std::nullopt;
    } catch (const E& e) {
        return QString::fromUtf8(e.what());
    }
}

// Runs its clean-up when the scope is left by a failure, and only then: what
// a body that failed half-way leaves behind is undone without a catch block.
// The clean-up must not throw.
//
//     OnFailure drop([&] { db.Drop(); });
//     FillSchema(db); // a failure here drops the half-made archive
template <class F>
class OnFailure {
public:
    explicit OnFailure(F cleanUp) : cleanUp_(std::move(cleanUp)) {}
    ~OnFailure() {
        if (std::uncaught_exceptions() > pending_) cleanUp_();
    }
    OnFailure(const OnFailure&) = delete;
    OnFailure& operator=(const OnFailure&) = delete;

private:
    F cleanUp_;
    int pending_ = std::uncaught_exceptions();
};

// As ProtectVoid, for callers that report the reason to the user: the
// failure's message (what()), empty when the body ran through.
template <class F>
QString ProtectText(const FailureSite& site, F&& body) {
    try {
        failtest::ThrowIfArmed(site);
        std::forward<F>(body)();
        return {};
    } catch (const std::exception& e) {
        LogFailure(site, e);
        return QString::fromUtf8(e.what());
    }
}

// For modules whose failures are caught and dropped without a log line.
template <class R, class F>
R Silently(R fallback, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception&) {
        return fallback;
    }
}

// As Silently, with the failure's message in *reason when reason is not null.
template <class R, class F>
R Silently(R fallback, QString* reason, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        if (reason) *reason = QString::fromUtf8(e.what());
        return fallback;
    }
}

} // namespace orv
