// The document viewer on the headless backend: loading a 1,500-line
// document of 70-character lines and showing its first page, then Esc.
// Measured: CPU time of this process per call, median of many calls.
//
//   kdv_viewer_load_bench [--runs N] [--results FILE]

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/windows.h"
#include "dos/dos_services.h"
#include "fieldinput/last_error.h"
#include "platform/headless/headless.h"
#include "viewer/document_viewer.h"

namespace {

namespace fs = std::filesystem;

// The median must lie strictly below this bound; otherwise main returns 1, as it does when the run
// fails.
constexpr double kBoundMs = 10.0;

// Counts processor time of the whole process, so time spent waiting or in other programs does not
// enter. The start of the count has no meaning here; only the difference of two calls is used.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// 1,500 different lines of exactly 70 characters, CR LF.
std::string Document() {
  std::string text;
  // A fixed seed gives the same text on every run, which keeps results comparable.
  unsigned seed = 7;
  for (int line = 1; line <= 1500; ++line) {
    std::string l = std::to_string(line) + " ";
    while (l.size() < 70) {
      seed = seed * 1103515245u + 12345u;
      // Takes the letter from the upper bits, because the low bits of such a power-of-two
      // generator repeat after a short cycle.
      l += static_cast<char>('a' + (seed >> 16) % 26);
      if ((seed >> 8) % 7 == 0) l += ' ';
    }
    // One round can add a letter and a space, so a line of 69 characters may grow to 71; the cut
    // brings it back to exactly 70.
    l.resize(70);
    text += l + "\r\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  std::string results;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--results" && i + 1 < argc)
      results = argv[++i];
    else {
      std::fprintf(stderr, "kdv_viewer_load_bench: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  std::string tmpl = (fs::temp_directory_path() / "kdv-viewer-bench-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so tmpl must be a writable
  // string; dir is taken from it only afterwards.
  if (mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path dir = tmpl;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the viewer opens it. Binary mode keeps CR LF as written.
  std::ofstream(dir / "QZ7.DOC", std::ios::binary) << Document();

  std::vector<double> ms;
  try {
    kdv::PcConfig config;
    config.environment = {
        {"KORMELDAVINTE_DRIVE_A", dir.string()}, {"KORMELDAVINTE_DRIVE_C", dir.string()}, {"COMSPEC", ""}};
    config.start_directory = dir.string();
    kdv::HeadlessPc h(config);
    kdv::Screen screen(h.pc);
    kdv::Keys keys(h.pc.console);
    kdv::Windows windows(h.pc, screen);
    kdv::Boxes boxes(screen, keys, windows);
    kdv::LastError last_error;
    kdv::DosServices services(h.pc, last_error);
    kdv::DocumentViewer viewer(h.pc, screen, keys, windows, boxes, services);
    h.pc.console.Start();
    screen.SetColours(14, 1, true);
    for (int i = 0; i < runs; ++i) {
      // Each call gets its own Esc, queued before the clock is read so that queuing is not
      // measured.
      h.keys.Char(27);
      const double start = CpuMs();
      viewer.ViewDocument("QZ7.DOC");
      ms.push_back(CpuMs() - start);
      if (viewer.LineCount() != 1500) throw std::runtime_error("the viewer did not load 1,500 lines");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kdv_viewer_load_bench: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  } catch (const kdv::ProgramExit& e) {
    std::fprintf(stderr, "kdv_viewer_load_bench: the viewer ended the program (%d) %s\n", e.code, e.report.c_str());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  std::sort(ms.begin(), ms.end());
  // With 200 runs this is index 100, the upper of the two middle values. At least one run is
  // guaranteed, so front and back exist too.
  const double median = ms[ms.size() / 2];
  const bool holds = median < kBoundMs;
  char row[512];
  std::snprintf(
      row, sizeof row,
      "| viewer: load a 1,500-line document and show it, headless: CPU time | %.2f ms (%.2f–%.2f) | — | — | — "
      "| under %.0f ms | %s |\n",
      median, ms.front(), ms.back(), kBoundMs, holds ? "yes" : "**no**");
  std::printf("  viewer load: %.2f ms CPU per call (median of %d)\n", median, runs);
  if (!results.empty()) std::ofstream(results, std::ios::app) << row;
  return holds ? 0 : 1;
}
