// The window on SDL's dummy video driver: what it shows, read back from the
// window's surface, and what its events put in the keyboard queue.
#include "frontends/window/front_end.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "support/decoded_gif.h"
#include "support/environment.h"
#include "support/temporary_folder.h"

namespace frontends {
namespace {

// Each test gets its own window. The tests either present an adapter or push SDL events, pump so
// the window acts on them, then read the surface or keyboard_.
class WindowFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Hints are process-wide and other tests here name drivers that do not exist, so both are set
    // before every opening rather than once for the run.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    std::string error;
    window_ = open_window(error);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // window_.
    ASSERT_NE(window_, nullptr) << error;
    keyboard_.front_end = window_.get();
  }

  // Pumps until no frame is held back, as a program waiting for a key does.
  void settle() {
    window_->pump(keyboard_, 0);
    // The bound of 100 pumps turns a frame that never gets out into a failed assertion instead of
    // a hang.
    for (int i = 0; i < 100 && window_->frame_waiting(); ++i) window_->pump(keyboard_, 20);
    ASSERT_FALSE(window_->frame_waiting());
  }

  // Reads one window pixel as 0xFFRRGGBB whatever the surface's own format, so pure blue at 0xAA
  // comes back as 0xFF0000AA. The top byte is forced to 0xFF, which keeps the 0 returned for a
  // point outside the surface distinct from black. The surface is fetched on each call because
  // resizing the window invalidates the earlier one.
  std::uint32_t shown_at(int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_->window());
    EXPECT_NE(surface, nullptr) << SDL_GetError();
    if (surface == nullptr || x >= surface->w || y >= surface->h) return 0;
    std::uint32_t pixel = 0;
    // Rows are stepped by pitch, since a row may be padded beyond its pixels. Only BytesPerPixel
    // bytes are copied, and pixel starts at zero so the rest stay clear.
    std::memcpy(&pixel,
                static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch +
                    x * surface->format->BytesPerPixel,
                surface->format->BytesPerPixel);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return 0xFF000000u | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  }

  // SDL_PushEvent copies the event, so a caller may reuse its variable at once. It returns 1 only
  // when the event was queued; 0 means that a filter dropped it.
  void push(const SDL_Event& event) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&event)), 1); }

  std::unique_ptr<WindowFrontEnd> window_;
  platform::Keyboard keyboard_;
};

TEST_F(WindowFrontEndTest, ShowsThePictureAtFourByThreeInTheBorderColour) {
  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  // Index 1 fills the left half and index 2 the right, so samples at a quarter and three quarters
  // of the width lie far from the seam.
  for (int y = 0; y < platform::surface_height; ++y)
    for (int x = 0; x < platform::surface_width; ++x)
      platform::write_pixel(video, x, y, x < 160 ? 1 : 2);
  auto palette = platform::default_palette;
  palette[2] = 0x3F;
  platform::load_palette(video, palette, 0x04);
  window_->present(video);
  settle();

  int width = 0, height = 0;
  SDL_GetWindowSize(window_->window(), &width, &height);
  EXPECT_EQ(width, 960);
  EXPECT_EQ(height, 720);
  // At 960 wide each column takes 3 pixels: x 240 is column 80, in index 1, and x 720 is column
  // 240, in index 2, which the changed palette entry turns white.
  EXPECT_EQ(shown_at(240, 360), 0xFF0000AAu);
  EXPECT_EQ(shown_at(720, 360), 0xFFFFFFFFu);
  EXPECT_EQ(shown_at(1, 1), 0xFF0000AAu) << "the picture fills a 4:3 window";

  // A palette change recolours what is drawn in that index, with no pixel redrawn.
  platform::set_palette_entry(video, 1, 0x02);
  // There is no second present here: pumping alone has to pick up the change from the adapter
  // presented earlier.
  settle();
  EXPECT_EQ(shown_at(240, 360), 0xFF00AA00u);

  // At 720 high a 4:3 picture is 960 wide, which leaves (1200 - 960) / 2 = 120 pixels of border on
  // each side. The picture covers x 120 to 1079, so 121 and 1078 test just inside its edges.
  SDL_SetWindowSize(window_->window(), 1200, 720);
  settle();
  EXPECT_EQ(shown_at(60, 360), 0xFFAA0000u) << "border on the left";
  EXPECT_EQ(shown_at(1140, 360), 0xFFAA0000u) << "border on the right";
  EXPECT_EQ(shown_at(121, 360), 0xFF00AA00u);
  EXPECT_EQ(shown_at(1078, 360), 0xFFFFFFFFu);

  // Back to text: the grid shows, light grey on black.
  platform::Font font;
  // A solid glyph makes the whole cell foreground, so the sample does not depend on where in the
  // cell it falls.
  font.glyphs['#'].fill(0xFF);
  video.font = &font;
  platform::set_video_mode(video, platform::bios_text_mode);
  video.text[0].character = '#';
  // The character was stored straight into the grid, so the generation is raised by hand to mark
  // the change.
  ++video.generation;
  settle();
  // The window is still 1200 wide, so the grid starts at x 120 and each of its 80 columns is 12
  // pixels wide. x 125 is therefore in the first cell, while (600, 360) falls in a cell left
  // blank.
  EXPECT_EQ(shown_at(125, 5), 0xFFAAAAAAu);
  EXPECT_EQ(shown_at(600, 360), 0xFF000000u);
}

