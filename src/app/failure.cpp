/*
 * Turns caught exceptions into log text and carries out the logging half of the Protect templates.
 * LogFailure is the common end of the path: LogCaptured rethrows a stored exception to learn its
 * type and then passes it there. CapturedText uses the same rethrow but only returns the message.
 */
#include "failure.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace orv {

QString ExceptionClassName(const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must release it with free,
    // not delete. On failure the mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                 std::free);
    return QString::fromUtf8(status == 0 && name ? name.get() : mangled);
}

QString ExceptionText(const std::exception& e) {
    return ExceptionClassName(e) + ' ' + QString::fromUtf8(e.what());
}

void LogFailure(const FailureSite& site, const std::exception& e) {
    // Nothing may escape from here: the log writers report their own failures on stderr.
    try {
        const QString text = ExceptionText(e);
        if (site.TraceModul)
            WriteTrace(QString::fromUtf8(site.TraceModul),
                       QStringLiteral("Fehler: ") + QString::number(site.Code), QString(), text);
        WriteErrorLog(TError{site.Code, site.Layer, text, QDateTime::currentDateTime()});
    } catch (...) {
    }
}

void LogCaptured(const FailureSite& site, const std::exception_ptr& failure) {
    // Rethrowing a null exception_ptr is undefined behaviour, so this test has to come first.
    if (!failure) return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        LogFailure(site, e);
    } catch (...) {
        // LogFailure needs a std::exception, so anything else is wrapped in one.
        LogFailure(site, std::runtime_error("Unbekannter Fehler"));
    }
}

QString CapturedText(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

} // namespace orv
