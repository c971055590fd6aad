// The terminal frame writer alone: the CPU time it takes to work out the
// bytes of one frame, for the viewer's moves over real text (paragraphs,
// short and empty lines) on xterm-256color. Median over many frames.
//
//   kdv_frame_writer_bench [--frames N] [--results FILE]

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "platform/terminal/screen_writer.h"
#include "platform/terminal/terminfo.h"

namespace {

using kdv::ScreenWriter;
using kdv::WantCell;

// Times how much CPU the screen writer needs to turn one wanted screen into terminal bytes. A
// fixed pseudo-random document is laid out as a full grid of cells for a given top line, and one
// writer, kept for the whole run, receives each grid in turn. The terminal description has to load
// first, and the pens must come from that same writer before a grid can be built. Layout stays
// outside the timed span, and the samples are sorted at the end for the median and 99th
// percentile.
double CpuUs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// Paragraphs of full lines ending in a short one, an empty line between.
std::vector<std::string> Text() {
  std::vector<std::string> doc;
  unsigned seed = 11;
  // The fixed seed and the wrapping unsigned arithmetic give the same text on every run, so
  // results can be compared.
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  // At least 1500 lines are needed: with top at 1480, the last text row reads index 1480 + 22 - 3
  // = 1499.
  while (doc.size() < 1500) {
    for (int p = 2 + static_cast<int>(next() % 6); p > 0; --p) {
      const std::size_t width = p == 1 ? 8 + next() % 55 : 62 + next() % 11;
      std::string l;
      while (l.size() < width) l += next() % 6 == 0 ? ' ' : static_cast<char>('a' + next() % 26);
      doc.push_back(l);
    }
    doc.emplace_back();
  }
  return doc;
}

// The viewer's screen with `top` as its first line: frame, 21 text rows,
// key help line.
void Page(const std::vector<std::string>& text, int top, std::uint16_t frame, std::uint16_t help,
          std::vector<WantCell>& out) {
  const int cols = ScreenWriter::kCols;
  // The grid is reused between frames, so blanking it removes what a longer line left behind.
  for (WantCell& c : out) c = WantCell{' ', frame};
  const auto put = [&](int row, int col, std::uint8_t ch, std::uint16_t pen) {
    // Rows and columns count from 1: row 2, column 1 lands at index cols.
    out[static_cast<std::size_t>((row - 1) * cols + col - 1)] = WantCell{ch, pen};
  };
  for (int col = 1; col <= cols; ++col) {
    put(1, col, 0xC4, frame);
    put(23, col, 0xC4, frame);
    put(24, col, col < 60 ? static_cast<std::uint8_t>('a' + col % 26) : ' ', help);
  }
  for (int row = 2; row <= 22; ++row) {
    put(row, 1, 0xB3, frame);
    put(row, cols, 0xB3, frame);
    const std::string& line = text[static_cast<std::size_t>(top + row - 3)];
    for (std::size_t i = 0; i < line.size() && i < 78; ++i)
      put(row, static_cast<int>(i) + 2, static_cast<std::uint8_t>(line[i]), frame);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 4000;
  std::string results;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Text that is not a number becomes 0 and is raised to 10, so the sample list is never empty.
    if (a == "--frames" && i + 1 < argc)
      frames = std::max(10, std::atoi(argv[++i]));
    else if (a == "--results" && i + 1 < argc)
      results = argv[++i];
    else {
      std::fprintf(stderr, "kdv_frame_writer_bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  int err = 0;
  if (!kdv::LoadTerminfo("xterm-256color", STDOUT_FILENO, err)) {
    std::fprintf(stderr, "kdv_frame_writer_bench: no terminfo entry for xterm-256color\n");
    return 1;
  }
  std::array<std::string, 256> glyphs;
  for (int ch = 0; ch < 256; ++ch) {
    glyphs[static_cast<std::size_t>(ch)] = kdv::Cp437ToUtf8(std::string(1, static_cast<char>(ch)));
    if (ch == 0 || ch == 0xFF) glyphs[static_cast<std::size_t>(ch)] = " ";
  }
  ScreenWriter writer(kdv::TermCaps::FromTerminfo(), glyphs, ScreenWriter::kRows, ScreenWriter::kCols);
  const std::uint16_t frame = writer.PenId(kdv::Pen{227, 19});
  const std::uint16_t help = writer.PenId(kdv::Pen{16, 248});
  const std::vector<std::string> text = Text();
  std::vector<WantCell> want(ScreenWriter::kRows * ScreenWriter::kCols);
  std::string out;
  Page(text, 1, frame, help, want);
  // The first update goes untimed and its bytes are not counted.
  writer.Update(want.data(), out);
  // Down, Down, Up, PgDn, PgUp, End, Home, over and over, from the middle on.
  const int moves[] = {1, 1, -1, 20, -20, 0, 0};
  int top = 600;
  std::vector<double> us;
  std::size_t bytes = 0;
  for (int i = 0; i < frames; ++i) {
    const int m = moves[i % 7];
    // A zero move is a jump: slot 5 goes to 1480, slot 6 back to 600. One cycle runs 601, 602,
    // 601, 621, 601, 1480, 600.
    top = m != 0 ? std::clamp(top + m, 1, 1480) : i % 7 == 5 ? 1480 : 600;
    Page(text, top, frame, help, want);
    // Emptied each time so that its size is this frame's bytes alone.
    out.clear();
    const double t0 = CpuUs();
    writer.Update(want.data(), out);
    us.push_back(CpuUs() - t0);
    bytes += out.size();
  }
  std::sort(us.begin(), us.end());
  // With 4000 frames these are the sorted samples 2000, 0 and 3960; with 10, the high figure is
  // the largest sample.
  const double median = us[us.size() / 2], low = us.front(), high = us[us.size() * 99 / 100];
  std::printf(
      "== frame writer: CPU per viewer frame: median %.1f us (%.1f us to %.1f us at the 99th percentile), %.0f B per "
      "frame\n",
      median, low, high, static_cast<double>(bytes) / frames);
  if (!results.empty()) {
    std::ofstream f(results, std::ios::app);
    char row[400];
    std::snprintf(row, sizeof row,
                  "| frame writer: CPU per viewer frame (Down, Up, PgDn, PgUp, End, Home on real text) | %.1f µs "
                  "(%.1f–%.1f, 99th percentile) | — | — | — | reported | (reported) |\n",
                  median, low, high);
    f << row;
  }
  return 0;
}