// KALDREN_SCALE=integer, as main leaves it in the environment.
class IntegerScaleWindowTest : public WindowFrontEndTest {
 protected:
  // The variable has to be in place before the base SetUp, because that is where the window is
  // opened.
  void SetUp() override {
    test_support::set_environment("KALDREN_SCALE", "integer");
    WindowFrontEndTest::SetUp();
  }
  // The environment belongs to the whole process, so the variable is removed again lest later
  // tests open their windows with integer scaling.
  void TearDown() override {
    window_.reset();
    test_support::unset_environment("KALDREN_SCALE");
  }
};

TEST_F(IntegerScaleWindowTest, EveryColumnIsTheSameWholeNumberOfPixelsWide) {
  platform::VideoAdapter video;
  platform::set_video_mode(video, platform::bios_graphics_mode);
  // Neighbouring columns differ in colour, so a single column drawn too wide or too narrow shifts
  // the pattern and shows up in the scan below.
  for (int y = 0; y < platform::surface_height; ++y)
    for (int x = 0; x < platform::surface_width; ++x)
      platform::write_pixel(video, x, y, x % 2 == 0 ? 1 : 2);
  platform::load_palette(video, platform::default_palette, 0x04);
  window_->present(video);
  settle();
  // 960x720 is 3x; in 1000x700 only 2x fits: 640x480, centred.
  const struct {
    int width, height, x, y, scale;
  } sizes[] = {{960, 720, 0, 0, 3}, {1000, 700, 180, 110, 2}};
  for (const auto& size : sizes) {
    SDL_SetWindowSize(window_->window(), size.width, size.height);
    settle();
    const int middle = size.height / 2;
    // At 960x720 the picture touches both sides and there is no border to sample. At 1000x700 the
    // picture spans x 180 to 819, so 179 and 820 are the first border pixels.
    if (size.x > 0) {
      EXPECT_EQ(shown_at(size.x - 1, middle), 0xFFAA0000u) << "border";
      EXPECT_EQ(shown_at(size.x + 320 * size.scale, middle), 0xFFAA0000u) << "border";
    }
    // Dividing by the scale gives the source column: at 3x, x 5 is column 1, which is odd and so
    // green. ASSERT stops at the first wrong pixel rather than reporting hundreds.
    for (int x = 0; x < 320 * size.scale; ++x)
      ASSERT_EQ(shown_at(size.x + x, middle), (x / size.scale) % 2 == 0 ? 0xFF0000AAu : 0xFF00AA00u)
          << size.width << "x" << size.height << " at " << x;
  }
}

TEST_F(WindowFrontEndTest, EventsReachTheKeyboardQueue) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_LEFT;
  event.key.keysym.sym = SDLK_LEFT;
  push(event);
  event = {};
  event.type = SDL_TEXTINPUT;
  event.text.text[0] = '7';
  push(event);
  // One pump must drain both events and keep their order. The text event carries no key, yet its
  // keystroke is expected with the scan code of the 7 key.
  window_->pump(keyboard_, 0);
  ASSERT_EQ(keyboard_.queue.size(), 2u);
  EXPECT_EQ(keyboard_.queue[0], (platform::Keystroke{0xE0, 0x4B}));
  EXPECT_EQ(keyboard_.queue[1], (platform::Keystroke{'7', 0x08}));
  EXPECT_FALSE(keyboard_.host_quit);

  event = {};
  event.type = SDL_QUIT;
  push(event);
  window_->pump(keyboard_, 0);
  EXPECT_TRUE(keyboard_.host_quit);
}

