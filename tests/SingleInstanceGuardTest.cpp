#include "platform/Platform.h"

#include <gtest/gtest.h>

// A name of this test run's own: the programs that other tests start hold the product's name meanwhile.
TEST (SingleInstanceGuard, HeldUntilReleasedThenFreeForTheNextCopy)
{
    const auto name = "orlix-guard-test-" + std::to_string (juce::Time::currentTimeMillis()) + "-" +
                      std::to_string (juce::Random::getSystemRandom().nextInt());

    auto first = platform::claimSingleInstance (name);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (platform::claimSingleInstance (name), nullptr) << "a second claim while the first holds";
    EXPECT_EQ (platform::claimSingleInstance (name), nullptr) << "and a third: refusing releases nothing";

    auto other = platform::claimSingleInstance (name + "-other");
    EXPECT_NE (other, nullptr) << "another name is another program";

    first.reset();
    auto next = platform::claimSingleInstance (name);
    EXPECT_NE (next, nullptr) << "a copy that ended leaves nothing behind";
}
