// The fuzz targets in the normal suite: each entry function over its fixed
// corpus (tests/fuzz/corpus/<target>, plus the shipped files where they
// fit) and a few thousand seeded random cases built from bytes and the
// target's own tokens. The long runs are libFuzzer's (make fuzz).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fuzz/fuzz_entries.h"

namespace kdv::fuzz {
namespace {

// Describes one run of RunTarget. The name picks the corpus directory, enters the seed and labels
// failures, so renaming a target also changes its random cases.
struct Target {
  const char* name;
  std::function<void(std::string_view)> entry;
  std::vector<std::string> tokens;   // pieces that reach deeper than random bytes
  std::vector<std::string> shipped;  // files of the sample distribution
  int cases;
};

// Makes an input readable in a failure message, cut to its first 200 bytes. Backslashes are
// escaped too, so "\x0d" in the output means a CR byte and not four typed characters.
std::string Printable(std::string_view s) {
  std::string out;
  // unsigned char keeps byte 0xFF at 255; as a negative char it would print as ffffffff.
  for (unsigned char c : s.substr(0, 200)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c >= 32 && c < 127 && c != '\\' ? "%c" : "\\x%02x", c);
    out += buf;
  }
  return out;
}

// Joins 0 to 39 pieces: about half tokens, three in ten arbitrary bytes, two in ten printable
// ASCII. Without tokens their share goes to the arbitrary bytes. The result may be empty.
std::string RandomCase(std::mt19937_64& rng, const std::vector<std::string>& tokens) {
  std::string s;
  const int pieces = static_cast<int>(rng() % 40);
  for (int i = 0; i < pieces; ++i) {
    const unsigned pick = rng() % 10;
    if (pick < 5 && !tokens.empty()) {
      s += tokens[rng() % tokens.size()];
    } else if (pick < 8) {
      s += static_cast<char>(rng() % 256);
    } else {
      s += static_cast<char>(' ' + rng() % 95);
    }
  }
  return s;
}

// Collects all inputs first, then feeds them to the entry, which signals a broken rule by throwing
// FuzzViolation. directory_iterator throws if the corpus directory is missing, so a new target
// needs one.
void RunTarget(const Target& t) {
  std::vector<std::string> cases;
  const std::string dir = std::string(KDV_SOURCE_DIR "/tests/fuzz/corpus/") + t.name;
  for (const auto& e : std::filesystem::directory_iterator(dir)) cases.push_back(test::ReadFile(e.path()));
  for (const auto& f : t.shipped) cases.push_back(test::ReadFile(std::string(KDV_BINARY_DIR "/dist/") + f));
  // std::hash differs between standard libraries, so another toolchain may draw other cases.
  std::mt19937_64 rng(0x5eed0000u + std::hash<std::string>{}(t.name) % 1000);
  for (int i = 0; i < t.cases; ++i) cases.push_back(RandomCase(rng, t.tokens));
  // Mutations of the corpus: cut, doubled, a byte changed.
  const std::size_t fixed = cases.size() - static_cast<std::size_t>(t.cases);
  // The files were added before the random cases, so the first "fixed" entries are the ones to
  // mutate.
  for (std::size_t i = 0; i < fixed; ++i) {
    // A copy, because push_back below may move the vector's elements and leave a reference
    // dangling.
    const std::string base = cases[i];
    // An empty file is skipped: the modulo by its size would divide by zero.
    for (int m = 0; m < 20 && !base.empty(); ++m) {
      std::string s = base;
      s[rng() % s.size()] = static_cast<char>(rng() % 256);
      cases.push_back(s.substr(0, rng() % (s.size() + 1)));
      cases.push_back(s + s);
    }
  }
  // Five violations end the run; an exception of another type is left to GoogleTest.
  int failures = 0;
  for (const std::string& c : cases) {
    try {
      t.entry(c);
    } catch (const FuzzViolation& v) {
      ADD_FAILURE() << t.name << ": " << v.what() << "\n  input (" << c.size() << " bytes): " << Printable(c);
      if (++failures >= 5) return;
    }
  }
}

TEST(FuzzCorpus, HelpReader) {
  RunTarget({"help",
             FuzzHelpReader,
             {"#", "#end", "#HAUPT", "#1", "\r\n", "\r", "\n", " ", "-", "+", "1", "99", "\x1a", "10 5 70 20\r\n"},
             {"SYSHELP.HLP"},
             3000});
}

TEST(FuzzCorpus, ControlFile) {
  std::vector<std::string> tokens = {"\r\n", ":",   " ", "-", "27", std::string(29, 'x'), std::string(29, ' ') + ": ",
                                     "\t",   "\x1a"};
  RunTarget({"control", FuzzControlFile, tokens, {"STANDARD.DT"}, 2000});
  // A file of 44 lines and more, so that loading replaces entries.
  std::mt19937_64 rng(44);
  for (int i = 0; i < 200; ++i) {
    std::string file;
    // The bound is drawn anew on each pass: k = 44 goes on in two of three draws, k = 45 in one of
    // three, k = 46 in none. That gives 44 to 46 pieces, and a piece may hold line ends of its
    // own.
    for (int k = 0; k < 44 + static_cast<int>(rng() % 3); ++k) file += RandomCase(rng, tokens).substr(0, 100) + "\r\n";
    try {
      FuzzControlFile(file);
    } catch (const FuzzViolation& v) {
      ADD_FAILURE() << v.what() << "\n  " << Printable(file);
      break;
    }
  }
}

TEST(FuzzCorpus, TextFileLines) {
  RunTarget({"textfile", FuzzTextFile, {"\r", "\n", "\r\n", "\x1a", "abc", std::string(300, 'z')}, {"QZ7.DOC"}, 3000});
  // Line ends across the reader's 64 KB buffer: CR as the last byte of a
  // buffer and LF as the first of the next, Ctrl-Z right behind it.
  for (std::size_t at : {65535u, 65536u, 65534u, 131071u}) {
    // The tail starts at index "at". With 65535 its CR is the last byte of the first buffer and
    // the LF opens the second; 65534 keeps both in the first, 65536 puts both in the second, and
    // 131071 repeats the split one buffer later.
    for (const std::string& tail :
         {std::string("\r\nX\r\n"), std::string("\r\x1a"), std::string("\rY"), std::string("\n\r\n")}) {
      std::string s(at, 'a');
      s[0] = static_cast<char>(255);
      for (std::size_t i = 1000; i < at; i += 1000) s[i] = '\r';
      s += tail;
      try {
        FuzzTextFile(s);
      } catch (const FuzzViolation& v) {
        ADD_FAILURE() << v.what() << " at " << at << " with " << Printable(tail);
      }
    }
  }
}

TEST(FuzzCorpus, ViewerLoading) {
  RunTarget({"viewer",
             FuzzViewer,
             {"\r\n", "\r", "\x1a", std::string(100, 'w'), "\t", "\x07\x08\x0a"},
             {"QZ7.DOC", "LIZENZ.TXT"},
             1500});
  // More lines than the viewer holds.
  std::string many;
  for (int i = 0; i < 1600; ++i) many += std::to_string(i) + "\r\n";
  EXPECT_NO_THROW(FuzzViewer(many));
}

TEST(FuzzCorpus, DosPath) {
  // The NUL token is built with a count, since a "\0" literal would convert to an empty string.
  RunTarget({"dospath",
             FuzzDosPath,
             {"\\",         "/",
              "..",         ".",
              ":",          "A:",
              "C:",         "Z:",
              "*",          "?",
              "OUT",        "IN",
              "SECRET.TXT", "DIR",
              "WQZ7",       "F.TXT",
              "ABCDEFGHIJ", ".EXTENSION",
              " ",          "\x84",
              "\xff",       std::string(1, '\0')},
             {},
             4000});
}

TEST(FuzzCorpus, CommandLine) {
  RunTarget(
      {"command",
       FuzzCommandLine,
       {"MD ", "CD ", "RD ", "COPY ",      "DIR ", "TYPE ", "DEL ", "ECHO ", "VER", "EXIT", "A:", "C:", "\\", "..",
        "*.*", "OUT", "IN",  "SECRET.TXT", "DIR",  "F.TXT", "WQZ7", " ",     "\t",  "|",    ">",  "&",  ";",  "\r\n"},
       {},
       3000});
}

TEST(FuzzCorpus, KeyDecoder) {
  // Several tokens are unfinished on purpose of chance joins: "\x1b[" followed by "200~" forms a
  // whole sequence, while "\xe2" alone is a UTF-8 lead byte without its continuation.
  RunTarget({"keys",
             FuzzKeyDecoder,
             {"\x1b",
              "\x1b[",
              "\x1bO",
              "\x1b[1;",
              "~",
              "A",
              "P",
              "5",
              ";",
              "[",
              "\xff\x10",
              "\xff\x30",
              "\xfe\x03\x04",
              "\xfd\x00\x00\xe4",
              "\xfd\x11\x00\x00",
              "\xc3\xa4",
              "\xe2",
              "\x7f",
              "\x1b\x1b",
              "200~",
              "M"},
             {},
             4000});
}

}  // namespace
}  // namespace kdv::fuzz
