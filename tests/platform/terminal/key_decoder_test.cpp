#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace kdv {
namespace {

// Writes keys as short text so that a whole sequence compares as one string: "c97" is character
// 97, "s35" is scan code 35, and no keys at all give "".
std::string Show(const std::vector<PcKey>& keys) {
  std::string out;
  for (const auto& k : keys) {
    if (!out.empty()) out += ' ';
    // The order matters: a break has neither character nor scan code and would otherwise show as
    // "s0". A scan code counts only when the character is 0.
    out += k.ctrl_break ? "break" : k.ch ? "c" + std::to_string(k.ch) : "s" + std::to_string(k.scan);
  }
  return out;
}

// Feeds bytes as they arrive all at once, then lets the Esc delay pass.
std::string Decode(std::string_view bytes) {
  // The decoder goes on reading this clock after construction, so the clock is declared first and
  // outlives it.
  VirtualClock clock;
  KeyDecoder d(clock);
  d.FeedBytes(bytes);
  // Without this step a lone Esc would stay pending and never show up as a key, and a sequence
  // that was cut off would not be dropped.
  clock.Advance(KeyDecoder::kEscDelayMs);
  d.Tick();
  std::vector<PcKey> keys;
  while (d.HasKey()) keys.push_back(d.PopKey());
  return Show(keys);
}

struct ByteCase {
  // Ends at the first zero byte, so a NUL as input cannot be written in these tables.
  const char* bytes;
  const char* keys;
};

// A modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4. So "1;5P" is Ctrl+F1 (s94), "1;6P"
// adds Shift but Ctrl wins (s94), and "1;7P" is Ctrl+Alt, where Alt wins (s104).
TEST(KeyDecoder, ByteStringsBecomePcKeys) {
  // Some literals are split after \x1b because a hex escape takes in every hex digit that follows;
  // "\x1b1" would be one escape and not Esc followed by 1.
  const ByteCase cases[] = {
      {"a", "c97"},
      {"Z", "c90"},
      {"\r", "c13"},
      {"\n", "c10"},
      {"\t", "c9"},
      {"\x7f", "c8"},
      {"\b", "c8"},
      {"\x1a", "c26"},
      {"\x14", "c20"},
      {"\x03", "break"},
      {"\x1b", "c27"},
      {"\x1b\x1b", "c27 c27"},
      {"\x1b\x1b\x1b", "c27 c27 c27"},
      // Alt+letters by US scan codes, Alt+digits, Alt+minus/equals.
      {"\x1bh", "s35"},
      {"\x1bH", "s35"},
      {"\x1bq", "s16"},
      {"\x1bm", "s50"},
      {"\x1bz", "s44"},
      {"\x1by", "s21"},
      {"\x1b"
       "1",
       "s120"},
      {"\x1b"
       "9",
       "s128"},
      {"\x1b"
       "0",
       "s129"},
      {"\x1b-", "s130"},
      {"\x1b=", "s131"},
      {"\x1b,", "c27 c44"},
      {"\x1bO", "s24"},
      {"\x1b\x1bh", "c27 s35"},
      // Function keys, SS3 and CSI, with modifiers.
      {"\x1bOP", "s59"},
      {"\x1bOS", "s62"},
      {"\x1b[11~", "s59"},
      {"\x1b[15~", "s63"},
      {"\x1b[21~", "s68"},
      {"\x1b[23~", ""},
      {"\x1b[24~", ""},
      {"\x1b[1;2P", "s84"},
      {"\x1b[20;2~", "s92"},
      {"\x1b[21;2~", "s93"},
      {"\x1b[1;5P", "s94"},
      {"\x1b[15;5~", "s98"},
      {"\x1b[17;5~", "s99"},
      {"\x1b[21;5~", "s103"},
      {"\x1b[1;3P", "s104"},
      {"\x1b[21;3~", "s113"},
      {"\x1b[1;7P", "s104"},
      {"\x1b[1;6P", "s94"},
      {"\x1bO2P", "s84"},
      {"\x1b\x1bOP", "s104"},
      // Linux console F1-F5.
      {"\x1b[[A", "s59"},
      {"\x1b[[E", "s63"},
      // Cursor and editing keys.
      {"\x1b[A", "s72"},
      {"\x1bOB", "s80"},
      {"\x1b[C", "s77"},
      {"\x1b[D", "s75"},
      {"\x1b[H", "s71"},
      {"\x1bOF", "s79"},
      {"\x1b[1~", "s71"},
      {"\x1b[4~", "s79"},
      {"\x1b[7~", "s71"},
      {"\x1b[8~", "s79"},
      {"\x1b[2~", "s82"},
      {"\x1b[3~", "s83"},
      {"\x1b[5~", "s73"},
      {"\x1b[6~", "s81"},
      {"\x1b[1;5D", "s115"},
      {"\x1b[1;5C", "s116"},
      {"\x1b[1;5F", "s117"},
      {"\x1b[6;5~", "s118"},
      {"\x1b[1;5H", "s119"},
      {"\x1b[5;5~", "s132"},
      {"\x1b[1;2A", "s72"},
      {"\x1b[1;5A", ""},
      {"\x1b[1;3D", ""},
      {"\x1b[3;5~", ""},
      {"\x1b[Z", "s15"},
      {"\x1b[E", ""},
      {"\x1bOM", "c13"},
      {"\x1bOp", "c48"},
      {"\x1bOk", "c43"},
      // Unknown or broken sequences leave nothing behind, and what follows is kept.
      {"\x1b[99~", ""},
      {"\x1b[1;9A", ""},
      {"\x1b[?1;2c", ""},
      {"\x1b[200~x", "c120"},
      {"\x1b[", ""},
      {"\x1b[1;5", ""},
      {"\x1b[\x03", "break"},
      {"\x1b[[Z", "c90"},
      {"\x1b[11111111111111111111~", ""},
      {"\x1b[1111111111111111111111111111\ra", "c13 c97"},
      // UTF-8 to code page 437.
      {"ä", "c132"},
      {"ö", "c148"},
      {"ü", "c129"},
      {"Ä", "c142"},
      {"Ö", "c153"},
      {"Ü", "c154"},
      {"ß", "c225"},
      {"é", "c130"},
      {"ü", "c129"},
      {"£", "c156"},
      {"€", ""},
      {"☺", ""},
      {"\xff", ""},
      {"\xc3", ""},
      {"\x1bä", "c27 c132"},
      {"a€b", "c97 c98"},
      // Typed characters whose codes are the program's key codes are not delivered.
      {"½", ""},
      {"ñ", ""},
      {"á", ""},
      {"¥", ""},
      {"─", ""},
      {"═", ""},
      {"■", "c254"},
      // An Esc prefix that makes no PC key: Esc, then the key.
      {"\x1b\x1b[A", "c27 s72"},
      {"\x1b\x1b[C", "c27 s77"},
      {"\x1b\x1bOq", "c27 c49"},
      {"\x1b\x1b[3~", "c27 s83"},
      // The keypad in application mode types its characters.
      {"\x1bOq", "c49"},
      {"\x1bOy", "c57"},
      {"\x1bOn", "c46"},
      {"\x1bOo", "c47"},
      {"\x1bOj", "c42"},
      {"\x1bOm", "c45"},
      {"\x1bOX", "c61"},
      // rxvt's Shift and Ctrl with cursor keys (F-keys: see below).
      {"\x1b[a", "s72"},
      {"\x1bOd", "s115"},
      {"\x1bOc", "s116"},
      {"\x1b[7^", "s119"},
      {"\x1b[3$", "s83"},
      {"\x1b[11^", "s94"},
      {"\x1b[2$x", "s82 c120"},
  };
  // Decode builds a new decoder for each case, so a sequence left unfinished by one cannot change
  // the next.
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << testing::PrintToString(std::string(c.bytes));
  // The explicit length lets the zero byte through. It becomes a key with scan code 3, since a
  // character of 0 means that there is none.
  EXPECT_EQ(Decode(std::string_view("\0", 1)), "s3");
}

TEST(KeyDecoder, EscWaitsForTheDelayBeforeItCounts) {
  VirtualClock clock;
  KeyDecoder d(clock);
  d.FeedChar(27);
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(d.MsUntilDecided(), KeyDecoder::kEscDelayMs);
  // One millisecond short of the delay, Tick must still leave the Esc undecided.
  clock.Advance(KeyDecoder::kEscDelayMs - 1);
  d.Tick();
  EXPECT_FALSE(d.HasKey());
  EXPECT_EQ(d.MsUntilDecided(), 1u);
  d.FeedChar('x');  // within the delay: Alt+X
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().scan, 45);

