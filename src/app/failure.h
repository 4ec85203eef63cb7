#pragma once
// The failure convention: an operation runs its body through Protect(); a
// std::exception escaping the body is written to the error log (and to the
// trace when the site names a trace module), and the operation's fallback is
// returned. Nobody writes this catch block by hand.
#include "errorlog.h"

#include <exception>
#include <type_traits>
#include <utility>

namespace orv {

struct FailureSite {
    std::uint16_t Code;
    std::uint8_t Layer;
    // Trace module ("Tdatatree.BuildOrdnerTree"); null for modules that do not trace.
    const char* TraceModul = nullptr;
};

// "ClassName message" of a caught exception (demangled C++ class name).
QString ExceptionText(const std::exception& e);
QString ExceptionClassName(const std::exception& e);

// Writes the trace line (when the site traces) and the error-log record.
void LogFailure(const FailureSite& site, const std::exception& e);

// Runs body; on failure logs it and returns fallback.
template <class R, class F>
R Protect(const FailureSite& site, R fallback, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        LogFailure(site, e);
        return fallback;
    }
}

// For operations without a result: true when the body ran through.
template <class F>
bool ProtectVoid(const FailureSite& site, F&& body) {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception& e) {
        LogFailure(site, e);
        return false;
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

} // namespace orv
