// The whole program, headless, on arbitrary redirected standard input; once
// with the hardware arithmetic and once in software, which must agree exactly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "figure/run_program.h"
#include "frontends/headless.h"
#include "support/test_machine.h"

namespace {

// Each accepted number costs a whole figure; short inputs keep the runs quick.
constexpr std::size_t max_input = 64;

// Redirected output gets the printed lines with CR alone, as the screen would.
constexpr std::string_view opening =
    "Input number of twists in mobius !!\rNumber must be even!!\rTry 1428\r";

// The closing prompt, a report, or the break message: the only ways out.
bool ended_properly(std::string_view output) {
  return output.ends_with("PRESS ANY KEY TO CONTINUE\r") || output.ends_with("*Break*") ||
         (output.ends_with("\r\n") &&
          output.find(" in module KALDREN  at address ") != std::string_view::npos);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_program: %s\n", what);
  std::abort();
}

struct Run {
  int exit_code = -1;
  std::string output;
  std::vector<std::uint8_t> pixels;  // as the run left the screen, before restoring it
  std::size_t unread = 0;
};

Run run(std::string_view input, bool software) {
  const platform::Font font = test_support::synthetic_font();
  platform::MemoryStreams streams;
  streams.stdin_console = false;
  streams.stdout_console = false;
  streams.input = std::string(input);
  frontends::HeadlessFrontEnd front_end;
  platform::Pc pc;
  pc.streams = &streams;
  pc.video.font = &font;
  // Blank, so that nothing is written before the program's own text.
  if (software) pc.dos.environment.emplace_back("NO87= ");
  platform::attach_front_end(pc, &front_end);

  Run r;
  figure::RunHooks hooks;
  hooks.before_display_restore = [&](const platform::VideoAdapter& video) {
    r.pixels.assign(video.pixels.begin(), video.pixels.end());
  };
  r.exit_code = figure::run_program(pc, hooks);
  r.output = std::move(streams.output);
  r.unread = streams.input.size() - streams.input_position;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > max_input) return -1;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Run hardware = run(input, false);
  if (hardware.exit_code != 0) fail("exit code not 0");
  if (!hardware.output.starts_with(opening)) fail("the opening lines are missing");
  if (!ended_properly(hardware.output)) fail("output ends in none of the ways out");
  if (hardware.pixels.empty()) fail("the display was not restored");
  if (hardware.unread > input.size()) fail("read past the end of the input");

  const Run software = run(input, true);
  if (software.exit_code != hardware.exit_code) fail("exit codes differ between the paths");
  if (software.output != hardware.output) fail("output differs between the paths");
  if (software.pixels != hardware.pixels) fail("screen differs between the paths");
  if (software.unread != hardware.unread) fail("input taken differs between the paths");
  return 0;
}