  d.FeedChar(27);
  clock.Advance(KeyDecoder::kEscDelayMs);
  // No Tick runs in between, so FeedChar itself has to see that the delay is over and release the
  // Esc before it handles the x.
  d.FeedChar('x');  // too late: Esc, then x
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 27);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 'x');
  EXPECT_FALSE(d.Pending());
}

// Translate needs no decoder and no time. F-key scan codes run in four blocks: 58+n plain, 83+n
// with Shift, 93+n with Ctrl and 103+n with Alt, so F10 gives 68, 93, 103 and 113. Meta counts as
// Alt: F3 gives 106.
TEST(KeyDecoder, NamedKeysWithModifiers) {
  struct Case {
    TermKey key;
    unsigned mods;
    const char* keys;
  };
  const Case cases[] = {
      {TermKey::F1, 0, "s59"},
      {TermKey::F10, 0, "s68"},
      {TermKey::F1, kModShift, "s84"},
      {TermKey::F10, kModShift, "s93"},
      {TermKey::F1, kModCtrl, "s94"},
      {TermKey::F5, kModCtrl, "s98"},
      {TermKey::F6, kModCtrl, "s99"},
      {TermKey::F1, kModAlt, "s104"},
      {TermKey::F10, kModAlt, "s113"},
      {TermKey::F3, kModMeta, "s106"},
      {TermKey::F2, kModCtrl | kModShift, "s95"},
      {TermKey::F11, 0, ""},
      {TermKey::F12, kModShift, ""},
      {TermKey::Home, 0, "s71"},
      {TermKey::PgUp, 0, "s73"},
      {TermKey::End, 0, "s79"},
      {TermKey::PgDn, 0, "s81"},
      {TermKey::Ins, 0, "s82"},
      {TermKey::Del, 0, "s83"},
      {TermKey::Up, 0, "s72"},
      {TermKey::Down, 0, "s80"},
      {TermKey::Left, 0, "s75"},
      {TermKey::Right, 0, "s77"},
      {TermKey::Left, kModCtrl, "s115"},
      {TermKey::Right, kModCtrl, "s116"},
      {TermKey::End, kModCtrl, "s117"},
      {TermKey::PgDn, kModCtrl, "s118"},
      {TermKey::Home, kModCtrl, "s119"},
      {TermKey::PgUp, kModCtrl, "s132"},
      {TermKey::Up, kModCtrl, ""},
      {TermKey::Del, kModCtrl, ""},
      {TermKey::Home, kModAlt, ""},
      {TermKey::Left, kModShift, "s75"},
      {TermKey::Center, 0, ""},
      {TermKey::Backspace, 0, "c8"},
      {TermKey::Backspace, kModCtrl, "c127"},
      {TermKey::Backspace, kModAlt, ""},
      {TermKey::Enter, 0, "c13"},
      {TermKey::Enter, kModCtrl, "c10"},
      {TermKey::Tab, 0, "c9"},
      {TermKey::Tab, kModShift, "s15"},
      {TermKey::Tab, kModCtrl, ""},
  };
  for (const auto& c : cases) {
    std::vector<PcKey> keys;
    // An empty result means that the PC has no such key; the list then stays empty and matches "".
    if (const auto k = KeyDecoder::Translate(c.key, c.mods)) keys.push_back(*k);
    EXPECT_EQ(Show(keys), c.keys) << "key " << static_cast<int>(c.key) << " mods " << c.mods;
  }
}

