#pragma once
// What every part of the client layer shares: the client library's entry
// points, the SQL dialect and character sets, and the two ways of calling the
// library (a failure becomes DbError, or is ignored on clean-up paths).
// Used only inside this folder.
#include "fbdatabase.h"

#include "app/failure.h"

#include <QByteArray>
#include <QString>

#include <firebird/Interface.h>


namespace orv::fb {

inline constexpr unsigned kDialect = 1;
inline constexpr unsigned kCharsetOctets = 1;
inline constexpr unsigned kCharsetUtf8 = 4;

// The master interface of the loaded client library; throws DbError when the
// library or its entry point is missing.
Firebird::IMaster* Master();
// The dispatcher every attachment is made through (created once).
Firebird::IProvider* Provider();

// The server's message text of a status, its lines joined by blanks.
QString StatusText(Firebird::IStatus* status);
// The first Firebird error code of a status, 0 when there is none.
long StatusCode(Firebird::IStatus* status);

// Runs f with a throwing status wrapper; a Firebird failure becomes DbError
// with the server's text.
template <class F>
auto Call(F&& f) {
    Firebird::ThrowStatusWrapper st(Master()->getStatus());
    struct Disposer {
        Firebird::ThrowStatusWrapper& s;
        ~Disposer() { s.dispose(); }
    } disposer{st};
    try {
        return f(&st);
    } catch (const Firebird::FbException& e) {
        throw DbError(StatusText(e.getStatus()), StatusCode(e.getStatus()));
    }
}

// For clean-up paths that must not throw: whatever fails is dropped.
template <class F>
void Quietly(F&& f) noexcept {
    (void)Captured([&] {
        Firebird::CheckStatusWrapper st(Master()->getStatus());
        f(&st);
        st.dispose();
    });
}

// Ends an interface with a call that releases it when it succeeds (detach,
// rollback, close, cancel, free); when that call fails, only the reference is
// dropped. Never throws.
template <class I, class F>
void EndOrRelease(I* iface, F&& end) noexcept {
    bool ended = false;
    Quietly([&](Firebird::CheckStatusWrapper* st) {
        end(st);
        ended = !(st->getState() & Firebird::IStatus::STATE_ERRORS);
    });
    if (!ended) iface->release();
}

} // namespace orv::fb
