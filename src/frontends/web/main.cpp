// The web page's entry: the font the page fetched, the stand-in PC, the
// canvas front end, then the run. The page learns the outcome through
// kaldrenPage.ended / kaldrenPage.failed.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "frontends/web/front_end.h"
#include "platform/platform.h"

namespace {

// Both handles are the console on a page: there is nothing to redirect.
class PageStreams final : public platform::StandardStreams {
 public:
  int read_byte() override { return -1; }
  platform::WriteResult write_byte(std::uint8_t) override { return platform::WriteResult::ok; }
  bool is_console(int) const override { return true; }
};

// clang-format off
EM_JS(int, page_font_size, (), { return Module.kaldrenPage.font.length; });
EM_JS(void, page_font_copy, (std::uint8_t* to), {
  HEAPU8.set(Module.kaldrenPage.font, to);
});
EM_JS(void, page_failed, (const char* message), {
  Module.kaldrenPage.failed(UTF8ToString(message));
});
EM_JS(void, page_ended, (int exit_code), { Module.kaldrenPage.ended(exit_code); });
// clang-format on

}  // namespace

int main() {
  std::vector<std::uint8_t> font_bytes(static_cast<std::size_t>(page_font_size()));
  page_font_copy(font_bytes.data());
  const platform::FontLoad font = platform::read_psf_font(font_bytes);
  if (!font.font) {
    page_failed(
        ("The console font in kaldren-data.js cannot be used: " + font.error + ".").c_str());
    return 1;
  }

  PageStreams streams;
  platform::Pc pc;
  pc.streams = &streams;
  pc.video.font = &*font.font;
  frontends::WebFrontEnd front_end;
  platform::attach_front_end(pc, &front_end);

  figure::RunHooks hooks;
  hooks.before_display_restore = [&](const platform::VideoAdapter& video) {
    front_end.show_final(video);
  };
  const int exit_code = figure::run_program(pc, hooks);
  platform::attach_front_end(pc, nullptr);
  page_ended(exit_code);
  return exit_code;
}
