#include "platform/setting_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(SettingText, ShowsWhatIsPrintableAndEscapesWhatATerminalWouldActOn) {
  const struct {
    std::string value, shown;
  } cases[] = {
      {"terminal", "terminal"},
      {"/home/ana/Bilder/Schöne Grüße.png", "/home/ana/Bilder/Schöne Grüße.png"},
      {"a\\b", "a\\b"},
      {"\x1b[2J", "\\x1B[2J"},
      {"x\ny\tz\r", "x\\x0Ay\\x09z\\x0D"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7F"},
      {"\xc2\x9b"
       "31m",
       "\\u009B31m"},     // the C1 control sequence introducer, in UTF-8
      {"\x9b", "\\x9B"},  // and as a lone byte
      {"\xe2\x80\xae"
       "gnp.exe",
       "\\u202Egnp.exe"},  // right-to-left override
      {"\xff\xfe", "\\xFF\\xFE"},
      {"\xe2\x82", "\\xE2\\x82"},           // a character cut short
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xc0\xaf", "\\xC0\\xAF"},           // an overlong slash
      {"\xf0\x9f\x99\x82", "\xf0\x9f\x99\x82"},
  };
  for (const auto& c : cases) EXPECT_EQ(setting_text(c.value), c.shown) << c.shown;
}

TEST(SettingText, IsCutToTheLimitWithAnEllipsis) {
  const std::string exact(setting_text_limit, 'a');
  EXPECT_EQ(setting_text(exact), exact);
  EXPECT_EQ(setting_text(exact + "b"), exact + "…");
  // Characters, not bytes; an escape is never cut in half.
  std::string umlauts;
  for (std::size_t i = 0; i < setting_text_limit; ++i) umlauts += "ü";
  EXPECT_EQ(setting_text(umlauts), umlauts);
  const std::string escapes(100, '\x1b');
  const std::string shown = setting_text(escapes);
  EXPECT_EQ(shown.size(), setting_text_limit + std::string("…").size());
  EXPECT_TRUE(shown.ends_with("\\x1B…"));
}

}  // namespace
}  // namespace platform
