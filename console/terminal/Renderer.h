// The text page as ANSI text: what must be written to a terminal to bring it from the frame it
// shows to the page as it is now. Pure: it keeps the frame it last produced and writes into a
// string; the caller does the writing.
//
// Each cell takes two terminal columns, so the page keeps the proportions of a 40-column
// screen on 80 columns: the glyph and a filler, which is a blank or, for glyphs that run
// across the whole cell (horizontal box-drawing strokes, full and shaded blocks), the same
// stroke, so that frame lines join and blocks stay whole. Colours are SGR codes: foreground
// 30-37 and 90-97, background 40-47, blink 5. A terminal larger than 80 x 25 shows the page in
// its middle; a smaller one shows only a centred request to enlarge it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/Machine.h"

namespace zorb {

class Renderer {
 public:
  static constexpr int kNeedCols = kCols * 2;
  static constexpr int kNeedRows = kRows;
  static constexpr std::string_view kTooSmall = "enlarge the terminal to 80 x 25";

  // The terminal's size; the next frame redraws everything. A size of 0 (unknown) counts as
  // large enough.
  void Resize(int cols, int rows);
  // The terminal's contents are lost (the program was suspended, ...): the next frame redraws
  // everything.
  void Invalidate() { valid_ = false; }
  bool Fits() const { return fits_; }

  // Appends to out what brings the terminal to page. Appends nothing if the terminal already
  // shows it (or shows the request to enlarge it, which does not change).
  void Frame(const std::array<std::uint8_t, kPageBytes>& page, std::string& out);

  // The two terminal columns of a character byte, as UTF-8.
  static std::string_view Glyph(std::uint8_t code);
  static std::string_view Filler(std::uint8_t code);

 private:
  void Redraw(const std::array<std::uint8_t, kPageBytes>& page, std::string& out);
  void MoveTo(int row, int cell, std::string& out);
  void SetPen(std::uint8_t attr, std::string& out);
  void PutCell(std::uint8_t code, std::uint8_t attr, std::string& out);

  std::array<std::uint8_t, kPageBytes> shown_{};
  bool valid_ = false;
  bool fits_ = true;
  int cols_ = 0, rows_ = 0;
  int top_ = 0, left_ = 0;  // where the page starts on the terminal (0-based)
  int pen_ = -1;            // the attribute the terminal draws in, -1 if unknown
};

}  // namespace zorb