#ifdef SIGHUP
TEST_F(WindowFrontEndTest, TerminationSignalsEndTheRunAsTheCloseButtonDoes) {
  // Were either not taken up, the default action would end this test process.
  for (const int signal : {SIGTERM, SIGHUP}) {
    // Cleared on each round so that the second signal cannot pass on the flag left by the first.
    keyboard_.host_quit = false;
    ASSERT_EQ(std::raise(signal), 0);
    window_->pump(keyboard_, 0);
    EXPECT_TRUE(keyboard_.host_quit) << "signal " << signal;
  }
}
#endif

TEST_F(WindowFrontEndTest, PastesAsTheProgramReads) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "1428\r\n";
  ASSERT_EQ(SDL_SetClipboardText(text.c_str()), 0) << SDL_GetError();

  // Shift+Insert and Ctrl+Shift+V paste the clipboard; the middle button the
  // text last selected, of which there is none here (the Xvfb test has some).
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_INSERT;
  event.key.keysym.sym = SDLK_INSERT;
  event.key.keysym.mod = KMOD_LSHIFT;
  push(event);
  event = {};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_MIDDLE;
  push(event);
  event = {};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_V;
  event.key.keysym.sym = 'v';
  event.key.keysym.mod = KMOD_LCTRL | KMOD_RSHIFT;
  push(event);

  std::string typed;
  // The loop plays the program: it reads everything queued, then pumps for more, and stops once a
  // pump brings nothing. The two pastes come to 1000 keystrokes, so 1000 pumps are enough even at
  // one keystroke each.
  for (int pumps = 0; pumps < 1000; ++pumps) {
    window_->pump(keyboard_, 0);
    if (keyboard_.queue.empty()) break;
    EXPECT_LE(keyboard_.queue.size(), PasteBuffer::queue_depth);
    for (const auto& k : keyboard_.queue) typed += static_cast<char>(k.character);
    keyboard_.queue.clear();
  }
  std::string expected;
  // Two pastes of 100 lines give 200, with nothing from the middle button. Each CR LF pair arrives
  // as a single CR.
  for (int i = 0; i < 200; ++i) expected += "1428\r";
  EXPECT_EQ(typed, expected);
}

// The screen as the recording's palette shows it.
std::vector<test_support::Colour> shown(const platform::VideoAdapter& video) {
  std::vector<test_support::Colour> screen;
  for (const std::uint8_t p : video.pixels) {
    // The low four bits of a pixel choose the palette entry, and that entry gives the colour. It
    // is packed as 0xRRGGBB with no alpha, to compare with the decoded GIF frames.
    const platform::Rgb c = platform::rgbi_colour(video.palette[p & 0x0F]);
    screen.push_back(test_support::Colour{c.r} << 16 | test_support::Colour{c.g} << 8 | c.b);
  }
  return screen;
}

// Alt-R's files land in the current folder, as PrintScreen's do.
class WindowRecordingTest : public WindowFrontEndTest {
 protected:
  void SetUp() override {
    folder_ = test_support::make_temporary_folder("kaldren-records-").string();
    std::filesystem::current_path(folder_);
    WindowFrontEndTest::SetUp();
  }
  void TearDown() override {
    // The window goes first, since closing it during a recording still writes a file. The process
    // then leaves the folder, because some systems refuse to remove a current directory.
    window_.reset();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(folder_);
  }

