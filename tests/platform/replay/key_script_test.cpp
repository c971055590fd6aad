#include "platform/replay/key_script.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/base/program_exit.h"
#include "platform/headless/headless.h"
#include "platform/replay/replayed_keys.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

struct Key {
  int ch, scan;
  bool brk;
};

std::vector<Key> Keys(std::string_view text) {
  const KeyScriptParse parse = ParseKeyScript(text);
  EXPECT_EQ(parse.error, "") << text;
  std::vector<Key> out;
  for (const auto& step : parse.script.steps) {
    if (step.is_wait)
      out.push_back({-1, static_cast<int>(step.wait_ms), false});
    else
      out.push_back({step.key.ch, step.key.scan, step.key.ctrl_break});
  }
  return out;
}

bool operator==(const Key& a, const Key& b) { return a.ch == b.ch && a.scan == b.scan && a.brk == b.brk; }
void PrintTo(const Key& k, std::ostream* os) { *os << "{" << k.ch << "," << k.scan << (k.brk ? ",break" : "") << "}"; }

TEST(KeyScript, EveryKindOfToken) {
  const struct {
    const char* text;
    std::vector<Key> keys;
  } cases[] = {
      {"p J 7", {{'p', 0, false}, {'J', 0, false}, {'7', 0, false}}},
      {"ä ö ü ß Ä", {{132, 0, false}, {148, 0, false}, {129, 0, false}, {225, 0, false}, {142, 0, false}}},
      {"\"WQ Z7\"", {{'W', 0, false}, {'Q', 0, false}, {' ', 0, false}, {'Z', 0, false}, {'7', 0, false}}},
      {"\"#x\"", {{'#', 0, false}, {'x', 0, false}}},
      {"Enter Esc Tab BackTab Backspace Space",
       {{13, 0, false}, {27, 0, false}, {9, 0, false}, {0, 15, false}, {8, 0, false}, {32, 0, false}}},
      {"Up Down Left Right Home End PgUp PgDn Ins Del",
       {{0, 72, false},
        {0, 80, false},
        {0, 75, false},
        {0, 77, false},
        {0, 71, false},
        {0, 79, false},
        {0, 73, false},
        {0, 81, false},
        {0, 82, false},
        {0, 83, false}}},
      {"F1 F10 Shift+F1 Shift+F10 Ctrl+F1 Ctrl+F10 Alt+F1 Alt+F10",
       {{0, 59, false},
        {0, 68, false},
        {0, 84, false},
        {0, 93, false},
        {0, 94, false},
        {0, 103, false},
        {0, 104, false},
        {0, 113, false}}},
      {"Alt+H Alt+Q Alt+M Alt+7 Alt+0 alt+h",
       {{0, 35, false}, {0, 16, false}, {0, 50, false}, {0, 126, false}, {0, 129, false}, {0, 35, false}}},
      {"Ctrl+Y Ctrl+T Ctrl+PgDn Ctrl+Left Ctrl+Home Shift+Tab",
       {{25, 0, false}, {20, 0, false}, {0, 118, false}, {0, 115, false}, {0, 119, false}, {0, 15, false}}},
      {"Ctrl+Break", {{0, 0, true}}},
      {"Char:164 Char:0 Scan:130 Scan:255", {{164, 0, false}, {0, 0, false}, {0, 130, false}, {0, 255, false}}},
      {"Wait:250 x", {{-1, 250, false}, {'x', 0, false}}},
      {"P # the menu\n  I\t#\n#only a comment\r\nEnter", {{'P', 0, false}, {'I', 0, false}, {13, 0, false}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Keys(c.text), c.keys) << c.text;
}

TEST(KeyScript, BadTokensNameThemselvesAndTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Enter\nFoo", "Zeile 2: unbekannte Taste \"Foo\""},
      {"Alt+F11", "Zeile 1: unbekannte Taste \"Alt+F11\""},
      {"Shift+Up", "Zeile 1: unbekannte Taste \"Shift+Up\""},
      {"Ctrl+1", "Zeile 1: unbekannte Taste \"Ctrl+1\""},
      {"F0", "Zeile 1: unbekannte Taste \"F0\""},
      {"Char:256", "Zeile 1: ungültiger Zeichencode \"Char:256\""},
      {"Scan:x", "Zeile 1: ungültiger Scancode \"Scan:x\""},
      {"Wait:-1", "Zeile 1: ungültige Wartezeit \"Wait:-1\""},
      {"Wait:", "Zeile 1: ungültige Wartezeit \"Wait:\""},
      {"\n\n\"WQZ7", "Zeile 3: Text ohne schließendes Anführungszeichen \"\"WQZ7\""},
      {"\"ab\ncd\"", "Zeile 1: Text ohne schließendes Anführungszeichen \"\"ab\""},
      {"ñ", "Zeile 1: nicht tippbares Zeichen \"ñ\""},  // its code is Esc's
      {"€", "Zeile 1: nicht tippbares Zeichen \"€\""},  // not in code page 437
      {"\"a€\"", "Zeile 1: nicht tippbares Zeichen in \"\"a€\"\""},
  };
  for (const auto& c : cases) {
    const KeyScriptParse parse = ParseKeyScript(c.text);
    EXPECT_EQ(parse.error, c.error) << c.text;
    EXPECT_EQ(parse.code, 2) << c.text;
    EXPECT_TRUE(parse.script.steps.empty()) << c.text;
  }
}

