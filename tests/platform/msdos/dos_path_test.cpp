#include "platform/msdos/dos_path.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "platform/base/cp437.h"
#include "platform/msdos/dos_drives.h"

namespace kdv {
namespace {

TEST(DosPath, CanonicalNames) {
  struct Case {
    const char* raw;
    bool valid;
    const char* canonical;
  };
  const Case cases[] = {
      {"wqz7", true, "WQZ7"},
      {"KORMELDAVINTE", true, "KORMELDA"},  // cut to 8
      {"readme.text", true, "README.TEX"},  // extension cut to 3
      {"kormeldavinte.text", true, "KORMELDA.TEX"},
      {"NAME.", true, "NAME"},  // trailing dot dropped
      {"A~1.B", true, "A~1.B"},
      {"A.B.C", false, ""},     // second dot
      {"MY FILE", false, ""},   // blank
      {".PROFILE", false, ""},  // empty base
      {"", false, ""},
      {"A..", false, ""},
      {"A*B", false, ""},  // wildcard where none is allowed
      {"A+B", false, ""},
      {"A,B", false, ""},
      {"A;B", false, ""},
      {"A=B", false, ""},
      {"A<B", false, ""},
      {"A>B", false, ""},
      {"A|B", false, ""},
      {"A[B", false, ""},
      {"A]B", false, ""},
      {"A\"B", false, ""},
      {"A:B", false, ""},
      {"A\tB", false, ""},
      {"A\x1b", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(CanonicalName(c.raw, out), c.valid) << c.raw;
    if (c.valid) {
      EXPECT_EQ(out, c.canonical) << c.raw;
    }
  }
  // Umlauts are upper-cased as DOS does it.
  std::string out;
  ASSERT_TRUE(CanonicalName("m\x81ll", out));
  EXPECT_EQ(out, "M\x9aLL");
  ASSERT_TRUE(CanonicalName("*.d?c", out, true));
  EXPECT_EQ(out, "*.D?C");
}

TEST(DosPath, ResolvesAgainstTheCurrentDirectory) {
  struct Case {
    const char* text;
    int error;
    const char* full;
  };
  const std::vector<std::string> cwd = {"WQZ7", "SUB"};
  const Case cases[] = {
      {"C:\\WQZ7", 0, "C:\\WQZ7"},
      {"C:\\\\WQZ7", 0, "C:\\WQZ7"},  // a doubled separator counts as one
      {"c:/wqz7//qz7.com", 0, "C:\\WQZ7\\QZ7.COM"},
      {"FILE.TXT", 0, "C:\\WQZ7\\SUB\\FILE.TXT"},
      {"..\\X", 0, "C:\\WQZ7\\X"},
      {".\\.\\X\\.", 0, "C:\\WQZ7\\SUB\\X"},
      {"..\\..", 0, "C:\\"},
      {"..\\..\\..", 3, ""},  // above the root
      {"\\..", 3, ""},
      {"C:\\KORMELDAVINTE\\LANGERNAME.TEXT", 0, "C:\\KORMELDA\\LANGERNA.TEX"},
      {"C:\\BAD NAME\\X", 3, ""},   // invalid directory part
      {"C:\\OK\\BAD+NAME", 2, ""},  // invalid last part
      {"1:\\X", 3, ""},             // no drive letter
      {"C:", 0, "C:\\WQZ7\\SUB"},
      {"", 0, "C:\\WQZ7\\SUB"},
  };
  for (const Case& c : cases) {
    const PathParse parse = SplitDosPath(c.text);
    DosPath out;
    EXPECT_EQ(ResolveDosPath(parse, parse.has_drive ? parse.drive : 2, cwd, out), c.error) << c.text;
    if (c.error == 0) {
      EXPECT_EQ(out.Text(), c.full) << c.text;
    }
  }
}

TEST(DosPath, WildcardPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool dir_style;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "QZ7.COM", false, true},         {"*.*", "README", false, true},
      {"*.COM", "QZ7.COM", false, true},       {"*.COM", "QZ7.DOC", false, false},
      {"QZ7?.COM", "QZ7S.COM", false, true},   {"QZ7?.COM", "QZ7.COM", false, true},  // ? matches a blank
      {"QZ7?.COM", "QZ7SS.COM", false, false}, {"Q*", "QZ7", false, true},
      {"Q*", "QZ7.COM", false, false},         {"Q*", "QZ7.COM", true, true},  // DIR adds ".*"
      {"*S.COM", "QZ7.COM", false, true},  // everything after * is ignored, as DOS does
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesPattern(c.name, PatternForm(c.pattern, c.dir_style)), c.match) << c.pattern << " " << c.name;
}

TEST(DosNames, AliasesAreStableAndRespectDirectNames) {
  // Host byte order: upper case before lower case.
  const std::vector<std::string> hosts = {"LANGER~1.TXT",      "Langer Name.txt", "README.TXT", "Readme.txt",
                                          "langer name 2.txt", "readme.txt",      "x.tar.gz"};
  const std::vector<std::string> expected = {"LANGER~1.TXT", "LANGER~2.TXT", "README.TXT", "README~1.TXT",
                                             "LANGER~3.TXT", "README~2.TXT", "XTAR~1.GZ"};
  EXPECT_EQ(AssignDosNames(hosts), expected);
  EXPECT_EQ(AssignDosNames(hosts), AssignDosNames(hosts));
  // A lower-case name without a rival shows under its upper-case form.
  EXPECT_EQ(AssignDosNames({"qz7.com"}), std::vector<std::string>{"QZ7.COM"});
  // Non-ASCII host names that are code page 437 upper case show directly.
  EXPECT_EQ(AssignDosNames({"MÜLL"}), std::vector<std::string>{"M\x9aLL"});
  EXPECT_EQ(AssignDosNames({"müll"}), std::vector<std::string>{"M\x9aLL"});
  EXPECT_EQ(AssignDosNames({"\xff\xfe"}), std::vector<std::string>{"__~1"});
  EXPECT_EQ(AssignDosNames({"averyveryverylongname"}), std::vector<std::string>{"AVERYV~1"});
}

// The alias numbering as a search from ~1 for every name would give it: over
// thousands of names whose stems share prefixes, cross the ~9/~10 and
// ~99/~100 boundaries (where fewer characters of the stem are kept) and meet
// direct names that already hold some numbers.
TEST(DosNames, AliasNumbersEqualAFullSearch) {
  std::mt19937 random(17);
  const std::vector<std::string> stems = {"abcdefgh", "abcdefxy", "abcdef", "abcde", "abcd efgh", "ab", "abc.def"};
  const std::vector<std::string> exts = {".txt", ".text", "", ".dat"};
  std::set<std::string> unique;
  for (int i = 0; i < 2500; ++i) {
    const std::string& stem = stems[random() % stems.size()];
    std::string name = stem + std::to_string(random() % 400) + exts[random() % exts.size()];
    unique.insert(name);
  }
  for (const char* direct : {"ABCDEF~3.TXT", "ABCDE~12.TXT", "ABCD~105.TXT", "AB~1", "ABCDEF~1", "ABCDE~10.DAT"})
    unique.insert(direct);
  const std::vector<std::string> hosts(unique.begin(), unique.end());
  const std::vector<std::string> dos = AssignDosNames(hosts);
  ASSERT_EQ(dos.size(), hosts.size());

  // Direct names first, then upper-case forms, then the aliases in order.
  std::set<std::string> taken;
  std::vector<bool> direct(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) direct[i] = IsCanonicalName(hosts[i]) && taken.insert(hosts[i]).second;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (direct[i]) continue;
    const std::string upper = DosUpper(hosts[i]);
    direct[i] = IsCanonicalName(upper) && taken.insert(upper).second;
    if (direct[i]) {
      EXPECT_EQ(dos[i], upper);
    }
  }
  int aliases = 0;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    if (direct[i]) continue;
    ++aliases;
    const std::size_t dot = hosts[i].rfind('.');
    std::string base, ext;
    for (char c : hosts[i].substr(0, dot))
      if (c != ' ' && c != '.') base += DosUpper(c);
    if (dot != std::string::npos) ext = DosUpper(hosts[i].substr(dot + 1, 3));
    std::string expected;
    for (unsigned number = 1; expected.empty(); ++number) {
      const std::string suffix = "~" + std::to_string(number);
      std::string alias = base.substr(0, 8 - suffix.size()) + suffix + (ext.empty() ? "" : "." + ext);
      if (taken.insert(alias).second) expected = alias;
    }
    ASSERT_EQ(dos[i], expected) << hosts[i];
  }
  EXPECT_GT(aliases, 1500);
}

