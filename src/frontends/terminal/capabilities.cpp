/*
 * Works out how pictures, colours and text are to be sent to the terminal. choose_capabilities
 * weighs the environment, the terminfo entry and the terminal's answers; it keeps no state, so it
 * can be called without answers for a first guess and again once they are in. read_terminfo turns
 * curses' global lookups into plain values for it. The two settings are read apart, each reporting
 * a bad value through error.
 */
#include "frontends/terminal/capabilities.h"

#include <string_view>

#include "platform/platform.h"

// Last: term.h defines names such as columns and bell as macros.
// clang-format off
#include <chafa.h>
#include <curses.h>
#include <term.h>
// clang-format on

namespace frontends {

namespace {

// The view points into the environment's own string, so it lasts only as long as that does. An
// unset variable and an empty one look the same to callers.
std::string_view environment_value(const char* const* environment, std::string_view name) {
  if (environment == nullptr) return {};
  for (const char* const* entry = environment; *entry != nullptr; ++entry) {
    const std::string_view e(*entry);
    // The '=' must follow the name directly, or TERM would also match TERMINFO=. The size test
    // comes first so that e[name.size()] is in range.
    if (e.size() > name.size() && e.substr(0, name.size()) == name && e[name.size()] == '=')
      return e.substr(name.size() + 1);
  }
  return {};
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  // Folds ASCII letters only, so the result does not depend on the current locale.
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    bool same = true;
    for (std::size_t j = 0; j < word.size() && same; ++j)
      same = lower(text[i + j]) == lower(word[j]);
    if (same) return true;
  }
  return false;
}

// What chafa's table of terminals says TERM draws, for terminals that did
// not answer.
PictureKind picture_from_term(const char* const* environment) {
  static const char* const no_environment[] = {nullptr};
  // chafa only reads the entries.
  ChafaTermInfo* info = chafa_term_db_detect(
      chafa_term_db_get_default(),
      const_cast<gchar**>(environment != nullptr ? environment : no_environment));
  PictureKind kind = PictureKind::symbols;
  // Kitty is tested first, so an entry with both sequences gives kitty.
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
    kind = PictureKind::kitty;
  } else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
    kind = PictureKind::sixel;
  }
  chafa_term_info_unref(info);
  return kind;
}

}  // namespace

TerminfoEntry read_terminfo(const char* term) {
  TerminfoEntry entry;
  if (term == nullptr || *term == '\0') return entry;
  int status = 0;
  // With a status pointer setupterm returns an error for an unknown terminal; with a null one it
  // would print a message and exit the program.
  if (setupterm(term, 2, &status) != OK) return entry;
  entry.known = true;
  // tigetnum gives -1 or -2 when there is no such number; both become 0.
  entry.colours = std::max(0, tigetnum(const_cast<char*>("colors")));
  const char* smcup = tigetstr(const_cast<char*>("smcup"));
  // tigetstr has two failure values: null for an absent capability and -1 cast to a pointer for a
  // name that is no string. Both must be ruled out before the first byte is read.
  entry.alternate_screen = smcup != nullptr && smcup != reinterpret_cast<char*>(-1) && *smcup != 0;
  // This frees the entry's storage, smcup included, so all that is needed has been reduced to
  // plain values by now.
  del_curterm(cur_term);
  return entry;
}

bool graphics_setting(const char* const* environment, std::optional<PictureKind>& kind,
                      std::string& error) {
  const std::string_view value = environment_value(environment, "KALDREN_GRAPHICS");
  // Cleared first, so that an unset or unknown value leaves no earlier choice behind.
  kind.reset();
  if (value.empty()) return true;
  for (const PictureKind k : {PictureKind::sixel, PictureKind::kitty, PictureKind::symbols}) {
    if (value == picture_kind_name(k)) {
      kind = k;
      return true;
    }
  }
  error = "kaldren: unknown KALDREN_GRAPHICS '" + platform::setting_text(value) +
          "' (use sixel, kitty or symbols)";
  return false;
}

