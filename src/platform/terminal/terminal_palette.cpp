#include "platform/terminal/terminal_palette.h"

#include <cstring>

#include "platform/host/vga_palette.h"
#include "platform/terminal/cell_style.h"
#include "platform/terminal/terminfo.h"

namespace kdv {
namespace {

// Whether entries 0-15 are written as ESC [ 30-37 m, 90-97 m (and 40-47,
// 100-107 for the background).
bool ShortCodes(const std::string& setaf, const std::string& setab) {
  if (setaf.empty() || setab.empty()) return false;
  for (int i = 0; i < 16; ++i) {
    const std::string digit = std::to_string(i % 8);
    const std::string fg = (i < 8 ? "\x1b[3" : "\x1b[9") + digit + "m";
    const std::string bg = (i < 8 ? "\x1b[4" : "\x1b[10") + digit + "m";
    if (FormatCapability(setaf, i) != fg || FormatCapability(setab, i) != bg) return false;
  }
  return true;
}

// A colour byte as initc wants it, 0-1000: the smallest value the
// terminal's own scaling back (value * 255 / 1000, cut or rounded) turns
// into the byte again.
int Thousandths(std::uint32_t byte) { return static_cast<int>((byte * 1000 + 254) / 255); }

}  // namespace

PaletteCaps PaletteCaps::FromTerminfo() {
  PaletteCaps c;
  c.ccc = TerminfoFlag("ccc");
  c.colours = TerminfoNumber("colors");
  c.initc = TerminfoString("initc");
  c.setaf = TerminfoString("setaf");
  c.setab = TerminfoString("setab");
  return c;
}

bool PaletteWanted(const PaletteCaps& caps, const char* choice) {
  if (choice != nullptr && std::strcmp(choice, "keep") == 0) return false;
  // The entries are asked and given back with OSC 4: only terminals that
  // set them so are asked.
  if (!caps.ccc || !caps.initc.starts_with("\x1b]4;") || caps.colours < 16) return false;
  return ShortCodes(caps.setaf, caps.setab);
}

PaletteBytes ChoosePalette(const PaletteCaps& caps, const char* choice, const std::array<std::string, 16>& answered) {
  if (!PaletteWanted(caps, choice)) return {};
  for (const std::string& value : answered)
    if (value.empty()) return {};
  PaletteBytes bytes;
  for (int entry = 0; entry < 16; ++entry) {
    // Terminal entry n shows the PC colour whose ANSI number is n.
    const std::uint32_t rgb = kVgaPalette[PcToAnsi(entry)];
    bytes.load += FormatCapability(caps.initc, entry, Thousandths(rgb >> 16), Thousandths((rgb >> 8) & 0xFF),
                                   Thousandths(rgb & 0xFF));
    bytes.restore += "\x1b]4;" + std::to_string(entry) + ";" + answered[static_cast<std::size_t>(entry)] + "\x1b\\";
  }
  return bytes;
}

}  // namespace kdv