// DOS's file upper-case table for code page 437, written out as the glyphs it
// maps; every other byte but a-z stays as it is.
TEST(DosPath, UpperCaseFollowsTheCodePage437Table) {
  struct Case {
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"ü", "Ü"},
      {"ä", "Ä"},
      {"ö", "Ö"},
      {"å", "Å"},
      {"ç", "Ç"},
      {"æ", "Æ"},
      {"ñ", "Ñ"},
      {"é", "E"},
      {"ê", "E"},
      {"ë", "E"},
      {"è", "E"},
      {"â", "A"},
      {"à", "A"},
      {"á", "A"},
      {"ï", "I"},
      {"î", "I"},
      {"ì", "I"},
      {"í", "I"},
      {"ô", "O"},
      {"ò", "O"},
      {"ó", "O"},
      {"û", "U"},
      {"ù", "U"},
      {"ú", "U"},
      {"ÿ", "Y"},
      // Capitals, and letters outside the table, stay.
      {"Ü", "Ü"},
      {"Ä", "Ä"},
      {"Ö", "Ö"},
      {"Å", "Å"},
      {"Ç", "Ç"},
      {"Æ", "Æ"},
      {"Ñ", "Ñ"},
      {"É", "É"},
      {"ß", "ß"},
      {"£", "£"},
      {"ª", "ª"},
      {"α", "α"},
  };
  std::set<unsigned char> mapped;
  for (const Case& c : cases) {
    const std::string lower = Utf8ToCp437(c.lower), upper = Utf8ToCp437(c.upper);
    ASSERT_EQ(lower.size(), 1u) << c.lower;
    EXPECT_EQ(DosUpper(lower), upper) << c.lower;
    mapped.insert(static_cast<unsigned char>(lower[0]));
  }
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (b >= 'a' && b <= 'z') {
      EXPECT_EQ(DosUpper(c), static_cast<char>(b - 32));
    } else if (b < 0x80 || !mapped.count(static_cast<unsigned char>(b))) {
      EXPECT_EQ(DosUpper(c), c) << std::hex << b;
    }
  }
  // The one canonical form: "müll" and "MÜLL" are the same name.
  std::string a, b;
  ASSERT_TRUE(CanonicalName(Utf8ToCp437("müll.txt"), a));
  ASSERT_TRUE(CanonicalName(Utf8ToCp437("MÜLL.TXT"), b));
  EXPECT_EQ(a, b);
  ASSERT_TRUE(CanonicalName(Utf8ToCp437("café"), a));
  EXPECT_EQ(a, "CAFE");
}

