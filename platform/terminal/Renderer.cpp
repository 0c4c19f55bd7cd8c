#include "platform/terminal/Renderer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace zorb {

namespace {

// ANSI numbers its eight colours red first, the PC blue first.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ForegroundCode(int fg) { return (fg < 8 ? 30 : 90) + kAnsiOfPc[fg & 7]; }
int BackgroundCode(int bg) { return 40 + kAnsiOfPc[bg & 7]; }

// Row 1 as the top edge of a frame: a top left corner, then nothing but box-drawing
// characters and blanks.
bool FrameTopEdge(const std::array<std::uint8_t, kPageBytes>& page) {
  constexpr std::uint8_t kTopLeftCorners[] = {201, 213, 214, 218};
  if (std::find(std::begin(kTopLeftCorners), std::end(kTopLeftCorners), page[0]) ==
      std::end(kTopLeftCorners))
    return false;
  for (int cell = 1; cell < kCols; ++cell) {
    std::uint8_t code = page[cell * 2];
    bool box = code >= 179 && code <= 218;
    if (!box && code != 32 && code != 0 && code != 255) return false;
  }
  return true;
}

// A row that shows nothing but the sides of a frame (blanks on black and vertical strokes), or
// with lines across too, nothing but the frame.
bool FoldableRow(const std::array<std::uint8_t, kPageBytes>& page, int row, bool lines = false) {
  for (int cell = 0; cell < kCols; ++cell) {
    int off = (row * kCols + cell) * 2;
    std::uint8_t code = page[off], attr = page[off + 1];
    bool side = code == 179 || code == 186 || (lines && code >= 179 && code <= 218);
    bool blank = (code == 32 || code == 0 || code == 255) && (attr & 0x70) == 0;
    if (!side && !blank) return false;
  }
  return true;
}

void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out += buf[--len];
}

}  // namespace

std::string_view Renderer::Glyph(std::uint8_t code) { return GlyphSet::Utf8().Glyph(code); }
std::string_view Renderer::Filler(std::uint8_t code) { return GlyphSet::Utf8().Filler(code); }
std::string_view Renderer::NarrowGlyph(std::uint8_t code) { return GlyphSet::Utf8().Narrow(code); }

void Renderer::SetGlyphs(const GlyphSet& glyphs) {
  glyphs_ = glyphs;
  valid_ = false;
}

std::string Renderer::TooSmallText(int cols, int rows, bool insideTmux) {
  std::string text = "This terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
                     ". The game needs at least " + std::to_string(kSingleCols) + " x " +
                     std::to_string(kSingleRows) + " and waits until then.";
  // tmux's status line makes the common 80 x 24 window an 80 x 23 pane.
  if (insideTmux && cols >= kSingleCols && rows == kSingleRows - 1)
    text +=
        " Inside tmux its status line takes a row: run tmux set status off, or make the window "
        "taller.";
  return text;
}

void Renderer::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  bool unknown = cols <= 0 || rows <= 0;
  if (unknown || (cols >= kDoubleCols && rows >= kDoubleRows))
    layout_ = Layout::Double;
  else if (cols >= kSingleCols && rows >= kSingleRows)
    layout_ = Layout::Single;
  else
    layout_ = Layout::TooSmall;
  int needRows = layout_ == Layout::Single ? kSingleRows : kDoubleRows;
  top_ = unknown || layout_ == Layout::TooSmall ? 0 : (rows - needRows) / 2;
  left_ = unknown || layout_ == Layout::TooSmall ? 0 : (cols - kDoubleCols) / 2;
  noteLines_ = WrapText(note_, NoteWidth());
  if (note_.empty()) noteLines_.clear();
  valid_ = false;
}

void Renderer::SetNote(std::string_view text) {
  if (text == note_) return;
  note_ = std::string(text);
  std::vector<std::string> lines =
      note_.empty() ? std::vector<std::string>{} : WrapText(note_, NoteWidth());
  // A note of as many lines off the page (a replay's line, which changes every second) is
  // written again over the old one; anything else redraws the terminal.
  bool inPlace = valid_ && !noteOverPage_ && !lines.empty() && lines.size() == noteLines_.size();
  noteLines_ = std::move(lines);
  if (inPlace)
    noteStale_ = true;
  else
    valid_ = false;
}

int Renderer::NoteWidth() const { return layout_ == Layout::Single ? kCols - 2 : kCols * 2 - 2; }

