#include "console/terminal/Renderer.h"

#include <algorithm>
#include <cstring>

#include "console/Cp437.h"

namespace zorb {

namespace {

struct GlyphTable {
  std::array<std::string, 256> glyph;
  std::array<std::string, 256> filler;

  GlyphTable() {
    for (int b = 0; b < 256; ++b) {
      char32_t cp = Cp437ToUnicode(static_cast<std::uint8_t>(b));
      if (cp == 0xA0) cp = ' ';  // a no-break space would only confuse the terminal
      AppendUtf8(glyph[b], cp);
      filler[b] = " ";
    }
    // Box-drawing characters with a stroke to the right carry it on through the filler.
    const std::string single = "\u2500", dbl = "\u2550";
    for (int b : {192, 193, 194, 195, 196, 197, 199, 208, 210, 211, 214, 215, 218})
      filler[b] = single;
    for (int b : {198, 200, 201, 202, 203, 204, 205, 206, 207, 209, 212, 213, 216}) filler[b] = dbl;
    // Blocks and shades fill the whole cell, so both columns.
    for (int b : {176, 177, 178, 219, 220, 223}) filler[b] = glyph[b];
    // The half blocks fill one half of the cell: exactly one of the two columns.
    filler[221] = " ";
    glyph[221] = glyph[219];
    glyph[222] = " ";
    filler[222] = glyph[219];
  }
};

const GlyphTable& Glyphs() {
  static const GlyphTable table;
  return table;
}

// ANSI numbers its eight colours red first, the PC blue first.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int ForegroundCode(int fg) { return (fg < 8 ? 30 : 90) + kAnsiOfPc[fg & 7]; }
int BackgroundCode(int bg) { return 40 + kAnsiOfPc[bg & 7]; }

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

std::string_view Renderer::Glyph(std::uint8_t code) { return Glyphs().glyph[code]; }
std::string_view Renderer::Filler(std::uint8_t code) { return Glyphs().filler[code]; }

void Renderer::Resize(int cols, int rows) {
  cols_ = cols;
  rows_ = rows;
  bool unknown = cols <= 0 || rows <= 0;
  fits_ = unknown || (cols >= kNeedCols && rows >= kNeedRows);
  top_ = unknown || !fits_ ? 0 : (rows - kNeedRows) / 2;
  left_ = unknown || !fits_ ? 0 : (cols - kNeedCols) / 2;
  valid_ = false;
}

void Renderer::MoveTo(int row, int cell, std::string& out) {
  out += "\x1b[";
  AppendNumber(out, top_ + row + 1);
  out += ';';
  AppendNumber(out, left_ + cell * 2 + 1);
  out += 'H';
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
  const GlyphTable& g = Glyphs();
  out += g.glyph[code];
  out += g.filler[code];
}

void Renderer::Redraw(const std::array<std::uint8_t, kPageBytes>& page, std::string& out) {
  out += "\x1b[0m\x1b[2J";
  pen_ = -1;
  if (!fits_) {
    int len = static_cast<int>(kTooSmall.size());
    int shown = std::min(len, std::max(cols_, 1));
    out += "\x1b[";
    AppendNumber(out, (rows_ - 1) / 2 + 1);
    out += ';';
    AppendNumber(out, std::max(cols_ - len, 0) / 2 + 1);
    out += 'H';
    out.append(kTooSmall.substr(0, static_cast<std::size_t>(shown)));
  } else {
    for (int row = 0; row < kRows; ++row) {
      MoveTo(row, 0, out);
      for (int cell = 0; cell < kCols; ++cell) {
        int off = (row * kCols + cell) * 2;
        PutCell(page[off], page[off + 1], out);
      }
    }
  }
  shown_ = page;
  valid_ = true;
}

void Renderer::Frame(const std::array<std::uint8_t, kPageBytes>& page, std::string& out) {
  if (!valid_) {
    Redraw(page, out);
    return;
  }
  if (!fits_) return;  // the request to enlarge stands; the page changes underneath
  if (std::memcmp(page.data(), shown_.data(), kPageBytes) == 0) return;
  const GlyphTable& g = Glyphs();
  for (int row = 0; row < kRows; ++row) {
    int at = -1;  // the cell the cursor stands before on this row, -1 if elsewhere
    for (int cell = 0; cell < kCols; ++cell) {
      int off = (row * kCols + cell) * 2;
      if (page[off] == shown_[off] && page[off + 1] == shown_[off + 1]) continue;
      if (at >= 0 && cell > at) {
        // Skip the unchanged cells in between: rewrite a single one when that is shorter
        // than moving the cursor over it.
        int gap = cell - at;
        int gapOff = off - 2;
        std::size_t rewrite = g.glyph[page[gapOff]].size() + g.filler[page[gapOff]].size();
        if (gap == 1 && page[gapOff + 1] == pen_ && rewrite <= 4) {
          PutCell(page[gapOff], page[gapOff + 1], out);
        } else {
          out += "\x1b[";
          AppendNumber(out, gap * 2);
          out += 'C';
        }
      } else if (at != cell) {
        MoveTo(row, cell, out);
      }
      PutCell(page[off], page[off + 1], out);
      shown_[off] = page[off];
      shown_[off + 1] = page[off + 1];
      at = cell + 1;
    }
  }
}

}  // namespace zorb
