#include "platform/Platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

using Outcome = platform::SingleInstanceClaim::Outcome;

namespace
{
// A name of this test run's own: the programs that other tests start hold the product's name meanwhile.
std::string uniqueName()
{
    return "orlix-guard-test-" + std::to_string (juce::Time::currentTimeMillis()) + "-" +
           std::to_string (juce::Random::getSystemRandom().nextInt());
}
} // namespace

TEST (SingleInstanceGuard, HeldUntilReleasedThenFreeForTheNextCopy)
{
    const auto name = uniqueName();

    auto first = platform::tryClaimSingleInstance (name);
    ASSERT_EQ (first.outcome, Outcome::claimed) << first.problem;
    ASSERT_NE (first.guard, nullptr);
    EXPECT_EQ (first.problem, "");

    for (const auto* which :
         { "a second claim while the first holds", "and a third: refusing releases nothing" })
    {
        const auto refused = platform::tryClaimSingleInstance (name);
        EXPECT_EQ (refused.outcome, Outcome::heldByAnotherCopy) << which << ": " << refused.problem;
        EXPECT_EQ (refused.guard, nullptr) << which;
        EXPECT_EQ (refused.problem, "") << which;
    }

    auto other = platform::tryClaimSingleInstance (name + "-other");
    EXPECT_EQ (other.outcome, Outcome::claimed) << "another name is another program";

    first.guard.reset();
    auto next = platform::tryClaimSingleInstance (name);
    EXPECT_EQ (next.outcome, Outcome::claimed) << "a copy that ended leaves nothing behind";
}

// The system refuses to provide the guard for a reason that says nothing about another copy: the claim says
// so, with the system's words, and holds nothing; the name stays free for the copy that can claim it.
TEST (SingleInstanceGuard, ARefusalOfTheSystemIsNotAnotherCopy)
{
    const auto name = uniqueName();

    platform::SingleInstanceClaim claim;
    std::string expectedProblem;
    {
#ifdef _WIN32
        // Another kind of object under the name: the mutex cannot be made, and no copy holds it.
        const auto globalName = juce::String ("Global\\") + juce::String (name);
        auto* event = CreateEventW (nullptr, TRUE, FALSE, globalName.toWideCharPointer());
        ASSERT_NE (event, nullptr);
        claim = platform::tryClaimSingleInstance (name);
        CloseHandle (event);
#else
        // No descriptor left to open (EMFILE), for as short a time as the claim takes.
        rlimit saved {};
        ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &saved), 0);
        const int lowestFree = dup (0);
        ASSERT_GE (lowestFree, 0);
        close (lowestFree);
        rlimit none = saved;
        none.rlim_cur = static_cast<rlim_t> (lowestFree);
        ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &none), 0);
        claim = platform::tryClaimSingleInstance (name);
        setrlimit (RLIMIT_NOFILE, &saved);
        expectedProblem = "Too many open files";
#endif
    }

    EXPECT_EQ (claim.outcome, Outcome::notClaimable);
    EXPECT_EQ (claim.guard, nullptr);
    EXPECT_FALSE (claim.problem.empty());
    if (! expectedProblem.empty())
    {
        EXPECT_EQ (claim.problem, expectedProblem);
    }

    EXPECT_EQ (platform::tryClaimSingleInstance (name).outcome, Outcome::claimed)
        << "the refusal claimed nothing";
}
