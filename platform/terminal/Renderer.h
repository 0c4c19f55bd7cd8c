// The text page as ANSI text: what must be written to a terminal to bring it from the frame it
// shows to the page as it is now. Pure: it keeps the frame it last produced and writes into a
// string; the caller does the writing.
//
// The characters are written in the terminal's character set (see Glyphs.h), UTF-8 unless told
// otherwise. Two layouts, chosen by the terminal's size:
// - 80 x 25 and larger: each cell takes two terminal columns, so the page keeps the
//   proportions of a 40-column screen: the glyph and its filler. A larger terminal shows the
//   page in its middle.
// - 80 x 24 (the size most terminals open at): one column per cell, rows 2 to 25 down the
//   left half and row 1, the status line, to their right on the top row. Every row stays
//   whole and text reads as the terminal's own text; the rest of the right half holds the
//   terminal's note, if any. When row 1 is not a status line but the top edge of a frame
//   round the page (the title board's), it stays on top of the rows it belongs to: the page
//   goes down the left half from row 1, and one blank row inside the frame (one that holds
//   only blanks and the frame's sides, the lowest such; failing that, a line across the
//   frame) is left out instead.
// A smaller terminal shows only a message that says its size and the size needed, wrapped to
// its width; inside tmux, one row short, it also says how to get the row back. Colours are SGR
// codes: foreground 30-37 and 90-97, background 40-47, blink 5; the whole terminal is cleared to
// black, whatever its default colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/Machine.h"
#include "platform/live/WrapText.h"
#include "platform/terminal/Glyphs.h"

namespace zorb {

class Renderer {
 public:
  enum class Layout {
    Double,    // 80 x 25 and up: two columns per cell
    Single,    // 80 x 24: one column per cell, the status line beside the field
    TooSmall,  // only the message
  };
  static constexpr int kDoubleCols = kCols * 2, kDoubleRows = kRows;
  static constexpr int kSingleCols = kCols * 2, kSingleRows = kRows - 1;

  // What the too-small message says for a terminal of cols x rows, inside tmux or not.
  static std::string TooSmallText(int cols, int rows, bool insideTmux = false);

  // The terminal runs inside tmux, whose status line takes a row of the window.
  void SetInsideTmux(bool on) { insideTmux_ = on; }

  // The terminal's size; the next frame redraws everything. A size of 0 (unknown) counts as
  // large enough for the page at two columns per cell.
  void Resize(int cols, int rows);
  // The terminal's contents are lost (the program was suspended, ...): the next frame redraws
  // everything.
  void Invalidate() { valid_ = false; }
  Layout GetLayout() const { return layout_; }
  // The page row (from 0) the 24-row layout leaves out of the frame shown, -1 if none.
  int RowLeftOut() const { return fold_; }
  // False while only the too-small message is up: the game cannot be seen.
  bool Shown() const { return layout_ != Layout::TooSmall; }

  // A note of the terminal's own (what the keyboard can do here), empty for none. It goes
  // beside the field in the 24-row layout, below the page where the terminal has the rows, and
  // otherwise over the bottom rows of the page while those are blank.
  void SetNote(std::string_view text);

  // Appends to out what brings the terminal to page. Appends nothing if the terminal already
  // shows it (or shows the too-small message, which does not change). With a limit (a slow
  // link's room) it stops after the cell that takes the frame to most bytes: the cells not
  // written yet are the next frame's, which begins at the cell where this one stopped, so that
  // every cell gets its turn however much changes above it.
  void Frame(const std::array<std::uint8_t, kPageBytes>& page, std::string& out,
             std::size_t most = static_cast<std::size_t>(-1));
  // Whether the terminal shows every cell as the renderer last saw it: false while a frame cut
  // short by its limit has left cells for later.
  bool Complete() const { return valid_ && unknown_ == 0 && !cut_; }

  // The terminal's character set; the next frame redraws everything.
  void SetGlyphs(const GlyphSet& glyphs);

  // The two terminal columns of a character byte, as UTF-8.
  static std::string_view Glyph(std::uint8_t code);
  static std::string_view Filler(std::uint8_t code);
  // The one terminal column of a character byte in the 24-row layout, as UTF-8.
  static std::string_view NarrowGlyph(std::uint8_t code);

 private:
  // Clears the terminal and draws what does not come from the page's cells (the too-small
  // message, the note); every cell of the page is then left to the frames.
  void Redraw(const std::array<std::uint8_t, kPageBytes>& page, std::string& out);
  void ForgetRow(int row);
  // over: the note is written over an older one of as many lines.
  void DrawNote(std::string& out, bool over = false);
  void MoveTo(int row, int cell, std::string& out);
  void MoveToScreen(int row, int col, std::string& out);
  void SetPen(std::uint8_t attr, std::string& out);
  void PutCell(std::uint8_t code, std::uint8_t attr, std::string& out);
  int CellWidth() const { return layout_ == Layout::Single ? 1 : 2; }
  // Whether the note covers the bottom rows of this page.
  bool NoteOverPage(const std::array<std::uint8_t, kPageBytes>& page) const;
  // The row the 24-row layout leaves out of this page so that its frame is whole, -1 if it
  // shows row 1 beside the field.
  int FoldFor(const std::array<std::uint8_t, kPageBytes>& page) const;
  int NoteWidth() const;

  std::array<std::uint8_t, kPageBytes> shown_{};
  // Cells whose contents on the terminal are not shown_ (just cleared, or moved with the row
  // left out), which the next frames write whatever the page holds; and how many there are.
  std::array<bool, kRows * kCols> unknownCell_{};
  int unknown_ = 0;
  int resumeCell_ = 0;  // the cell (row by row from the top) the next frame begins at
  bool cut_ = false;    // the last frame stopped at its limit
  bool valid_ = false;
  Layout layout_ = Layout::Double;
  int cols_ = 0, rows_ = 0;
  int top_ = 0, left_ = 0;  // where the page starts on the terminal (0-based)
  int pen_ = -1;            // the attribute the terminal draws in, -1 if unknown
  std::string note_;
  std::vector<std::string> noteLines_;
  bool noteOverPage_ = false;  // the frame shown has the note over the page's bottom rows
  bool noteStale_ = false;     // the note changed since the frame shown, in place
  int fold_ = -1;              // the row the frame shown leaves out (0-based), -1 if none
  bool insideTmux_ = false;
  GlyphSet glyphs_ = GlyphSet::Utf8();
};

}  // namespace zorb