bool Renderer::NoteOverPage(const std::array<std::uint8_t, kPageBytes>& page) const {
  if (layout_ != Layout::Double || noteLines_.empty()) return false;
  int lines = static_cast<int>(noteLines_.size());
  if (rows_ > 0 && rows_ - (top_ + kRows) >= lines) return false;  // below the page
  if (lines > kRows) return false;
  for (int row = kRows - lines; row < kRows; ++row) {
    for (int cell = 0; cell < kCols; ++cell) {
      int off = (row * kCols + cell) * 2;
      std::uint8_t code = page[off], attr = page[off + 1];
      if ((code != 32 && code != 0 && code != 255) || (attr & 0x70) != 0) return false;
    }
  }
  return true;
}

int Renderer::FoldFor(const std::array<std::uint8_t, kPageBytes>& page) const {
  if (layout_ != Layout::Single) return -1;
  // A blank row 1 (a page cleared to be drawn anew) keeps the layout shown, so that a frame
  // drawn again is not drawn twice.
  if (!FrameTopEdge(page) && !(fold_ > 0 && FoldableRow(page, 0))) return -1;
  // The lowest blank row inside the frame, failing that the lowest line across it; but the
  // row left out stays the same while it can, so that the frame is not drawn anew.
  for (bool lines : {false, true}) {
    if (fold_ > 0 && FoldableRow(page, fold_, lines)) return fold_;
    for (int row = kRows - 2; row > 0; --row)
      if (FoldableRow(page, row, lines)) return row;
  }
  return -1;
}

void Renderer::MoveToScreen(int row, int col, std::string& out) {
  out += "\x1b[";
  AppendNumber(out, row + 1);
  out += ';';
  AppendNumber(out, col + 1);
  out += 'H';
}

void Renderer::MoveTo(int row, int cell, std::string& out) {
  if (layout_ == Layout::Single) {
    if (fold_ >= 0)
      MoveToScreen(top_ + (row < fold_ ? row : row - 1), left_ + cell, out);
    else if (row == 0)
      MoveToScreen(top_, left_ + kCols + cell, out);
    else
      MoveToScreen(top_ + row - 1, left_ + cell, out);
  } else {
    MoveToScreen(top_ + row, left_ + cell * 2, out);
  }
}

void Renderer::SetPen(std::uint8_t attr, std::string& out) {
  if (pen_ == attr) return;
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  bool blink = (attr & 0x80) != 0;
  out += "\x1b[";
  bool first = true;
  auto part = [&](int code) {
    if (!first) out += ';';
    first = false;
    AppendNumber(out, code);
  };
  if (pen_ < 0) {
    part(0);
    if (blink) part(5);
    part(ForegroundCode(fg));
    part(BackgroundCode(bg));
  } else {
    bool wasBlink = (pen_ & 0x80) != 0;
    if (blink != wasBlink) part(blink ? 5 : 25);
    if (fg != (pen_ & 0x0F)) part(ForegroundCode(fg));
    if (bg != ((pen_ >> 4) & 0x07)) part(BackgroundCode(bg));
  }
  out += 'm';
  pen_ = attr;
}

void Renderer::PutCell(std::uint8_t code, std::uint8_t attr, std::string& out) {
  SetPen(attr, out);
  if (layout_ == Layout::Single) {
    out += glyphs_.Narrow(code);
    return;
  }
  out += glyphs_.Glyph(code);
  out += glyphs_.Filler(code);
}

void Renderer::DrawNote(std::string& out, bool over) {
  if (noteLines_.empty()) return;
  int lines = static_cast<int>(noteLines_.size());
  int row = 0, col = 0, width = 0;
  if (layout_ == Layout::Single) {
    row = top_ + 2;
    col = left_ + kCols + 1;
    lines = std::min(lines, kSingleRows - 2);
  } else if (noteOverPage_) {
    row = top_ + kRows - lines;
    col = left_;
    width = kCols * 2;  // the page's blank rows are drawn whole, in black
  } else if (rows_ > 0 && rows_ - (top_ + kRows) >= lines) {
    row = top_ + kRows;
    col = left_ + 1;
  } else {
    return;  // no room now: the page's bottom rows are in use
  }
  out += "\x1b[0;37;40m";
  pen_ = -1;
  for (int i = 0; i < lines; ++i) {
    const std::string& text = noteLines_[static_cast<std::size_t>(i)];
    MoveToScreen(row + i, col, out);
    if (width > 0) {
      int pad = (width - static_cast<int>(text.size())) / 2;
      out.append(static_cast<std::size_t>(pad), ' ');
      out += text;
      out.append(static_cast<std::size_t>(width - pad - static_cast<int>(text.size())), ' ');
    } else {
      out += text;
      // Over an older note: what is left of its line is cleared.
      if (over)
        out.append(
            static_cast<std::size_t>(std::max(0, NoteWidth() - static_cast<int>(text.size()))),
            ' ');
    }
  }
}

