// KALDREN_SCALE as the program takes it: fill or integer, anything else
// refused before the run in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "run_kaldren.h"

namespace {

using end_to_end::Output;
using end_to_end::run;

TEST(ScaleSetting, AnythingButFillOrIntegerStopsBeforeTheRun) {
  for (const char* value : {"fit", "Integer", "integer ", " fill", "2", "1x", "\x1b[31mred"}) {
    // Quotes the value and escapes control bytes, so a failure message shows the trailing space of
    // "integer " and prints the ESC of the last value harmlessly.
    const std::string shown = testing::PrintToString(std::string(value));
    const auto r = run({.input = "1428\r\n",
                        .output = Output::file,
                        .environment = {std::string("KALDREN_SCALE=") + value}});
    EXPECT_EQ(r.exit_code, 1) << shown;
    EXPECT_TRUE(r.out.empty()) << shown << ": the run never started";
    // With a start position of 0, rfind can match only at index 0, so this checks how the message
    // begins.
    EXPECT_EQ(r.err.rfind("kaldren: unknown KALDREN_SCALE '", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("(use fill or integer)"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Matters for the "\x1b[31mred" value: an ESC echoed raw would recolour the terminal showing
    // the message.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "no raw escape";
  }
}

TEST(ScaleSetting, FillIntegerAndEmptyRunAsUsual) {
  // The empty value still puts "KALDREN_SCALE=" in the environment, so this covers set-but-empty,
  // not unset.
  for (const char* value : {"fill", "integer", ""}) {
    const auto r = run({.input = "1428\r\n",
                        .output = Output::file,
                        .environment = {std::string("KALDREN_SCALE=") + value}});
    EXPECT_EQ(r.exit_code, 0) << value << ": " << r.err;
    EXPECT_TRUE(r.err.empty()) << value << ": " << r.err;
  }
}

}  // namespace
