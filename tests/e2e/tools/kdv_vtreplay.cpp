// Replays the bytes a program sent to its terminal (standard input) through
// the tests' model of an xterm-like terminal of 25 x 80 and prints the text
// the model shows, one line per row, trailing blanks dropped.
#include <iostream>
#include <iterator>
#include <string>

#include "platform/terminal/vt_screen.h"

int main() {
  const std::string bytes{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  kdv::VtScreen vt(25, 80);
  vt.Feed(bytes);
  for (int row = 1; row <= 25; ++row) {
    std::string line;
    for (int col = 1; col <= 80; ++col) line += vt.At(row, col).glyph;
    line.erase(line.find_last_not_of(' ') + 1);
    std::cout << line << '\n';
  }
  return 0;
}
