#include "beam/ProfileText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace Kiv::Application;

namespace {

constexpr int n           = 16;
constexpr int traceHeight = 20;

} // namespace

TEST(ProfileText, OneLinePerSampleEachEndingInCrLf)
{
    BeamState state(n, traceHeight);
    std::vector<double> profile(n, 0.0);
    profile[0] = 100;
    profile[1] = 0.5;
    profile[2] = 1.5e-5;
    profile[3] = 1.0 / 3;
    state.StoreProfile(profile);

    const std::string text = MakeProfileText(state, ',');
    EXPECT_EQ(text.rfind("100\r\n0,5\r\n1,5E-05\r\n0,333333333333333\r\n0\r\n", 0), 0u);
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "unterminated line at " << at;
        EXPECT_EQ(text.find_first_of("\r\n", at), end) << "stray line break";
        at = end + 2;
        ++lines;
    }
    EXPECT_EQ(lines, std::size_t(n));
}