TEST(KeyScript, FileThatCannotBeReadIsExitCodeOne) {
  test::TempDir dir;
  const KeyScriptParse missing = ReadKeyScript(dir / "none");
  EXPECT_EQ(missing.error, (dir / "none") + ": Datei nicht gefunden");
  EXPECT_EQ(missing.code, 1);
  const KeyScriptParse directory = ReadKeyScript(dir.path());
  EXPECT_EQ(directory.code, 1);
  dir.Write("keys", "P\nI Quatsch\n");
  const KeyScriptParse bad = ReadKeyScript(dir / "keys");
  EXPECT_EQ(bad.error, (dir / "keys") + ": Zeile 2: unbekannte Taste \"Quatsch\"");
  EXPECT_EQ(bad.code, 2);
}

// A keyboard that has only a Ctrl-Break to offer, when asked to.
struct BreakOnly : KeySource {
  bool pending = false;
  int typed = 0;  // keys typed meanwhile, to be dropped
  PcKey WaitKey() override {
    if (typed > 0) {
      --typed;
      return PcKey{'x', 0, false};
    }
    pending = false;
    return PcKey{0, 0, true};
  }
  bool KeyAvailable() override { return pending || typed > 0; }
  bool KeysQueued() override { return typed > 0; }
  bool TakeBreak() override { return std::exchange(pending, false); }
  bool BreakPending() override { return pending; }
};

TEST(ReplayedKeys, OneKeyPerReadNoneForAPollAndPausesOnTheClock) {
  VirtualClock clock;
  ReplayedKeys keys(ParseKeyScript("a Wait:1500 b").script, clock, nullptr, "aus");
  EXPECT_FALSE(keys.KeyAvailable());
  EXPECT_FALSE(keys.KeysQueued());
  EXPECT_EQ(keys.WaitKey().ch, 'a');
  EXPECT_EQ(clock.NowMs(), 0u);
  EXPECT_EQ(keys.WaitKey().ch, 'b');
  EXPECT_EQ(clock.NowMs(), 1500u);
  try {
    keys.WaitKey();
    FAIL() << "the keys ran out without ending the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, kKeysRanOut);
    EXPECT_EQ(e.report, "aus");
  }
}

TEST(ReplayedKeys, ABreakFromTheLiveKeyboardComesFirstAndTypedKeysAreDropped) {
  VirtualClock clock;
  BreakOnly live;
  ReplayedKeys keys(ParseKeyScript("a b").script, clock, &live, "aus");
  live.typed = 3;
  EXPECT_EQ(keys.WaitKey().ch, 'a');
  EXPECT_EQ(live.typed, 0);
  live.pending = true;
  EXPECT_TRUE(keys.BreakPending());
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_TRUE(keys.WaitKey().ctrl_break);
  EXPECT_EQ(keys.Remaining(), 1u);
  live.pending = true;
  EXPECT_TRUE(keys.TakeBreak());
  EXPECT_FALSE(keys.BreakPending());
}

}  // namespace
}  // namespace kdv
