#include "frontends/built_front_ends.h"

#include <gtest/gtest.h>

#include <string>

#include "frontends/frontends.h"

namespace frontends {
namespace {

// A build configured without the window or the terminal refuses it in one line
// that names what it does have, as for a display that cannot be opened.
TEST(BuiltFrontEnds, OneLeftOutIsRefusedNamingTheOthers) {
  EXPECT_TRUE(front_end_built("none"));
  int left_out = 0;
  for (const std::string name : {"window", "terminal"}) {
    if (front_end_built(name)) continue;
    ++left_out;
    const FrontEndChoice choice = choose_front_end(name.c_str());
    EXPECT_EQ(choice.front_end, nullptr);
    EXPECT_EQ(choice.error.rfind(
                  "kaldren: this build has no " + name + " front end (KALDREN_DISPLAY=", 0),
              0u)
        << choice.error;
    EXPECT_EQ(choice.error.find('\n'), std::string::npos);
    EXPECT_NE(choice.error.find("none)"), std::string::npos) << choice.error;
  }
  if (left_out == 0) GTEST_SKIP() << "this build has every front end";
}

}  // namespace
}  // namespace frontends
