#include "platform/terminal/terminal_palette.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/host/vga_palette.h"
#include "platform/terminal/cell_style.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/vt_screen.h"

namespace kdv {
namespace {

// The palette capabilities (and, for the writer, all others) of a terminfo
// entry; nullopt where the entry is not installed.
struct Entry {
  PaletteCaps palette;
  TermCaps caps;
};
std::optional<Entry> Load(const char* term) {
  TERMINAL* saved = cur_term;
  int err = 0;
  if (setupterm(const_cast<char*>(term), STDOUT_FILENO, &err) != OK) {
    set_curterm(saved);
    return std::nullopt;
  }
  Entry e{PaletteCaps::FromTerminfo(), TermCaps::FromTerminfo()};
  del_curterm(cur_term);
  set_curterm(saved);
  return e;
}

// What a terminal answers for its entries 0-15 (each its own colour).
std::array<std::string, 16> Answered() {
  std::array<std::string, 16> a;
  for (int i = 0; i < 16; ++i) a[static_cast<std::size_t>(i)] = "rgb:" + std::to_string(1000 + i) + "/0000/ffff";
  return a;
}

// The entries are asked exactly where the terminal can set its colours with
// OSC 4, has 16 and writes them with the short codes; the palette is taken
// only where every entry was answered.
TEST(TerminalPalette, TakenOnTerminalsThatSetTheirOwnColours) {
  const struct {
    const char* term;
    bool wanted;
  } cases[] = {
      {"xterm-256color", true},   {"vte-256color", true},
      {"xterm-16color", true},    {"rxvt-unicode-256color", false},  // the long codes for 0-15
      {"tmux-256color", false},                                      // no ccc
      {"screen-256color", false}, {"linux", false},                  // 8 colours, and not OSC 4
      {"xterm", false},           {"vt220", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    const std::optional<Entry> e = Load(c.term);
    if (!e) {
      std::printf("no terminfo entry for %s (Debian: ncurses-term); not checked\n", c.term);
      continue;
    }
    EXPECT_EQ(PaletteWanted(e->palette, nullptr), c.wanted);
    // Other values than "keep" change nothing; "keep" turns it off.
    EXPECT_EQ(PaletteWanted(e->palette, ""), c.wanted);
    EXPECT_EQ(PaletteWanted(e->palette, "auto"), c.wanted);
    EXPECT_FALSE(PaletteWanted(e->palette, "keep"));
    EXPECT_EQ(ChoosePalette(e->palette, nullptr, Answered()).Used(), c.wanted);
    EXPECT_FALSE(ChoosePalette(e->palette, "keep", Answered()).Used());
    // A terminal that does not answer every entry keeps its table.
    std::array<std::string, 16> partly = Answered();
    partly[9].clear();
    EXPECT_FALSE(ChoosePalette(e->palette, nullptr, partly).Used());
    EXPECT_FALSE(ChoosePalette(e->palette, nullptr, {}).Used());
  }
}

// Each capability the path needs, taken away alone, turns it off.
TEST(TerminalPalette, NeedsEveryCapability) {
  const std::optional<Entry> xterm = Load("xterm-256color");
  if (!xterm) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  ASSERT_TRUE(PaletteWanted(xterm->palette, nullptr));
  std::vector<std::pair<const char*, PaletteCaps>> without;
  PaletteCaps c = xterm->palette;
  c.ccc = false;
  without.push_back({"ccc", c});
  c = xterm->palette;
  c.initc.clear();
  without.push_back({"initc", c});
  c = xterm->palette;
  c.initc = "\x1b]P%p1%x%p2%{255}%*%{1000}%/%02x%p3%{255}%*%{1000}%/%02x%p4%{255}%*%{1000}%/%02x";
  without.push_back({"initc in OSC 4", c});
  c = xterm->palette;
  c.colours = 8;
  without.push_back({"16 colours", c});
  c = xterm->palette;
  c.setaf = "\x1b[38;5;%p1%dm";
  without.push_back({"short foreground codes", c});
  c = xterm->palette;
  c.setab = "\x1b[48;5;%p1%dm";
  without.push_back({"short background codes", c});
  for (const auto& [what, caps] : without) EXPECT_FALSE(PaletteWanted(caps, nullptr)) << what;
}

// The entries as the terminal reads them back: initc's 0-1000 scaled to the
// byte the terminal shows, for each of the 16 entries in terminal colour
// order (entry 4 is the PC's blue, entry 1 its red); giving back sets each
// entry to exactly what the terminal answered for it.
TEST(TerminalPalette, LoadsTheExactPcColours) {
  const std::optional<Entry> xterm = Load("xterm-256color");
  if (!xterm) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  const PaletteBytes bytes = ChoosePalette(xterm->palette, nullptr, Answered());
  std::string back;
  for (int i = 0; i < 16; ++i)
    back += "\x1b]4;" + std::to_string(i) + ";rgb:" + std::to_string(1000 + i) + "/0000/ffff\x1b\\";
  EXPECT_EQ(bytes.restore, back);
  const std::regex entry("\x1b\\]4;([0-9]+);rgb:([0-9A-F]{2})/([0-9A-F]{2})/([0-9A-F]{2})\x1b\\\\");
  std::vector<std::uint32_t> shown;
  std::string rest = bytes.load;
  std::smatch m;
  while (std::regex_search(rest, m, entry)) {
    ASSERT_EQ(m.position(0), 0) << "stray bytes: " << ::testing::PrintToString(rest.substr(0, m.position(0)));
    ASSERT_EQ(std::stoi(m[1]), static_cast<int>(shown.size()));
    shown.push_back(static_cast<std::uint32_t>(std::stoul(m[2].str() + m[3].str() + m[4].str(), nullptr, 16)));
    rest = m.suffix();
  }
  EXPECT_EQ(rest, "");
  ASSERT_EQ(shown.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(shown[static_cast<std::size_t>(i)], kVgaPalette[PcToAnsi(i)]) << i;
  EXPECT_EQ(shown[4], 0x0000AAu);   // blue
  EXPECT_EQ(shown[3], 0xAA5500u);   // brown, not dark yellow
  EXPECT_EQ(shown[11], 0xFFFF55u);  // yellow

  // A terminal that reads 0-1000 back as 16 bits rounds to the same bytes.
  PaletteCaps wide = xterm->palette;
  wide.initc = "\x1b]4;%p1%d:%p2%{65535}%*%{1000}%/%d,%p3%{65535}%*%{1000}%/%d,%p4%{65535}%*%{1000}%/%d;";
  const std::string load = ChoosePalette(wide, nullptr, Answered()).load;
  const std::regex wide_entry("([0-9]+):([0-9]+),([0-9]+),([0-9]+);");
  int n = 0;
  for (auto it = std::sregex_iterator(load.begin(), load.end(), wide_entry); it != std::sregex_iterator(); ++it, ++n) {
    const std::uint32_t want = kVgaPalette[PcToAnsi(std::stoi((*it)[1]))];
    for (int k = 0; k < 3; ++k) {
      const int byte = (std::stoi((*it)[2 + k]) * 255 + 32767) / 65535;
      EXPECT_EQ(byte, static_cast<int>((want >> (16 - 8 * k)) & 0xFF)) << (*it)[0];
    }
  }
  EXPECT_EQ(n, 16);
}

// On the palette path a colour pair is one short sequence ("\e[30;47m"), and
// a drop-down move (two items trading colours) costs what the cells and the
// shortest moves cost, with the right cells on screen.
TEST(TerminalPalette, DropDownMoveCostsTheShortCodes) {
  const std::optional<Entry> xterm = Load("xterm-256color");
  if (!xterm) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  std::array<std::string, 256> glyphs;
  for (int ch = 0; ch < 256; ++ch)
    glyphs[static_cast<std::size_t>(ch)] = ch > 0x20 && ch < 0x7F ? std::string(1, static_cast<char>(ch)) : " ";
  ScreenWriter writer(xterm->caps, glyphs, ScreenWriter::kRows, ScreenWriter::kCols);
  VtScreen vt(ScreenWriter::kRows, ScreenWriter::kCols, xterm->caps.bce);
  const auto pen = [&](std::uint8_t attr) {
    const CellStyle s = ColourStyle(attr, ColourDepth::kSixteen);
    return writer.PenId(Pen{s.fg, s.bg, s.bold, s.underline, s.reverse, s.blink});
  };
  const std::uint16_t text = pen(0x1E), item = pen(0x1E), bar = pen(0x70);
  std::vector<WantCell> frame(ScreenWriter::kRows * ScreenWriter::kCols, WantCell{' ', text});
  const auto put = [&](int row, int col, const std::string& s, std::uint16_t p) {
    for (std::size_t i = 0; i < s.size(); ++i)
      frame[static_cast<std::size_t>((row - 1) * ScreenWriter::kCols + col - 1) + i] =
          WantCell{static_cast<std::uint8_t>(s[i]), p};
  };
  const char* items[] = {" Lesen   ", " Drucken ", " Suchen  "};
  const auto show = [&](int selected) {
    for (int i = 0; i < 3; ++i) put(4 + i, 22, items[i], i == selected ? bar : item);
    std::string out;
    writer.Update(frame.data(), out);
    writer.PlaceCursor(4 + selected, 22, out);
    vt.Feed(out);
    return out;
  };
  show(0);
  const std::string down = show(1);
  EXPECT_NE(down.find("\x1b[30;47m Drucken "), std::string::npos) << ::testing::PrintToString(down);
  EXPECT_EQ(down.find("38;5"), std::string::npos) << ::testing::PrintToString(down);
  // Two items of 9 cells, a move to each (at most 7 bytes), one pen change of 8 bytes.
  EXPECT_LE(down.size(), 9u + 9u + 7u + 7u + 8u) << ::testing::PrintToString(down);
  const std::string up = show(0);
  EXPECT_NE(up.find("\x1b[93;44m Drucken "), std::string::npos) << ::testing::PrintToString(up);
  EXPECT_LE(up.size(), 9u + 9u + 7u + 7u + 8u) << ::testing::PrintToString(up);
  for (int i = 0; i < 3; ++i) {
    const VtScreen::Cell& c = vt.At(4 + i, 23);
    EXPECT_EQ(c.fg, i == 0 ? 0 : 11) << i;
    EXPECT_EQ(c.bg, i == 0 ? 7 : 4) << i;
  }
}

}  // namespace
}  // namespace kdv