// The state machine must carry every sequence of the table to its end, under
// both numberings of the function keys.
TEST(KeyDecoder, EveryTableSequenceDecodesToItsKey) {
  for (const bool shifted : {false, true}) {
    KeyTableOptions options;
    options.shifted_function_keys_from_f11 = shifted;
    for (const auto& s : KeySequences(options)) {
      VirtualClock clock;
      // The decoder gets the same options as the table, because they decide what a sequence such
      // as "\x1b[23~" means.
      KeyDecoder parsed(clock, KeyDecoder::kEscDelayMs, options);
      parsed.FeedBytes(s.bytes);
      // The expectation comes from Translate, so this test checks only the path through the state
      // machine; Translate has its fixed values in the test above.
      const auto expected = KeyDecoder::Translate(s.key, s.mods, s.ch);
      // A sequence without a PC key must still be consumed whole and leave no key behind.
      EXPECT_EQ(parsed.HasKey(), expected.has_value()) << testing::PrintToString(s.bytes);
      if (parsed.HasKey() && expected) {
        const PcKey k = parsed.PopKey();
        EXPECT_EQ(k.ch, expected->ch) << testing::PrintToString(s.bytes);
        EXPECT_EQ(k.scan, expected->scan) << testing::PrintToString(s.bytes);
      }
      // The clock has not moved, so each sequence must be finished by its own last byte and not by
      // the delay.
      EXPECT_FALSE(parsed.Pending()) << testing::PrintToString(s.bytes);
    }
  }
}