TEST(DosPath, DeviceNames) {
  const std::pair<const char*, DosDevice> cases[] = {
      {"CON", DosDevice::kCon},          {"NUL", DosDevice::kNul},      {"NUL.TXT", DosDevice::kNul},
      {"PRN.X", DosDevice::kPrn},        {"AUX", DosDevice::kAux},      {"CLOCK$", DosDevice::kClock},
      {"CLOCK$.TXT", DosDevice::kClock}, {"COM1", DosDevice::kCom1},    {"COM4.DAT", DosDevice::kCom4},
      {"LPT1", DosDevice::kLpt1},        {"LPT3", DosDevice::kLpt3},    {"COM5", DosDevice::kNone},
      {"LPT4", DosDevice::kNone},        {"CONX", DosDevice::kNone},    {"NULL", DosDevice::kNone},
      {"XNUL", DosDevice::kNone},        {"TXT.NUL", DosDevice::kNone}, {"CO", DosDevice::kNone},
  };
  for (const auto& [name, device] : cases) EXPECT_EQ(DeviceOf(name), device) << name;
  // A host name that would be a device gets an alias instead.
  EXPECT_EQ(AssignDosNames({"CON", "nul.txt", "readme"}), (std::vector<std::string>{"CON~1", "NUL~1.TXT", "README"}));
}

}  // namespace
}  // namespace kdv