void Renderer::Redraw(const std::array<std::uint8_t, kPageBytes>& page, std::string& out) {
  noteStale_ = false;
  out += "\x1b[0;40m\x1b[2J";
  pen_ = -1;
  valid_ = true;
  resumeCell_ = 0;
  cut_ = false;
  if (layout_ == Layout::TooSmall) {
    std::vector<std::string> lines = WrapText(TooSmallText(cols_, rows_, insideTmux_), cols_);
    int n = std::min(static_cast<int>(lines.size()), std::max(rows_, 1));
    int first = std::max(rows_ - n, 0) / 2;
    out += "\x1b[0;37;40m";
    for (int i = 0; i < n; ++i) {
      const std::string& line = lines[static_cast<std::size_t>(i)];
      MoveToScreen(first + i, std::max(cols_ - static_cast<int>(line.size()), 0) / 2, out);
      out += line;
    }
    shown_ = page;
    unknownCell_.fill(false);
    unknown_ = 0;
    return;
  }
  noteOverPage_ = NoteOverPage(page);
  fold_ = FoldFor(page);
  DrawNote(out);
  shown_ = page;
  unknownCell_.fill(true);
  unknown_ = kRows * kCols;
}

void Renderer::ForgetRow(int row) {
  for (int cell = 0; cell < kCols; ++cell) {
    bool& unknown = unknownCell_[static_cast<std::size_t>(row * kCols + cell)];
    if (!unknown) ++unknown_;
    unknown = true;
  }
}

void Renderer::Frame(const std::array<std::uint8_t, kPageBytes>& page, std::string& out,
                     std::size_t most) {
  const std::size_t begin = out.size();
  if (!valid_) Redraw(page, out);
  if (layout_ == Layout::TooSmall) return;  // the message stands; the game waits
  const int fold = FoldFor(page);
  // The row left out moves: only the rows between the two places move with it.
  if (fold != fold_ && fold >= 0 && fold_ >= 0) {
    for (int row = std::min(fold, fold_); row <= std::max(fold, fold_); ++row) ForgetRow(row);
    fold_ = fold;
  }
  if (NoteOverPage(page) != noteOverPage_ || fold != fold_) Redraw(page, out);
  if (noteStale_) {
    DrawNote(out, true);
    noteStale_ = false;
  }
  if (unknown_ == 0 && std::memcmp(page.data(), shown_.data(), kPageBytes) == 0) {
    cut_ = false;
    return;
  }
  const int width = CellWidth();
  const int rows = kRows - (noteOverPage_ ? static_cast<int>(noteLines_.size()) : 0);
  const int cells = rows * kCols;
  const int first = resumeCell_ < cells ? resumeCell_ : 0;
  cut_ = false;
  resumeCell_ = 0;
  int at = -1;  // the cell the cursor stands before on its row, -1 if elsewhere
  for (int turn = 0; turn < cells; ++turn) {
    const int index = (first + turn) % cells;
    const int row = index / kCols, cell = index % kCols;
    if (cell == 0 || turn == 0) at = -1;
    if (row == fold_) continue;
    const int off = index * 2;
    bool& unknown = unknownCell_[static_cast<std::size_t>(index)];
    if (!unknown && page[off] == shown_[off] && page[off + 1] == shown_[off + 1]) continue;
    if (out.size() - begin >= most) {
      cut_ = true;
      resumeCell_ = index;
      return;
    }
    if (at >= 0 && cell > at) {
      // Skip the unchanged cells in between: rewrite a single one when that is shorter than
      // moving the cursor over it.
      int gap = cell - at;
      int gapOff = off - 2;
      std::uint8_t gapCode = page[gapOff];
      std::size_t rewrite = width == 1
                                ? glyphs_.Narrow(gapCode).size()
                                : glyphs_.Glyph(gapCode).size() + glyphs_.Filler(gapCode).size();
      if (gap == 1 && page[gapOff + 1] == pen_ && rewrite <= 4) {
        PutCell(page[gapOff], page[gapOff + 1], out);
      } else {
        out += "\x1b[";
        AppendNumber(out, gap * width);
        out += 'C';
      }
    } else if (at != cell) {
      MoveTo(row, cell, out);
    }
    PutCell(page[off], page[off + 1], out);
    shown_[off] = page[off];
    shown_[off + 1] = page[off + 1];
    if (unknown) --unknown_;
    unknown = false;
    at = cell + 1;
  }
}

}  // namespace zorb
