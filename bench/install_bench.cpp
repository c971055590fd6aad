// The whole installer on the headless backend, driven through a complete
// installation of the sample distribution: from the main menu Programm,
// Installieren, the drive and directory dialogs with their presets, the
// confirmation, and Esc on the bar to end. The distribution is padded with
// extra files (10 up to 10,000 in all) to show how the cost grows with it.
// Measured: CPU time of this process and of the command interpreter it
// starts, per key event.
//
//   kdv_install_bench --build DIR [--runs N] [--results FILE]

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/installer.h"
#include "platform/headless/headless.h"
#include "platform/msdos/runtime.h"

namespace {

namespace fs = std::filesystem;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

double CpuMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_utime.tv_sec * 1e3 + u.ru_utime.tv_usec / 1e3 + u.ru_stime.tv_sec * 1e3 + u.ru_stime.tv_usec / 1e3;
}

class Scratch {
 public:
  Scratch() {
    std::string tmpl = (fs::temp_directory_path() / "kdv-install-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw Failure("mkdtemp failed");
    path_ = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Measure {
  double self_ms = 0, child_ms = 0;
  int keys = 0;
};

// One installation of a distribution of `files` files in all.
Measure InstallOnce(const fs::path& build, int files) {
  Scratch s;
  const fs::path a = s.path() / "a", c = s.path() / "c";
  fs::create_directories(a);
  fs::create_directories(c);
  int count = 0;
  for (const auto& e : fs::directory_iterator(build / "dist")) {
    fs::copy_file(e.path(), a / e.path().filename());
    ++count;
  }
  if (files < count) throw Failure("the sample distribution alone has " + std::to_string(count) + " files");
  const std::string filler(1024, 'x');
  for (int i = 0; count < files; ++i, ++count) {
    char name[16];
    std::snprintf(name, sizeof name, "D%07d.DAT", i);
    std::ofstream(a / name, std::ios::binary) << filler;
  }

  kdv::PcConfig config;
  config.environment = {{"KORMELDAVINTE_DRIVE_A", a.string()},
                        {"KORMELDAVINTE_DRIVE_C", c.string()},
                        {"KORMELDAVINTE_LPT1", (s.path() / "printer.out").string()},
                        {"COMSPEC", (build / "kormeldavinte-command").string()}};
  config.start_directory = a.string();

  const double self0 = CpuMs(RUSAGE_SELF), child0 = CpuMs(RUSAGE_CHILDREN);
  kdv::HeadlessPc h(config);
  kdv::Installer installer(h.pc);
  // P opens Programm, I starts Installieren; Enter takes drive C and the
  // directory WQZ7; J confirms; Esc on the bar ends the program.
  const std::string script = "PI\r\rJ\x1b";
  h.keys.Type(script);
  try {
    installer.Run();
  } catch (const kdv::KeyScriptExhausted&) {
    throw Failure("the installer wanted more keys than the script has");
  }
  Measure m;
  m.self_ms = CpuMs(RUSAGE_SELF) - self0;
  m.child_ms = CpuMs(RUSAGE_CHILDREN) - child0;
  m.keys = static_cast<int>(script.size() - h.keys.pending());

  // Count what arrived: the run only counts if every file did.
  int arrived = 0;
  if (fs::is_directory(c / "WQZ7"))
    for (const auto& e : fs::directory_iterator(c / "WQZ7")) arrived += e.is_regular_file() ? 1 : 0;
  if (arrived != files)
    throw Failure(std::to_string(arrived) + " of " + std::to_string(files) + " files arrived in C:\\WQZ7");
  return m;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int Main(int argc, char** argv) {
  fs::path build;
  std::string results;
  int runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&] {
      if (++i >= argc) throw Failure(a + " needs a value");
      return std::string(argv[i]);
    };
    if (a == "--build")
      build = value();
    else if (a == "--results")
      results = value();
    else if (a == "--runs")
      runs = std::stoi(value());
    else
      throw Failure("unknown option: " + a);
  }
  if (build.empty()) throw Failure("give --build DIR");
  if (!fs::exists(build / "kormeldavinte-command")) throw Failure("kormeldavinte-command has not been built");

  std::printf("== whole installation on the headless backend, %d runs per size\n", runs);
  const std::vector<int> sizes = {10, 100, 1000, 10000};
  std::vector<double> total;  // median CPU per run, by size
  std::string md;
  int keys = 0;
  for (int files : sizes) {
    std::vector<double> self, child, sum;
    for (int r = 0; r < runs; ++r) {
      const Measure m = InstallOnce(build, files);
      self.push_back(m.self_ms);
      child.push_back(m.child_ms);
      sum.push_back(m.self_ms + m.child_ms);
      keys = m.keys;
    }
    total.push_back(Median(sum));
    char line[256];
    std::snprintf(line, sizeof line,
                  "%5d files: %d key events, CPU per key event %.2f ms (installer %.2f ms, "
                  "interpreter %.2f ms)",
                  files, keys, Median(sum) / keys, Median(self) / keys, Median(child) / keys);
    std::printf("  %s\n", line);
    std::fflush(stdout);
    char row[512];
    std::snprintf(row, sizeof row,
                  "| whole installation, headless, %d files: CPU time per key event | %.2f ms (installer %.2f, "
                  "interpreter %.2f; %d key events) | — | — | — | reported | — |\n",
                  files, Median(sum) / keys, Median(self) / keys, Median(child) / keys, keys);
    md += row;
  }
  // Linear growth: the cost added per file from 1,000 to 10,000 files is at
  // most half as much again as from 100 to 1,000 (the fixed cost of a run
  // dominates below that).
  const double slope_low = (total[2] - total[1]) / (sizes[2] - sizes[1]);
  const double slope_high = (total[3] - total[2]) / (sizes[3] - sizes[2]);
  const bool linear = slope_high <= 1.5 * slope_low;
  char row[512];
  std::snprintf(row, sizeof row,
                "| whole installation, headless: CPU added per file, 100→1,000 and 1,000→10,000 files | %.3f ms, "
                "%.3f ms (ratio %.2f) | — | — | — | grows linearly (ratio ≤ 1.5) | %s |\n",
                slope_low, slope_high, slope_low > 0 ? slope_high / slope_low : 0.0, linear ? "yes" : "**no**");
  md += row;
  std::printf("  CPU added per file: %.3f ms (100 to 1,000), %.3f ms (1,000 to 10,000): %s\n", slope_low, slope_high,
              linear ? "linear" : "NOT linear");
  if (!results.empty()) {
    std::ofstream out(results, std::ios::app);
    out << md;
    if (!out) throw Failure("cannot write " + results);
  }
  return linear ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const kdv::ProgramExit& e) {
    std::fprintf(stderr, "kdv_install_bench: the installer ended with code %d: %s\n", e.code, e.report.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kdv_install_bench: %s\n", e.what());
  }
  return 2;
}
