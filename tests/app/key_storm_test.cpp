// Key storms: random key sequences over the whole PC key set drive the
// complete installer on temporary drives. After every return to the main
// loop the image stack is empty, the heap released, the window the full
// screen and the frame the main screen's; after every run nothing changed
// outside the drives, and inside them only what the installation's own
// command lines explain.
//
// The normal suite runs 2,000 runs of 500 keys from a fixed seed, in shards
// that ctest runs side by side. A longer soak:
//   KDV_SOAK_RUNS=50000 KDV_SOAK_SEED=12345 build/tests/kdv_unit_tests --gtest_filter='*KeyStorm*'
// A failing run prints its seed; KDV_SOAK_SEED=<seed> KDV_SOAK_RUNS=1 replays it
// (in shard 0).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "app/installer.h"
#include "console/keys.h"
#include "platform/base/cp437.h"
#include "platform/headless/headless.h"
#include "support/golden_screen.h"
#include "support/installer_rig.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace kdv {
namespace {

constexpr int kShards = 8;
constexpr std::uint64_t kDefaultSeed = 20240611;
constexpr int kDefaultRuns = 2000;
constexpr int kKeysPerRun = 500;
constexpr std::uint64_t kInterpreterEvery = 12;

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 10) : fallback;
}

// The key set with weights: the menu's and dialogs' letters often, so that
// the dialogs are reached; everything else of the PC keyboard now and then.
class KeyGenerator {
 public:
  KeyGenerator() {
    for (char c : std::string("JNEPALRID")) {
      Add({static_cast<std::uint8_t>(c), 0}, 6);
      Add({static_cast<std::uint8_t>(c + 32), 0}, 2);
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
      Add({static_cast<std::uint8_t>(c), 0}, 1);
      Add({static_cast<std::uint8_t>(c + 32), 0}, 1);
    }
    for (std::uint8_t g : {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}) Add({g, 0}, 1);  // ä ö ü Ä Ö Ü ß
    for (char c = '0'; c <= '9'; ++c) Add({static_cast<std::uint8_t>(c), 0}, 1);
    for (std::uint8_t c : {' ', '.', '\\', ':', '*', '?', '/', '-', '_'}) Add({c, 0}, 1);
    // Control characters: Ctrl-C is the break key and stays out.
    for (std::uint8_t c = 1; c < 32; ++c)
      if (c != 3 && c != 13 && c != 27) Add({c, 0}, 1);
    Add({13, 0}, 30);  // Enter
    Add({27, 0}, 8);   // Esc
    // Every extended key that the key-code table translates, and two it does not.
    for (int scan = 1; scan < 256; ++scan)
      if (Keys::TranslateExtendedKey(static_cast<std::uint8_t>(scan)) != KeyNone)
        Add({0, static_cast<std::uint8_t>(scan)}, 1);
    Add({0, 1}, 1);
    Add({0, 255}, 1);
    // Cursor keys and F1 a little more: they move through the viewer and help.
    for (std::uint8_t scan : {72, 80, 73, 81, 71, 79, 59}) Add({0, scan}, 3);
    weights_dist_ = std::discrete_distribution<std::size_t>(weights_.begin(), weights_.end());
  }

  std::vector<PcKey> Sequence(std::uint64_t seed, int count) {
    std::mt19937_64 rng(seed);
    std::vector<PcKey> out;
    for (int i = 0; i < count; ++i) out.push_back(keys_[weights_dist_(rng)]);
    return out;
  }

 private:
  void Add(PcKey k, double w) {
    keys_.push_back(k);
    weights_.push_back(w);
  }
  std::vector<PcKey> keys_;
  std::vector<double> weights_;
  std::discrete_distribution<std::size_t> weights_dist_;
};

std::string Describe(const PcKey& k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, k.ch != 0 ? "%u" : "0+%u", k.ch != 0 ? k.ch : k.scan);
  return buf;
}

