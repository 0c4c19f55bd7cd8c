// A terminal emulator for the tests (libvterm): what a terminal would show after the bytes the
// program writes, and what it would answer to the program's queries.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

namespace zorb::test {

class Vt {
 public:
  struct Cell {
    char32_t ch = 0;
    int fg = -1, bg = -1;  // palette indices, -1 for the terminal's default colour
    bool blink = false;
  };

  Vt(int rows, int cols) : vt_(vterm_new(rows, cols)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    callbacks_.settermprop = &Vt::OnProp;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_output_set_callback(vt_, &Vt::OnOutput, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Vt() { vterm_free(vt_); }
  Vt(const Vt&) = delete;
  Vt& operator=(const Vt&) = delete;

  // libvterm (0.1.4) turns a character whose UTF-8 bytes are split between two writes into
  // U+FFFD when other text comes before it in the first write, and a terminal read over a slow
  // link is cut anywhere: a character cut short is held back until its last byte comes.
  void Feed(std::string_view bytes) {
    std::string whole = held_ + std::string(bytes);
    held_.clear();
    std::size_t complete = whole.size();
    for (std::size_t back = 1; back <= 3 && back <= whole.size(); ++back) {
      auto c = static_cast<unsigned char>(whole[whole.size() - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (length > back) complete = whole.size() - back;
      break;
    }
    held_ = whole.substr(complete);
    vterm_input_write(vt_, whole.data(), complete);
    vterm_screen_flush_damage(screen_);
  }
  void Resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }

  Cell At(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    Cell out;
    out.ch = c.chars[0];
    if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg) && VTERM_COLOR_IS_INDEXED(&c.fg))
      out.fg = c.fg.indexed.idx;
    if (!VTERM_COLOR_IS_DEFAULT_BG(&c.bg) && VTERM_COLOR_IS_INDEXED(&c.bg))
      out.bg = c.bg.indexed.idx;
    out.blink = c.attrs.blink;
    return out;
  }
  // The text of a row from col on, n columns, as UTF-8 (an erased cell reads as a blank).
  std::string Text(int row, int col, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) {
      char32_t ch = At(row, col + i).ch;
      Append(s, ch ? ch : U' ');
    }
    return s;
  }

  bool AltScreen() const { return altScreen_; }
  bool CursorVisible() const { return cursorVisible_; }
  // What the terminal has answered since the last call.
  std::string TakeAnswers() {
    std::string s;
    s.swap(answers_);
    return s;
  }

  static void Append(std::string& s, char32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  static char32_t FirstCodePoint(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
    if (s.empty()) return 0;
    if (b(0) < 0x80) return b(0);
    if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }

 private:
  static int OnProp(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Vt*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = val->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = val->boolean;
    return 1;
  }
  static void OnOutput(const char* s, std::size_t len, void* user) {
    static_cast<Vt*>(user)->answers_.append(s, len);
  }

  VTerm* vt_;
  VTermScreen* screen_;
  std::string held_;  // the first bytes of a character cut short by the last write
  VTermScreenCallbacks callbacks_{};
  bool altScreen_ = false;
  bool cursorVisible_ = true;
  std::string answers_;
};

}  // namespace zorb::test
