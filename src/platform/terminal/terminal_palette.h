#pragma once
// The terminal's own colour table. Where the terminal lets a program change
// its colours with OSC 4 (terminfo ccc, initc in that form), has at least 16
// and writes entries 0-15 with the short codes (30-37, 90-97 and 40-47,
// 100-107), its entries 0-15 are asked (OSC 4 with "?"); where it answers
// every one, those 16 entries are loaded with the PC's 16 colours while the
// program has the terminal, and each is set back to the colour it answered
// when the program gives the terminal back: every colour then shows exactly
// and costs the shortest codes, and the user's own colours come back as
// they were. KORMELDAVINTE_PALETTE=keep leaves the table alone (the colours
// are then the nearest the terminal has).
#include <array>
#include <string>

namespace kdv {

// What a terminal offers for it (terminfo names).
struct PaletteCaps {
  bool ccc = false;  // the terminal can change its colours
  int colours = 0;
  std::string initc;  // sets entry %p1 to %p2, %p3, %p4 (red, green, blue 0-1000)
  std::string setaf, setab;

  // The current terminal's (setupterm or newterm must have run).
  static PaletteCaps FromTerminfo();
};

// The bytes of the palette path; both empty where the path is not taken.
// FullScreenMode loads and gives back the palette along with the terminal.
struct PaletteBytes {
  std::string load;     // entries 0-15 to the PC colours, in terminal colour order
  std::string restore;  // each entry back to the colour the terminal answered
  bool Used() const { return !load.empty(); }
};

// Whether the path can be taken here, so that the entries are asked.
// choice: KORMELDAVINTE_PALETTE's value (null when unset); "keep" turns the
// path off.
bool PaletteWanted(const PaletteCaps& caps, const char* choice);
// The path's bytes where it is wanted and answered holds the terminal's
// answer for every entry 0-15 (its colour value, "rgb:ffff/0000/0000").
PaletteBytes ChoosePalette(const PaletteCaps& caps, const char* choice, const std::array<std::string, 16>& answered);

}  // namespace kdv