// Temporary drives A: (the distribution, start directory), C:, D:, a file
// printer, a COMSPEC wrapper logging each command line, a sentinel directory
// beside the drives and the temporary directory the program uses.
class StormRig {
 public:
  StormRig() {
    a_ = root_.Mkdir("a");
    c_ = root_.Mkdir("c");
    d_ = root_.Mkdir("d");
    work_ = root_.Mkdir("work");
    tmp_ = root_.Mkdir("tmp");
    outside_ = root_.Mkdir("outside");
    root_.Write("outside/KEEP.TXT", "untouched\r\n");
    root_.Mkdir("outside/WQZ7");
    CopyDistribution(a_);
    wrapper_ = work_ + "/command.sh";
    WriteCommandWrapper(wrapper_, log_path(), "\\000");
    outside_before_ = test::SnapshotTree(outside_);
    work_before_ = test::SnapshotTree(work_);
    for (const auto& [path, entry] : test::SnapshotTree(a_)) start_files_[path] = entry.bytes;
  }

  std::string log_path() const { return work_ + "/commands.log"; }
  const std::string& tmp() const { return tmp_; }

  // A fresh boot on the drives as they are now; without `interpreter`
  // COMSPEC names a program that does not exist, so that no command runs.
  void Boot(bool interpreter) {
    installer_.reset();
    pc_.reset();
    PcConfig config;
    config.environment =
        InstallerEnvironment(a_, c_, d_, work_ + "/printer.out", interpreter ? wrapper_ : work_ + "/NOCOMMAND.EXE");
    config.start_directory = a_;
    pc_ = std::make_unique<Pc>(display_, keys_, speaker_, clock_, config);
    installer_ = std::make_unique<Installer>(*pc_);
  }

  // Puts the drives back to their start: A: the distribution, C: and D: empty.
  void Reset() {
    for (const std::string& drive : {a_, c_, d_}) {
      for (const auto& entry : std::filesystem::directory_iterator(drive)) {
        chmod(entry.path().c_str(), 0700);
        std::filesystem::remove_all(entry.path());
      }
    }
    for (const auto& [name, bytes] : start_files_) std::ofstream(a_ + "/" + name, std::ios::binary) << bytes;
    std::filesystem::remove(log_path());
    std::filesystem::remove(work_ + "/printer.out");
    for (const std::string& drive : {a_, c_, d_}) drives_before_[drive] = test::SnapshotTree(drive);
  }

  ScriptedKeys& keys() { return keys_; }
  Pc& pc() { return *pc_; }
  Installer& installer() { return *installer_; }

  std::vector<std::string> Commands() const {
    std::vector<std::string> out;
    std::ifstream file(log_path(), std::ios::binary);
    std::stringstream in;
    in << file.rdbuf();
    for (std::string line; std::getline(in, line, '\0');) out.push_back(line);
    return out;
  }

  // The words of a command line as the interpreter splits them: blanks and
  // tabs separate, trailing line ends are dropped.
  static std::vector<std::string> Words(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' || line.back() == '\n'))
      line.remove_suffix(1);
    std::vector<std::string> out;
    std::string word;
    for (char ch : line) {
      if (ch == ' ' || ch == '\t') {
        if (!word.empty()) out.push_back(word);
        word.clear();
      } else {
        word += ch;
      }
    }
    if (!word.empty()) out.push_back(word);
    return out;
  }

