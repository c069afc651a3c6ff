// KALDREN_RECORD as a user runs it: the GIF decoded frame by frame with
// giflib and held to the run's own snapshot; its path refused and written as
// the snapshot's is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../support/decoded_gif.h"
#include "private_folder.h"
#include "run_kaldren.h"
#include "terminal_pane.h"

namespace {

using end_to_end::file_contents;
using end_to_end::line_count;
using end_to_end::made;
using end_to_end::make_old_file;
using end_to_end::Output;
using end_to_end::PrivateFolder;
using end_to_end::Result;
using end_to_end::run;
using end_to_end::status_of;
using end_to_end::TerminalPane;
using test_support::Colour;
using test_support::DecodedGif;
using test_support::GifFrame;

// The snapshot's pixels in the colours its palette gives them.
std::vector<Colour> screen_of(const end_to_end::Image& png) {
  // Gives one packed colour per pixel, red in the high byte: palette entry AA, 55, 00 becomes
  // AA5500. The same form is used for the GIF's frames, so the two can be compared directly.
  std::vector<Colour> screen;
  for (const std::uint8_t i : png.index) {
    // An index beyond the palette throws here and fails the test.
    const auto& c = png.palette.at(i);
    screen.push_back(Colour{c[0]} << 16 | Colour{c[1]} << 8 | c[2]);
  }
  return screen;
}

// Takes in the whole palette, including entries that no pixel of the snapshot uses, since an
// earlier frame may have shown them.
std::set<Colour> palette_of(const end_to_end::Image& png) {
  std::set<Colour> colours;
  for (const auto& c : png.palette) colours.insert(Colour{c[0]} << 16 | Colour{c[1]} << 8 | c[2]);
  return colours;
}

constexpr Colour black = 0;

// Pixels not black in the rectangle.
int lit(const GifFrame& f, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += f.at(x, y) != black;
  return n;
}
// The band lies in columns 80..239, rows 56..143.
int band(const GifFrame& f) {
  // The right and bottom edges are exclusive, hence 240 and 144.
  return lit(f, 80, 56, 240, 144);
}
// Whether the rectangle is as the last frame shows it.
bool as_at_the_end(const DecodedGif& gif, const GifFrame& f, int left, int top, int right,
                   int bottom) {
  // Comparing with the last frame spares the tests any knowledge of letter shapes. It suits runs
  // whose text is still in place at the end, and needs at least one frame.
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (f.at(x, y) != gif.frames.back().at(x, y)) return false;
  return true;
}
// The three prompts' rows, and the answer after "? " on the fourth.
bool prompts_shown(const DecodedGif& gif, const GifFrame& f) {
  return as_at_the_end(gif, f, 0, 0, 320, 24);
}
// True only once the fourth text row, pixel rows 24 to 31, is complete; a half-typed answer still
// differs from the last frame.
bool answer_shown(const DecodedGif& gif, const GifFrame& f) {
  return as_at_the_end(gif, f, 0, 24, 320, 32);
}

struct Recorded {
  Result result;
  std::optional<DecodedGif> gif;
  std::optional<end_to_end::Image> snapshot;
};

// The folder and both files go when this returns, so the GIF and the PNG are decoded before that.
// Either optional stays empty if its file cannot be read.
Recorded run_recorded(const std::string& input, std::vector<std::string> environment) {
  PrivateFolder folder;
  environment.push_back("KALDREN_RECORD=" + folder / "run.gif");
  environment.push_back("KALDREN_SNAPSHOT=" + folder / "run.png");
  Recorded r;
  r.result = run({.input = input, .output = Output::dev_null, .environment = environment});
  r.gif = test_support::decode_gif_file(folder / "run.gif");
  r.snapshot = end_to_end::read_png(folder / "run.png");
  return r;
}

// What every recording holds: the screen from the first (black) to the last,
// which is the snapshot, each frame in the palette's colours, held 2 s before
// the GIF loops.
void expect_whole_run(const Recorded& r) {
  // A failed ASSERT leaves only this function, not the test that called it, so callers look at
  // r.gif again before using it.
  ASSERT_TRUE(r.gif) << "no GIF that giflib reads; " << r.result.err;
  ASSERT_TRUE(r.snapshot) << r.result.err;
  const DecodedGif& gif = *r.gif;
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  EXPECT_TRUE(gif.loops);
  ASSERT_GE(gif.frames.size(), 2u);
  // The first frame has no earlier one beneath it, so it must cover the whole screen by itself.
  EXPECT_EQ(gif.frames.front().width * gif.frames.front().height, 320 * 200);
  EXPECT_EQ(gif.frames.front().screen, std::vector<Colour>(320 * 200, black))
      << "the first screen, before the program has drawn";
  EXPECT_EQ(gif.frames.back().screen, screen_of(*r.snapshot)) << "the last frame is the end";
  // GIF delays are in hundredths of a second, so 200 is the 2 s.
  EXPECT_EQ(gif.frames.back().delay, 200);
  const std::set<Colour> palette = palette_of(*r.snapshot);
  for (std::size_t k = 0; k < gif.frames.size(); ++k) {
    const auto& s = gif.frames[k].screen;
    // Finding the first stray colour gives one failure a frame, not one for each of 64,000 pixels.
    const auto odd =
        std::find_if(s.begin(), s.end(), [&](Colour c) { return !palette.contains(c); });
    EXPECT_EQ(odd, s.end()) << "frame " << k << " has a colour the palette has not";
  }
}

struct RunCase {
  const char* name;
  const char* input;
  std::vector<std::string> environment;
  std::function<void(const DecodedGif&)> check;  // beyond the whole run
};

// gtest finds this by the argument's type and prints the name in place of the struct's raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

// The prompts, then the answer, before the band: frames however quickly the run goes.
void expect_prompts_then_answer(const DecodedGif& gif) {
  // Needs a frame with the prompts complete, the answer not yet complete and nothing in the band,
  // so a recording that starts late or skips to the figure fails.
  const auto asked = std::find_if(gif.frames.begin(), gif.frames.end(), [&](const GifFrame& f) {
    return prompts_shown(gif, f) && !answer_shown(gif, f) && band(f) == 0;
  });
  EXPECT_NE(asked, gif.frames.end()) << "no frame of the prompts alone";
  // One lit pixel in the band is allowed, so the frame may already hold the figure's first point.
  const auto answered = std::find_if(gif.frames.begin(), gif.frames.end(), [&](const GifFrame& f) {
    return answer_shown(gif, f) && band(f) <= 1;
  });
  EXPECT_NE(answered, gif.frames.end()) << "no frame of the answer before the band";
}

const RunCase run_cases[] = {
    {"AtFullSpeed", "1428\r\n", {}, expect_prompts_then_answer},
    {"AnErrorReported", "1366692352\r\n", {}, nullptr},
    {"ABreakAtThePrompt", "\x03", {}, nullptr},
    {"AtASetSpeed",
     "1428\r\n",
     {"KALDREN_SPEED=50000"},
     [](const DecodedGif& gif) {
       expect_prompts_then_answer(gif);
       // The band only grows while it is drawn, and is seen growing.
       int growing = 0;
       const int whole = band(gif.frames.back());
       const auto first = std::find_if(gif.frames.begin(), gif.frames.end(),
                                       [](const GifFrame& f) { return band(f) > 0; });
       // Starts one past the first frame with a lit band pixel, so k - 1 is a valid frame. If the
       // band never lights up, first is the end, the loop does not run and growing stays 0, which
       // fails below.
       for (auto k = static_cast<std::size_t>(first - gif.frames.begin()) + 1;
            k < gif.frames.size(); ++k) {
         const auto& before = gif.frames[k - 1].screen;
         const auto& after = gif.frames[k].screen;
         // Looks at the whole screen: a pixel may change colour but not go back to black. The
         // break keeps it to one failure a frame.
         for (std::size_t i = 0; i < before.size(); ++i)
           if (before[i] != black && after[i] == black) {
             ADD_FAILURE() << "pixel " << i % 320 << "," << i / 320 << " went out in frame " << k;
             break;
           }
         const int drawn = band(gif.frames[k]);
         // Counts a frame only when the band is partly drawn, neither empty nor as full as in the
         // last frame.
         growing += drawn > 0 && drawn < whole;
       }
       EXPECT_GE(growing, 3) << "frames of the band half drawn";
       // 57,130 points at 50,000 a second take 1.14 s, all before the last
       // frame, less the frame (1/60 s) by which the last ones may come early.
       EXPECT_GE(gif.total_delay() - gif.frames.back().delay, 112);
     }},
};

class Recording : public testing::TestWithParam<RunCase> {};

TEST_P(Recording, HoldsTheWholeRunFromTheFirstScreenToTheSnapshot) {
  const RunCase& c = GetParam();
  const Recorded r = run_recorded(c.input, c.environment);
  // This holds for the error and the break as well: neither may put anything on standard error.
  EXPECT_EQ(r.result.err, "");
  expect_whole_run(r);
  if (c.check && r.gif) c.check(*r.gif);
}

INSTANTIATE_TEST_SUITE_P(Recording, Recording, testing::ValuesIn(run_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  // A function, because the folder that the path depends on exists only once the test runs.
  std::function<std::string(const PrivateFolder&)> value;
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << c.name;
}

const RefusedCase refused_cases[] = {
    {"AMissingFolder", [](const PrivateFolder& f) { return f / "missing/run.gif"; },
     "No such file or directory"},
    {"AnEmptyValue", [](const PrivateFolder&) { return std::string(); }, "empty file name"},
    {"AFolder", [](const PrivateFolder& f) { return f.path(); }, "it is a folder"},
    {"StandardInputFromAPipe", [](const PrivateFolder&) { return std::string("/dev/stdin"); },
     "standard input is not open for writing"},
};

class RefusedRecording : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedRecording, IsOneLineBeforeTheRun) {
  const RefusedCase& c = GetParam();
  PrivateFolder folder;
  const std::string value = c.value(folder);
  const Result r = run(
      {.input = "1428\r\n", .output = Output::file, .environment = {"KALDREN_RECORD=" + value}});
  EXPECT_EQ(r.exit_code, 1);
  // The program's first prompt would show up here, so empty output means that the path was refused
  // before anything was drawn or asked.
  EXPECT_TRUE(r.out.empty()) << "the run never started";
  // An empty value is shown as two quotes, so that the message still names something.
  const std::string shown = value.empty() ? "''" : value;
  EXPECT_EQ(r.err, "kaldren: cannot write recording " + shown + ": " + c.reason + "\n");
  EXPECT_EQ(folder.leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Recording, RefusedRecording, testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a case made at the recording's path, and the reader it keeps on a FIFO.
struct Scene {
  PrivateFolder folder;
  std::string target;
  int reader = -1;
  // The body runs before the members are destroyed, so the FIFO's reader is closed before the
  // folder is removed.
  ~Scene() {
    if (reader >= 0) close(reader);
  }
};

// Where the GIF is to be found.
enum class GifIn { a_file, the_output_after_the_text, the_reader, nowhere };

struct TargetCase {
  const char* name;
  const char* target;  // in the folder; "/dev/stdout" as it is
  // Makes what stands at the target; false with a reason where this host forbids it.
  std::function<bool(Scene&, std::string&)> make;
  // Any value but 0 also makes the test limit the size of files the program may write, so a case
  // that fails for another reason would need a switch of its own.
  int exit_code;
  const char* error;  // in the one line on standard error; null for none
  GifIn gif_in;
  const char* file;  // for GifIn::a_file, in the folder
  std::function<void(const Scene&)> check;
};

void PrintTo(const TargetCase& c, std::ostream* os) {
  *os << c.name;
}

bool nothing(Scene&, std::string&) {
  return true;
}

const TargetCase target_cases[] = {
    {"ANewFile", "run.gif", nothing, 0, nullptr, GifIn::a_file, "run.gif", nullptr},
    {"AFileOfMode600", "run.gif",
     [](Scene& s, std::string& why) { return make_old_file(s.target, 0600, why); }, 0, nullptr,
     GifIn::a_file, "run.gif",
     [](const Scene& s) { EXPECT_EQ(status_of(s.target).st_mode & 07777, 0600u); }},
    {"ASymlinkToAFile", "run.gif",
     [](Scene& s, std::string& why) {
       // The old file comes first, and a failure there skips the link and leaves its own reason in
       // why. The link's text is relative and so is resolved within the folder.
       return make_old_file(s.folder / "file.gif", 0644, why) &&
              made(symlink("file.gif", s.target.c_str()), "symlink", why);
     },
     0, nullptr, GifIn::a_file, "file.gif",
     [](const Scene& s) { EXPECT_TRUE(S_ISLNK(status_of(s.target).st_mode)) << "the link stays"; }},
    {"AFifoWithAReader", "fifo",
     [](Scene& s, std::string& why) {
       if (!made(mkfifo(s.target.c_str(), 0600), "mkfifo", why)) return false;
       // O_NONBLOCK lets the open return with no writer yet, and so the reader is in place before
       // the program starts. Nothing is read until the run has ended, so the whole GIF must fit in
       // the FIFO's buffer.
       s.reader = open(s.target.c_str(), O_RDONLY | O_NONBLOCK);
       return made(s.reader < 0 ? -1 : 0, "open", why);
     },
     0, nullptr, GifIn::the_reader, nullptr,
     [](const Scene& s) { EXPECT_TRUE(S_ISFIFO(status_of(s.target).st_mode)); }},
    {"StandardOutput", "/dev/stdout", nothing, 0, nullptr, GifIn::the_output_after_the_text,
     nullptr, nullptr},
    {"AFileThatCannotBeFinished", "run.gif",
     [](Scene& s, std::string& why) { return make_old_file(s.target, 0640, why); }, 1,
     "File too large", GifIn::nowhere, nullptr,
     [](const Scene& s) { EXPECT_TRUE(file_contents(s.target) == "old") << "the old file stays"; }},
};

class RecordingTarget : public testing::TestWithParam<TargetCase> {};

TEST_P(RecordingTarget, GetsTheGifAsTheSnapshotWould) {
  const TargetCase& c = GetParam();
  Scene scene;
  // An absolute target is used as it is; others are placed in the scene's folder. This must come
  // before make, which creates things at that path.
  scene.target = c.target[0] == '/' ? c.target : scene.folder / c.target;
  std::string why;
  if (!c.make(scene, why)) GTEST_SKIP() << "cannot make the case here: " << why;
  end_to_end::Options o{
      .input = "0\r\n", .output = Output::file, .environment = {"KALDREN_RECORD=" + scene.target}};
  // Room for the run's text, not for the GIF.
  if (c.exit_code != 0)
    o.before_exec = [] {
      // The limit applies to each file by itself. The run's text, about 100 bytes, also goes to a
      // file and stays within 300, while the GIF goes past it, and its write fails with "File too
      // large".
      const rlimit limit{300, 300};
      setrlimit(RLIMIT_FSIZE, &limit);
    };
  const Result r = run(o);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (c.error == nullptr) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(line_count(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write recording " + scene.target + ": " + c.error),
              std::string::npos)
        << r.err;
  }
  std::string bytes;
  switch (c.gif_in) {
    case GifIn::a_file:
      bytes = file_contents(scene.folder / c.file);
      break;
    case GifIn::the_output_after_the_text: {
      // Text and GIF share one stream, so the GIF is found by its signature, and all that comes
      // before it must be the run's complete text.
      const auto at = r.out.find("GIF89a");
      ASSERT_NE(at, std::string::npos);
      EXPECT_TRUE(r.out.starts_with("Input number of twists")) << r.out.substr(0, 80);
      EXPECT_TRUE(r.out.substr(0, at).ends_with("PRESS ANY KEY TO CONTINUE\n"))
          << "the GIF follows the run's text";
      bytes = r.out.substr(at);
      break;
    }
    case GifIn::the_reader:
      // The program has ended by now and its end of the FIFO is closed, so the read comes to an
      // end.
      bytes = end_to_end::read_all(scene.reader);
      break;
    case GifIn::nowhere:
      break;
  }
  if (c.gif_in != GifIn::nowhere) {
    const auto gif =
        test_support::decode_gif(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    EXPECT_TRUE(gif && gif->frames.size() >= 2) << "no whole GIF";
  }
  if (c.check) c.check(scene);
  EXPECT_EQ(scene.folder.leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Recording, RecordingTarget, testing::ValuesIn(target_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal draws the screen in its own way; the recording is the screen.
TEST(Recording, InTheTerminalIsTheScreenNotTheTerminals) {
  if (!TerminalPane::available()) GTEST_SKIP() << "no tmux, or no terminal front end in this build";
  PrivateFolder folder;
  TerminalPane pane(folder);
  pane.start("KALDREN_RECORD=" + folder / "run.gif" + " KALDREN_SNAPSHOT=" + folder / "run.png");
  // Each key waits for the text that asks for it, so none is sent before the program is ready.
  ASSERT_TRUE(pane.wait_for("Try 1428")) << pane.screen();
  pane.keys("1428 Enter");
  ASSERT_TRUE(pane.wait_for("PRESS ANY KEY")) << pane.screen();
  pane.keys("x");
  // The decoding below must wait for this: the recording is only known to be complete once the
  // program has ended.
  ASSERT_TRUE(pane.wait_for("[exit 0]")) << pane.screen();
  // Only the two files are filled in; the result stays empty, as the program ran in the pane and
  // not through run.
  Recorded r;
  r.gif = test_support::decode_gif_file(folder / "run.gif");
  r.snapshot = end_to_end::read_png(folder / "run.png");
  expect_whole_run(r);
  if (r.gif) expect_prompts_then_answer(*r.gif);
}

}  // namespace