  void alt_r() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_R;
    event.key.keysym.sym = 'r';
    event.key.keysym.mod = KMOD_LALT;
    push(event);
    window_->pump(keyboard_, 0);
  }
  // Drawn, and looked at a frame interval later.
  void draw(int x, std::uint8_t colour) {
    for (int y = 0; y < 50; ++y) platform::write_pixel(video_, x, y, colour);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    window_->present(video_);
    window_->pump(keyboard_, 0);
  }
  std::string title() const { return SDL_GetWindowTitle(window_->window()); }
  std::set<std::string> gifs() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      if (e.path().extension() == ".gif") names.insert(e.path().filename().string());
    return names;
  }

  // Initialised when the fixture is constructed, before SetUp changes folder, so it holds the
  // folder to return to.
  std::string old_ = std::filesystem::current_path().string();
  std::string folder_;
  platform::VideoAdapter video_;
};

TEST_F(WindowRecordingTest, AltRRecordsUntilPressedAgainOrTheRunEnds) {
  platform::set_video_mode(video_, platform::bios_graphics_mode);
  window_->present(video_);
  settle();
  alt_r();
  EXPECT_EQ(title(), "KALDREN - recording (Alt-R stops)");
  draw(10, 4);
  draw(20, 14);
  EXPECT_TRUE(gifs().empty()) << "nothing is written while it records";
  alt_r();
  EXPECT_TRUE(keyboard_.queue.empty()) << "Alt-R is not the program's";
  ASSERT_EQ(gifs().size(), 1u);
  const std::string first = *gifs().begin();
  EXPECT_EQ(title(), "KALDREN - saved " + first);
  auto gif = test_support::decode_gif_file(first);
  ASSERT_TRUE(gif) << "giflib cannot read " << first;
  ASSERT_EQ(gif->frames.size(), 3u) << "the screen at Alt-R, then each change";
  EXPECT_EQ(gif->frames.front().screen, std::vector<test_support::Colour>(320 * 200, 0));
  EXPECT_EQ(gif->frames.back().screen, shown(video_))
      << "the screen as it stood at the second Alt-R";

  // Once more, and the run ends while it records: the screen is given back
  // after the last look, and the recording ends on what was last shown.
  alt_r();
  // This recording should hold two frames: the screen when Alt-R was pressed, then this line.
  draw(30, 9);
  const auto at_the_end = shown(video_);
  // Written after the last pump, so it was never shown; at_the_end was taken before it and must
  // match the final frame.
  platform::write_pixel(video_, 40, 40, 15);
  window_.reset();
  const auto written = gifs();
  ASSERT_EQ(written.size(), 2u);
  std::string second;
  // The new file is found by ruling out the first, which relies on nothing about how the names
  // sort.
  for (const auto& name : written)
    if (name != first) second = name;
  EXPECT_TRUE(second.starts_with("kaldren-") && second.ends_with(".gif")) << second;
  gif = test_support::decode_gif_file(second);
  ASSERT_TRUE(gif) << "giflib cannot read " << second;
  EXPECT_EQ(gif->frames.size(), 2u);
  EXPECT_EQ(gif->frames.back().screen, at_the_end);
}

// No fixture is used, as its SetUp would demand a window that opens.
TEST(WindowFrontEnd, NoDisplayIsOneLineNamingTheOtherChoices) {
#ifdef _WIN32
  const std::string others = " (set KALDREN_DISPLAY=none)";
#else
  const std::string others = " (set KALDREN_DISPLAY=terminal or none)";
#endif
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "no-such-display");
  std::string error;
  EXPECT_EQ(make_window_front_end(error), nullptr);
  EXPECT_EQ(error.rfind("kaldren: cannot open a window: ", 0), 0u) << error;
  // Being longer than the prefix and suffix together proves that some text stands between them,
  // without tying the test to SDL's wording.
  EXPECT_GT(error.size(), std::string("kaldren: cannot open a window: ").size() + others.size())
      << "SDL's reason is named: " << error;
  EXPECT_TRUE(error.ends_with(others)) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

TEST_F(WindowFrontEndTest, BellsWithOrWithoutAudio) {
  // Audio opens on the first bell; a bell while one sounds is not stacked.
  window_->bell();
  window_->bell();
  // The first window is closed before the hints change, so the next one starts with the missing
  // audio driver. The bells after that have no result to check: the test passes if they return and
  // the process survives.
  window_.reset();
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "no-such-audio");
  std::string error;
  window_ = open_window(error);
  ASSERT_NE(window_, nullptr) << error;
  window_->bell();
  window_->bell();
}

}  // namespace
}  // namespace frontends