  // Every difference on the drives must be explained by a command line: the
  // directory an MD names, and in the directory a COPY names the start
  // directory's files with their bytes. Nothing may go missing.
  std::string CheckFiles() {
    std::string problems;
    std::vector<std::pair<std::string, std::string>> made, filled;  // (drive root, relative host path)
    for (const std::string& line : Commands()) {
      if (line.rfind("/C ", 0) != 0) {
        problems += "command line without /C: " + line + "\n";
        continue;
      }
      const std::vector<std::string> words = Words(std::string_view(line).substr(3));
      const bool md = words.size() == 2 && words[0] == "MD";
      const bool copy = words.size() == 3 && words[0] == "COPY";
      if (!md && !copy) continue;
      const std::string& arg = words.back();
      DosPath p;
      if (pc_->dos.Canonicalize(arg, p) != 0) continue;
      const std::string* root = p.drive == 0 ? &a_ : p.drive == 2 ? &c_ : p.drive == 3 ? &d_ : nullptr;
      if (root == nullptr) continue;
      std::string rel;
      // Host names hold the DOS names in UTF-8.
      for (const auto& n : p.names) rel += (rel.empty() ? "" : "/") + Cp437ToUtf8(n);
      (md ? made : filled).push_back({*root, rel});
    }
    for (const std::string& drive : {a_, c_, d_}) {
      const test::TreeSnapshot now = test::SnapshotTree(drive);
      const test::TreeDiff diff = test::DiffTrees(drives_before_[drive], now);
      for (const auto& path : diff.removed) problems += "removed: " + drive + "/" + path + "\n";
      auto explained = [&](const std::string& path) {
        const test::TreeEntry& e = now.at(path);
        for (const auto& [r, rel] : made)
          if (r == drive && rel == path && e.kind == 'd') return true;
        const auto slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
        const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
        for (const auto& [r, rel] : filled)
          if (r == drive && rel == parent && e.kind == 'f' && start_files_.contains(base) &&
              start_files_.at(base) == e.bytes)
            return true;
        return false;
      };
      for (const auto& path : diff.added)
        if (!explained(path)) problems += "created: " + drive + "/" + path + "\n";
      for (const auto& path : diff.changed)
        if (!explained(path)) problems += "changed: " + drive + "/" + path + "\n";
    }
    const test::TreeDiff outside = test::DiffTrees(outside_before_, test::SnapshotTree(outside_));
    if (!outside.empty()) problems += "outside the drives:\n" + outside.Describe();
    test::TreeSnapshot work_now = test::SnapshotTree(work_);
    work_now.erase("commands.log");
    work_now.erase("printer.out");
    const test::TreeDiff work = test::DiffTrees(work_before_, work_now);
    if (!work.empty()) problems += "beside the drives:\n" + work.Describe();
    if (!std::filesystem::is_empty(tmp_)) problems += "left in the temporary directory\n";
    return problems;
  }

 private:
  test::TempDir root_;
  std::string a_, c_, d_, work_, tmp_, outside_, wrapper_;
  test::TreeSnapshot outside_before_, work_before_;
  std::map<std::string, std::string> start_files_;
  std::map<std::string, test::TreeSnapshot> drives_before_;
  HeadlessDisplay display_;
  ScriptedKeys keys_;
  RecordingSpeaker speaker_;
  VirtualClock clock_;
  std::unique_ptr<Pc> pc_;
  std::unique_ptr<Installer> installer_;
};