// rxvt, PuTTY, the Linux console and the VT220 send Shift+F1-F10 as F11-F20.
TEST(KeyDecoder, ShiftedFunctionKeysFromF11) {
  KeyTableOptions options;
  // "\x1b[25~", F13, now means Shift+F3 (s86). With an Esc in front Alt is added and wins over
  // Shift, giving s106. "\x1b[21~" is below F11 and stays F10.
  options.shifted_function_keys_from_f11 = true;
  const ByteCase cases[] = {
      {"\x1b[23~", "s84"},      {"\x1b[24~", "s85"},      {"\x1b[25~", "s86"}, {"\x1b[26~", "s87"},
      {"\x1b[28~", "s88"},      {"\x1b[29~", "s89"},      {"\x1b[31~", "s90"}, {"\x1b[34~", "s93"},
      {"\x1b[11^", "s94"},      {"\x1b[21^", "s103"},     {"\x1b[23^", "s94"}, {"\x1b[23$", ""},
      {"\x1b\x1b[13~", "s106"}, {"\x1b\x1b[25~", "s106"}, {"\x1b[11~", "s59"}, {"\x1b[21~", "s68"},
  };
  for (const auto& c : cases) {
    VirtualClock clock;
    KeyDecoder d(clock, KeyDecoder::kEscDelayMs, options);
    d.FeedBytes(c.bytes);
    std::vector<PcKey> keys;
    while (d.HasKey()) keys.push_back(d.PopKey());
    EXPECT_EQ(Show(keys), c.keys) << testing::PrintToString(std::string(c.bytes));
  }
}

// The terminal's own names add keys but never change one of the table.
TEST(KeyDecoder, TerminalsOwnSequencesOnlyAdd) {
  VirtualClock clock;
  // "\x1bOt" is already the keypad 4 in the table, so the F5 given here must lose and the result
  // stays c52. The other two are new and take effect.
  KeyDecoder d(clock, KeyDecoder::kEscDelayMs, {},
               {{"\x1b[L", TermKey::Ins, 0}, {"\x1bOt", TermKey::F5, 0}, {"\x1b[M", TermKey::F1, 0}});
  d.FeedBytes("\x1b[L\x1bOt\x1b[M");
  std::vector<PcKey> keys;
  while (d.HasKey()) keys.push_back(d.PopKey());
  EXPECT_EQ(Show(keys), "s82 c52 s59");
}

