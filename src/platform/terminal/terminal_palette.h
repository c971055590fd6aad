#pragma once
// The terminal's own colour table. Where the terminal lets a program change
// its colours and give its own back (terminfo ccc, initc and oc), has at
// least 16 and writes entries 0-15 with the short codes (30-37, 90-97 and
// 40-47, 100-107), those 16 entries are loaded with the PC's 16 colours while
// the program has the terminal: every colour then shows exactly and costs the
// shortest codes. Giving the terminal's colours back resets all of them, also
// ones the user set; KORMELDAVINTE_PALETTE=keep leaves the table alone (the
// colours are then the nearest the terminal has).
#include <string>

namespace kdv {

// What a terminal offers for it (terminfo names).
struct PaletteCaps {
  bool ccc = false;  // the terminal can change its colours
  int colours = 0;
  std::string initc;  // sets entry %p1 to %p2, %p3, %p4 (red, green, blue 0-1000)
  std::string oc;     // the terminal's own colours back
  std::string setaf, setab;

  // The current terminal's (setupterm or newterm must have run).
  static PaletteCaps FromTerminfo();
};

// The bytes of the palette path; both empty where the path is not taken.
// FullScreenMode loads and gives back the palette along with the terminal.
struct PaletteBytes {
  std::string load;     // entries 0-15 to the PC colours, in terminal colour order
  std::string restore;  // the terminal's own colours back
  bool Used() const { return !load.empty(); }
};

// choice: KORMELDAVINTE_PALETTE's value (null when unset); "keep" turns the
// path off.
PaletteBytes ChoosePalette(const PaletteCaps& caps, const char* choice);

}  // namespace kdv