// The screen outside the work area (columns 2-78 of rows 4-23) as the main
// screen leaves it; the menu bar's attributes show the last choice and are
// not compared.
struct FrameReference {
  VideoBuffer video;
  static bool Outside(int col, int row) { return row < 4 || row > 23 || col < 2 || col > 78; }
  // What an action leaves, by its menu code: printing ends with the whole
  // screen cleared, and the interpreter's output during the installation
  // starts its lines in column 1 of the work area's rows (only row 11 is
  // mended); the next pass redraws both.
  // The typed directory name is written as it is: a long one runs on into
  // columns 79 and 80 of row 10, and the console's control characters in it
  // (bell, backspace, line feed, carriage return) move the cursor anywhere,
  // down to scrolling the screen.
  std::string Compare(const VideoBuffer& now, int menu_code, const std::string& directory) const {
    std::string problems;
    if (menu_code == 101 && directory.find_first_of(std::string("\a\b\n\r", 4)) != std::string::npos) return "";
    if (menu_code == 202 || menu_code == 302 || menu_code == 402) {
      for (int row = 1; row <= kScreenRows; ++row)
        for (int col = 1; col <= kScreenColumns; ++col)
          if (now.Char(col, row) != ' ') return "the screen is not cleared after printing\n";
      return "";
    }
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col) {
        if (!Outside(col, row)) continue;
        if (menu_code == 101 && col == 1 && row >= 4 && row <= 23 && row != 11) continue;
        if (menu_code == 101 && row == 10 && col == 79) continue;
        // Column 80 lies beside the frame: the main screen never draws it, so
        // what a long directory name left there stays until printing clears
        // the screen.
        if (col == 80) continue;
        const bool bar = row == 2 && col > 1 && col < 79;
        if (now.Char(col, row) != video.Char(col, row) || (!bar && now.Attr(col, row) != video.Attr(col, row))) {
          char buf[96];
          std::snprintf(buf, sizeof buf, "frame differs at %d,%d: %02x/%02x, want %02x/%02x\n", col, row,
                        now.Char(col, row), now.Attr(col, row), video.Char(col, row), video.Attr(col, row));
          problems += buf;
          if (problems.size() > 400) return problems;
        }
      }
    return problems;
  }
};

struct RunStats {
  int boots = 0, passes = 0, commands = 0, copies = 0;
};

// Runs the program on `keys` until they are used up; every normal end boots
// it again on the same drives with the keys left. Returns "" or the fault.
std::string StormRun(StormRig& rig, const FrameReference& frame, const std::vector<PcKey>& keys, bool interpreter,
                     RunStats& stats) {
  rig.Reset();
  rig.keys().Clear();
  for (const PcKey& k : keys) rig.keys().Push(k);
  std::string problem;
  while (problem.empty() && rig.keys().pending() > 0) {
    rig.Boot(interpreter);
    ++stats.boots;
    Installer& in = rig.installer();
    try {
      in.Start();
      for (;;) {
        const bool more = in.main_menu.RunPass();
        ++stats.passes;
        if (in.windows.Depth() != 0) problem += "image stack depth " + std::to_string(in.windows.Depth()) + "\n";
        if (rig.pc().runtime.HeapUsed() != 0)
          problem += "heap in use: " + std::to_string(rig.pc().runtime.HeapUsed()) + "\n";
        const WindowRect& w = in.windows.CurrentWindow();
        const Console& con = rig.pc().console;
        if (w.x1 != 1 || w.y1 != 1 || w.x2 != kScreenColumns || w.y2 != kScreenRows || con.WindowLeft() != 1 ||
            con.WindowTop() != 1 || con.WindowRight() != kScreenColumns || con.WindowBottom() != kScreenRows)
          problem += "window is not the full screen\n";
        if (more)
          problem += frame.Compare(rig.pc().video, in.main_menu.LastMenuCode(), in.installation.TargetDirectory());
        if (!problem.empty()) {
          problem += "after menu choice " + std::to_string(in.main_menu.LastMenuCode()) + ", the screen:\n" +
                     FramedScreen(rig.pc().video);
          break;
        }
        if (!more) break;
      }
      in.main_screen.Shutdown();
    } catch (const KeyScriptExhausted&) {
      // The run's keys are used up.
    } catch (const ProgramExit& e) {
      problem += "program ended with code " + std::to_string(e.code) + ": " + e.report + "\n";
    } catch (const std::exception& e) {
      problem += std::string("exception: ") + e.what() + "\n";
    }
  }
  const auto commands = rig.Commands();
  stats.commands += static_cast<int>(commands.size());
  for (const auto& c : commands) stats.copies += c.rfind("/C COPY", 0) == 0 ? 1 : 0;
  problem += rig.CheckFiles();
  if (!problem.empty()) {
    problem += "command lines:\n";
    for (const auto& c : commands) problem += "  [" + Cp437ToUtf8(c) + "]\n";
  }
  return problem;
}