// The kitty keyboard protocol's keys, and the terminal's reports that come
// with the input and are no keys.
TEST(KeyDecoder, KittyKeyboardProtocolKeys) {
  // The form is code;modifiers, with the modifiers again counted from 1. In "97;129" the 128 is
  // Num Lock, which is ignored, so a plain a remains. Codes from 57400 on are keypad keys, and an
  // alternate code after a colon, as in "104:72", is skipped. Alt+comma gives nothing here, while
  // the older "\x1b," gives Esc and a comma.
  const ByteCase cases[] = {
      {"\x1b[27u", "c27"},     {"\x1b[104;3u", "s35"},    {"\x1b[104;4u", "s35"}, {"\x1b[48;3u", "s129"},
      {"\x1b[99;5u", "break"}, {"\x1b[116;5u", "c20"},    {"\x1b[121;6u", "c25"}, {"\x1b[50;5u", "s3"},
      {"\x1b[91;5u", "c27"},   {"\x1b[13;5u", "c10"},     {"\x1b[9;2u", "s15"},   {"\x1b[127;5u", "c127"},
      {"\x1b[97;129u", "c97"}, {"\x1b[97;2u", "c65"},     {"\x1b[44;3u", ""},     {"\x1b[57400u", "c49"},
      {"\x1b[57408u", "c57"},  {"\x1b[57409u", "c46"},    {"\x1b[57413u", "c43"}, {"\x1b[57414u", "c13"},
      {"\x1b[57417u", "s75"},  {"\x1b[57423;5u", "s119"}, {"\x1b[57400;3u", ""},  {"\x1b[1P", "s59"},
      {"\x1b[13~", "s61"},     {"\x1b[1;5P", "s94"},      {"\x1b[241u", ""},      {"\x1b[104:72;3u", "s35"},
      {"\x1b[?1u", ""},        {"\x1b[?62;22c", ""},      {"\x1b[?0ux", "c120"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << testing::PrintToString(std::string(c.bytes));
  // Esc acts at once: nothing waits for a delay.
  VirtualClock clock;
  KeyDecoder d(clock);
  d.FeedBytes("\x1b[27u");
  EXPECT_FALSE(d.Pending());
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 27);
  // A key in the protocol's form is not yet a report; only the reply with the question mark sets
  // the flag.
  EXPECT_FALSE(d.KeyboardProtocolReported());
  d.FeedBytes("\x1b[?0u");
  // The reply counts even though the flags it carries are 0.
  EXPECT_TRUE(d.KeyboardProtocolReported());
  EXPECT_FALSE(d.DeviceAttributesReported());
  d.FeedBytes("\x1b[?62;22c");
  EXPECT_TRUE(d.DeviceAttributesReported());
  // Both replies were consumed without leaving a key for the program.
  EXPECT_FALSE(d.HasKey());
}

// The gap after an Esc is judged by when the bytes arrived, not by when
// they are decoded.
TEST(KeyDecoder, EscDelayByArrivalTime) {
  // This clock never moves, so only the arrival times passed to FeedChar can separate an Esc from
  // what follows it.
  VirtualClock clock;
  KeyDecoder d(clock);
  d.FeedChar(27, 1000);
  d.FeedChar('n', 1000 + 100);  // both decoded now, but 100 ms apart
  d.FeedChar(27, 2000);
  // One millisecond inside the delay, so this is Alt+N, scan code 49.
  d.FeedChar('n', 2000 + KeyDecoder::kEscDelayMs - 1);
  d.FeedChar(27, 3000);
  d.FeedChar('[', 3000);
  // In time this would have been cursor right, s77. Now the Esc and the bracket are dropped
  // without a key and the C is kept as c67.
  d.FeedChar('C', 3000 + 200);  // the sequence broke off: C is a letter
  std::vector<PcKey> keys;
  while (d.HasKey()) keys.push_back(d.PopKey());
  EXPECT_EQ(Show(keys), "c27 c110 s49 c67");
}

// Accepts exactly three shapes: a break with nothing else, a character without a scan code, or a
// scan code from the list without a character.
bool ValidPcKey(const PcKey& k) {
  static const std::set<int> kScans = [] {
    // Scan code 76, the centre key of the keypad, is absent because that key gives nothing.
    std::set<int> s = {3, 15, 71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 115, 116, 117, 118, 119, 132};
    // The next three ranges are the Alt+letter rows, then come plain F1 to F10, the F-keys with
    // Shift, Ctrl or Alt, and the top row with Alt.
    for (int i = 16; i <= 25; ++i) s.insert(i);
    for (int i = 30; i <= 38; ++i) s.insert(i);
    for (int i = 44; i <= 50; ++i) s.insert(i);
    for (int i = 59; i <= 68; ++i) s.insert(i);
    for (int i = 84; i <= 113; ++i) s.insert(i);
    for (int i = 120; i <= 131; ++i) s.insert(i);
    return s;
  }();
  if (k.ctrl_break) return k.ch == 0 && k.scan == 0;
  // Ctrl+C must arrive as a break, so a character 3 is an error. A key with neither character nor
  // scan code fails below, as 0 is not in the list.
  if (k.ch != 0) return k.scan == 0 && k.ch != 3;
  return kScans.count(k.scan) == 1;
}

TEST(KeyDecoder, RandomInputGivesOnlyValidKeys) {
  // The fixed seed repeats the same input on every run, so a failure can be reproduced.
  std::mt19937 rng(20240611);
  // Bytes weighted towards what sequences are made of.
  const std::string alphabet = "\x1b\x1b\x1b[[[O;~12345678ABCDEFHPQRSZaqxM\x03\x7f\r\t\xc3\xa4\xe2\x82\xac\xff";
  VirtualClock clock;
  // One decoder serves all rounds, so a sequence begun in one round may be continued, broken or
  // timed out in a later one.
  KeyDecoder d(clock);
  const auto table = KeySequences();
  int keys = 0;
  for (int round = 0; round < 20000; ++round) {
    // Seven rounds in ten send random bytes, one sends a whole sequence from the table, and two
    // only let time pass.
    const int what = static_cast<int>(rng() % 10);
    if (what < 7) {
      std::string bytes;
      const int n = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < n; ++i)
        bytes += rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
      d.FeedBytes(bytes);
    } else if (what == 7) {
      d.FeedBytes(table[rng() % table.size()].bytes);
    } else {
      clock.Advance(rng() % 40);
      d.Tick();
    }
    while (d.HasKey()) {
      const PcKey k = d.PopKey();
      ++keys;
      ASSERT_TRUE(ValidPcKey(k)) << "ch " << int(k.ch) << " scan " << int(k.scan);
    }
    // An undecided Esc may never ask for a longer wait than the full delay, whatever came before
    // it.
    ASSERT_LE(d.MsUntilDecided(), KeyDecoder::kEscDelayMs);
  }
  // A decoder that swallowed everything would pass the checks in the loop, so a minimum number of
  // keys is required.
  EXPECT_GT(keys, 1000);
  // Whatever the last round left open, one full delay must settle it.
  clock.Advance(KeyDecoder::kEscDelayMs);
  d.Tick();
  EXPECT_FALSE(d.Pending());
}

