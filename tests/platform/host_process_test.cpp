/*
 * Checks that a setting is looked up by its whole name in a list of NAME=value strings, and that
 * the host's environment arrives as such strings in UTF-8.
 */
#include "platform/host_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/environment.h"

namespace platform {
namespace {

TEST(HostProcess, SettingsAreFoundByTheirWholeName) {
  const std::vector<std::string> environment = {"KALDREN_FONTS=no", "KALDREN_FONT=a.psf",
                                                "KALDREN_SPEED=", "NO87"};
  // KALDREN_FONTS stands first in the list, so a prefix match would give the wrong value for
  // KALDREN_FONT. An empty value is found as an empty string, whereas an entry without an equals
  // sign gives null.
  const struct {
    const char* name;
    const char* value;
  } table[] = {{"KALDREN_FONT", "a.psf"}, {"KALDREN_FONTS", "no"}, {"KALDREN_SPEED", ""},
               {"KALDREN", nullptr},      {"NO87", nullptr},       {"KALDREN_FONT=a", nullptr}};
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    const char* found = environment_value(environment, c.name);
    if (c.value == nullptr) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_STREQ(found, c.value);
    }
  }
  // As the system's own lookup does there.
#ifdef _WIN32
  EXPECT_STREQ(environment_value(environment, "kaldren_font"), "a.psf");
#else
  EXPECT_EQ(environment_value(environment, "kaldren_font"), nullptr);
#endif
}

TEST(HostProcess, TheEnvironmentIsUtf8) {
  const std::string expected = "KALDREN_TEST_SETTING=\xC3\xBC-\xE6\x97\xA5";
#ifdef _WIN32
  // The wide call passes UTF-16, so the expected bytes depend on host_environment's conversion.
  ASSERT_TRUE(SetEnvironmentVariableW(L"KALDREN_TEST_SETTING", L"\u00FC-\u65E5"));
#else
  test_support::set_environment("KALDREN_TEST_SETTING", "\xC3\xBC-\xE6\x97\xA5");
#endif
  // Read only after the variable is set.
  const auto environment = host_environment();
  EXPECT_NE(std::find(environment.begin(), environment.end(), expected), environment.end());
}

}  // namespace
}  // namespace platform