FrameReference MakeFrameReference(StormRig& rig) {
  rig.Reset();
  rig.keys().Clear();
  rig.Boot(false);
  rig.keys().Push({27, 0, false});
  rig.installer().Start();
  rig.installer().main_menu.RunPass();
  return {rig.pc().video};
}

// Aborts with the seed when one run does not come back: a hang.
class Watchdog {
 public:
  Watchdog()
      : thread_([this](std::stop_token stop) {
          while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto started = started_ms_.load();
            if (started != 0 && NowMs() - started > 60000) {
              std::fprintf(stderr, "key storm: seed %llu did not finish within 60 s\n",
                           static_cast<unsigned long long>(seed_.load()));
              std::abort();
            }
          }
        }) {}
  void Begin(std::uint64_t seed) {
    seed_ = seed;
    started_ms_ = NowMs();
  }
  void End() { started_ms_ = 0; }

 private:
  static std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::atomic<std::uint64_t> seed_{0};
  std::atomic<std::int64_t> started_ms_{0};
  std::jthread thread_;
};

class KeyStorm : public ::testing::TestWithParam<int> {};

TEST_P(KeyStorm, WholeProgramSurvivesRandomKeys) {
  const int shard = GetParam();
  const int runs = static_cast<int>(EnvNumber("KDV_SOAK_RUNS", kDefaultRuns));
  const std::uint64_t seed = EnvNumber("KDV_SOAK_SEED", kDefaultSeed);
  StormRig rig;
  // The program's own temporary files (the state hand-off) go to a directory
  // of this test, so that anything left behind shows.
  const char* old_tmp = std::getenv("TMPDIR");
  const std::string saved_tmp = old_tmp != nullptr ? old_tmp : "";
  setenv("TMPDIR", rig.tmp().c_str(), 1);
  const FrameReference frame = MakeFrameReference(rig);
  KeyGenerator generator;
  Watchdog watchdog;
  RunStats stats;
  int failures = 0;
  for (int i = shard; i < runs && failures < 3; i += kShards) {
    const std::uint64_t run_seed = seed + static_cast<std::uint64_t>(i);
    const std::vector<PcKey> keys = generator.Sequence(run_seed, kKeysPerRun);
    watchdog.Begin(run_seed);
    // The interpreter is a real child process and by far the slowest part of
    // a run: one run in kInterpreterEvery has it, the others run the same
    // dialogs with a COMSPEC that names no program.
    const std::string problem =
        StormRun(rig, frame, keys, std::mt19937_64(~run_seed)() % kInterpreterEvery == 0, stats);
    watchdog.End();
    if (!problem.empty()) {
      ++failures;
      std::string consumed;
      const std::size_t used = keys.size() - rig.keys().pending();
      for (std::size_t k = used > 40 ? used - 40 : 0; k < used; ++k) consumed += Describe(keys[k]) + " ";
      ADD_FAILURE() << "key storm seed " << run_seed << " (replay: KDV_SOAK_SEED=" << run_seed
                    << " KDV_SOAK_RUNS=1 --gtest_filter='*KeyStorm*/0'), " << used
                    << " keys read; last keys: " << consumed << "\n"
                    << problem;
    }
  }
  if (old_tmp != nullptr)
    setenv("TMPDIR", saved_tmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::printf("shard %d: %d boots, %d passes, %d command lines, %d copies\n", shard, stats.boots, stats.passes,
              stats.commands, stats.copies);
  // The storm must reach the installation, or it tests little.
  if (runs >= kDefaultRuns) {
    EXPECT_GT(stats.copies, 0);
    EXPECT_GT(stats.commands, stats.copies);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, KeyStorm, ::testing::Range(0, kShards));

}  // namespace
}  // namespace kdv