bool scale_setting(const char* const* environment, Scale& scale, std::string& error) {
  const std::string value(environment_value(environment, "KALDREN_SCALE"));
  ScaleSetting setting = read_scale_setting(value.c_str());
  // Written even when there is an error, so a caller must look at the result before using scale.
  scale = setting.scale;
  if (setting.error.empty()) return true;
  error = std::move(setting.error);
  return false;
}

bool multiplexed(const char* const* environment) {
  const std::string_view term = environment_value(environment, "TERM");
  // Multiplexers keep their own picture of the screen, made of characters.
  return !environment_value(environment, "TMUX").empty() ||
         !environment_value(environment, "STY").empty() || term.substr(0, 6) == "screen" ||
         term.substr(0, 4) == "tmux";
}

TerminalCapabilities choose_capabilities(const char* const* environment,
                                         const TerminalAnswers* answers,
                                         const TerminfoEntry& terminfo,
                                         std::optional<PictureKind> override) {
  TerminalCapabilities caps;
  const std::string_view term = environment_value(environment, "TERM");
  const std::string_view colorterm = environment_value(environment, "COLORTERM");
  // COLORTERM outranks terminfo, whose entries often claim fewer colours. With neither, the
  // default of 256 colours stands. Terminfo counts round down to a known depth: 88 colours give
  // ansi_16.
  if (colorterm == "truecolor" || colorterm == "24bit") {
    caps.colours = ColourDepth::direct;
  } else if (terminfo.known) {
    caps.colours = terminfo.colours >= 256  ? ColourDepth::indexed_256
                   : terminfo.colours >= 16 ? ColourDepth::ansi_16
                   : terminfo.colours >= 8  ? ColourDepth::ansi_8
                                            : ColourDepth::none;
  }
  // The first variable that is not empty decides alone, in the locale's own order: LC_ALL=C gives
  // ASCII even with LANG=en_US.UTF-8. When all three are empty, utf8 keeps its default of true.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const std::string_view value = environment_value(environment, name);
    if (value.empty()) continue;
    caps.utf8 = contains_ignoring_case(value, "utf-8") || contains_ignoring_case(value, "utf8");
    break;
  }
  // A terminal without colours is a character terminal: ASCII only.
  if (caps.colours == ColourDepth::none) caps.utf8 = false;
  caps.fine_blocks = term.substr(0, 5) != "linux";
  caps.alternate_screen = !terminfo.known || terminfo.alternate_screen;

  // The order matters: an override holds even inside a multiplexer, and chafa's table is asked
  // only when no device attributes came.
  if (override) {
    caps.picture = *override;
  } else if (multiplexed(environment) || term.empty() || term == "dumb") {
    caps.picture = PictureKind::symbols;
  } else if (answers != nullptr && answers->device_attributes) {
    // Sixel needs the palette's sixteen registers.
    const bool registers = answers->colour_registers == 0 || answers->colour_registers >= 16;
    // Kitty wins when both are offered. A register count of 0 means the terminal did not say,
    // which does not rule sixel out; a stated 8 does, and symbols are used.
    caps.picture = answers->kitty                ? PictureKind::kitty
                   : answers->sixel && registers ? PictureKind::sixel
                                                 : PictureKind::symbols;
  } else {
    caps.picture = picture_from_term(environment);
  }
  // Applies however sixel was chosen, so an overridden picture also keeps to the largest size the
  // terminal stated.
  if (answers != nullptr && caps.picture == PictureKind::sixel) {
    caps.largest_width = answers->largest_width;
    caps.largest_height = answers->largest_height;
  }
  return caps;
}

const char* picture_kind_name(PictureKind kind) {
  switch (kind) {
    case PictureKind::sixel:
      return "sixel";
    case PictureKind::kitty:
      return "kitty";
    case PictureKind::symbols:
      break;
  }
  return "symbols";
}

}  // namespace frontends