// Answers of the terminal (colours, device attributes, modes, graphics
// replies, cursor positions) arriving among the keys are dropped whole:
// never Esc, never a letter.
TEST(KeyDecoder, TerminalReportsAreNoKeys) {
  const std::string reports[] = {
      "\x1b]11;rgb:0000/0000/0000\x07",           // OSC ended by BEL
      "\x1b]4;1;rgb:aaaa/0000/0000\x1b\\",        // OSC ended by ST
      "\x1bP1$r0m\x1b\\",                          // DCS
      "\x1b_Gi=31;OK\x1b\\",                       // APC
      "\x1b^privat\x1b\\",                         // PM
      "\x1bXstart\x1b\\",                          // SOS
      "\xc2\x9d" "2;Titel\xc2\x9c",                // OSC and ST as C1 characters
      "\x1b[?65;1;2;6;7;8;9;15;18;21;22;28;29;42;52c",  // DA1, longer than any key
      "\x1b[>41;380;0c",                           // DA2
      "\x1b[?1036;2$y",                            // DECRPM of a private mode
      "\x1b[4;2$y",                                // ... of an ANSI mode
      "\x1b[12;40R",                               // cursor position
      "\x1b[?12;40R",                              // ... with the private marker
  };
  for (const std::string& report : reports) {
    SCOPED_TRACE(report);
    EXPECT_EQ(Decode("a" + report + "b"), "c97 c98");
    // Also read in pieces, as a busy terminal writes it.
    VirtualClock clock;
    KeyDecoder d(clock);
    std::vector<std::string> seen;
    d.SetReportSink([&](std::string_view r) { seen.emplace_back(r); });
    for (std::size_t i = 0; i < report.size(); i += 3) d.FeedBytes(report.substr(i, 3));
    clock.Advance(KeyDecoder::kEscDelayMs);
    d.Tick();
    EXPECT_FALSE(d.HasKey());
    EXPECT_FALSE(d.Pending());
    EXPECT_EQ(seen.size(), 1u);
  }
  const ByteCase cases[] = {
      // Alt+Shift+P and Alt+] typed alone are keys, as before.
      {"\x1bP", "s25"},
      {"\x1b]", "c27 c93"},
      // The Esc of a string's end belongs to it; a later Esc is a key.
      {"\x1b]0;x\x1b", ""},
      // Ctrl-C cuts a string short and is Ctrl-Break; CAN cancels one.
      {"\x1b]0;ti\x03z", "break c122"},
      {"\x1bPq#\x18z", "c122"},
      // F3 with Shift in CSI form, where the table has it.
      {"\x1b[1;2R", "s86"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << testing::PrintToString(std::string(c.bytes));

  // Where the terminal does not send F3 so, that shape is a cursor report.
  VirtualClock clock;
  KeyTableOptions options;
  options.modified_f3_as_csi_r = false;
  KeyDecoder d(clock, KeyDecoder::kEscDelayMs, options);
  d.FeedBytes("\x1b[1;2R\x1bOR");
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().scan, 61);  // only F3 itself
  EXPECT_FALSE(d.HasKey());

  // A string whose end was lost swallows no more than its bound.
  KeyDecoder lost(clock);
  lost.FeedBytes("\x1b]" + std::string(KeyDecoder::kMaxReportChars, 'x'));
  lost.FeedBytes("yz");
  std::vector<PcKey> keys;
  while (lost.HasKey()) keys.push_back(lost.PopKey());
  ASSERT_GE(keys.size(), 2u);
  EXPECT_LE(keys.size(), 4u);
  EXPECT_EQ(Show({keys.end() - 2, keys.end()}), "c121 c122");
}

// While a program runs, a Ctrl-Break is taken out of the keys waiting, with
// everything typed before it (DOS empties the buffer); later keys stay.
TEST(KeyDecoder, TakeBreakEmptiesTheKeysBeforeIt) {
  VirtualClock clock;
  KeyDecoder d(clock);
  d.FeedBytes("ab");
  // With no break waiting the call must leave the queue alone, so a and b are still there.
  EXPECT_FALSE(d.TakeBreak());
  EXPECT_TRUE(d.HasKey());
  d.FeedBytes(
      "\x03"
      "c");
  // The queue holds a, b, break, c. The first three go and only c is left.
  EXPECT_TRUE(d.TakeBreak());
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.PopKey().ch, 'c');
  EXPECT_FALSE(d.HasKey());
  // The break was used up by the call before, so it is not reported twice.
  EXPECT_FALSE(d.TakeBreak());
}

}  // namespace
}  // namespace kdv
