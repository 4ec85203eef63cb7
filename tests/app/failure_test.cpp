// The failure helpers that keep catch blocks out of the rest of the code.
#include "app/failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

struct OtherFailure {}; // not a std::exception

// Leaves a scope holding an OnFailure guard, and tells whether its clean-up ran.
bool CleanUpRan(bool fail) {
    bool ran = false;
    try {
        orv::OnFailure guard([&] { ran = true; });
        if (fail) throw std::runtime_error("kaputt");
    } catch (const std::runtime_error&) {
    }
    return ran;
}

// A guard that lives in a destructor running while another failure unwinds
// the stack: the body it guards succeeded, so nothing is undone.
struct GuardInDestructor {
    bool& ran;
    ~GuardInDestructor() {
        orv::OnFailure guard([&] { ran = true; });
    }
};

} // namespace

TEST(Failure, OnFailureCleansUpOnlyWhenItsOwnScopeFails) {
    EXPECT_TRUE(CleanUpRan(true));
    EXPECT_FALSE(CleanUpRan(false));

    bool ran = false;
    try {
        GuardInDestructor g{ran};
        throw std::runtime_error("ein anderer Fehler");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(ran) << "a failure further out is not the guarded body's failure";
}

TEST(Failure, FailureOfGivesBackOnlyItsOwnType) {
    EXPECT_FALSE(orv::FailureOf<std::invalid_argument>([] {}).has_value());
    const std::optional<QString> own =
        orv::FailureOf<std::invalid_argument>([] { throw std::invalid_argument("Datei fehlt"); });
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(*own, QStringLiteral("Datei fehlt"));
    EXPECT_THROW(orv::FailureOf<std::invalid_argument>([] { throw std::runtime_error("anders"); }),
                 std::runtime_error);
}

TEST(Failure, CapturedKeepsTheFailureAndItsText) {
    const struct {
        const char* name;
        std::function<void()> body;
        bool failed;
        QString text;
    } cases[] = {
        {"ran through", [] {}, false, QString()},
        {"std::exception", [] { throw std::runtime_error("Platte voll"); }, true, QStringLiteral("Platte voll")},
        {"UTF-8 text", [] { throw std::runtime_error("Größe ungültig"); }, true, QStringLiteral("Größe ungültig")},
        {"no std::exception", [] { throw OtherFailure{}; }, true, QStringLiteral("Unbekannter Fehler")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::exception_ptr failure = orv::Captured(c.body);
        EXPECT_EQ(static_cast<bool>(failure), c.failed);
        EXPECT_EQ(orv::CapturedText(failure), c.text);
    }
}
