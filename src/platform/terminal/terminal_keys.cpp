#include "platform/terminal/terminal_keys.h"

#include <curses.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kdv {
namespace {

// Our own key codes: far above ncurses' own and the ones it numbers for
// the terminal's extended capabilities, below the 16-bit limit of its table.
constexpr int kOwnKeyBase = 0x4000;

std::vector<KeySequence> BuildSequences() {
  std::vector<KeySequence> table;
  const auto add = [&](std::string bytes, TermKey key, unsigned mods) {
    table.push_back({std::move(bytes), key, mods});
  };
  struct Letter {
    char final_byte;
    TermKey key;
  };
  static constexpr Letter kLetters[] = {
      {'A', TermKey::Up}, {'B', TermKey::Down}, {'C', TermKey::Right}, {'D', TermKey::Left},
      {'H', TermKey::Home}, {'F', TermKey::End}, {'E', TermKey::Center},
      {'P', TermKey::F1}, {'Q', TermKey::F2}, {'R', TermKey::F3}, {'S', TermKey::F4},
  };
  struct Tilde {
    int number;
    TermKey key;
  };
  static constexpr Tilde kTildes[] = {
      {1, TermKey::Home}, {7, TermKey::Home}, {4, TermKey::End}, {8, TermKey::End},
      {2, TermKey::Ins}, {3, TermKey::Del}, {5, TermKey::PgUp}, {6, TermKey::PgDn},
      {11, TermKey::F1}, {12, TermKey::F2}, {13, TermKey::F3}, {14, TermKey::F4},
      {15, TermKey::F5}, {17, TermKey::F6}, {18, TermKey::F7}, {19, TermKey::F8},
      {20, TermKey::F9}, {21, TermKey::F10}, {23, TermKey::F11}, {24, TermKey::F12},
  };
  for (const auto& l : kLetters) {
    add(std::string("\x1b[") + l.final_byte, l.key, 0);
    add(std::string("\x1bO") + l.final_byte, l.key, 0);
    for (unsigned m = 2; m <= 8; ++m) {
      add("\x1b[1;" + std::to_string(m) + l.final_byte, l.key, m - 1);
      add("\x1bO" + std::to_string(m) + l.final_byte, l.key, m - 1);
    }
  }
  for (const auto& t : kTildes) {
    add("\x1b[" + std::to_string(t.number) + "~", t.key, 0);
    for (unsigned m = 2; m <= 8; ++m) add("\x1b[" + std::to_string(t.number) + ";" + std::to_string(m) + "~", t.key, m - 1);
  }
  for (char c = 'A'; c <= 'E'; ++c) add(std::string("\x1b[[") + c, static_cast<TermKey>(static_cast<int>(TermKey::F1) + (c - 'A')), 0);
  add("\x1b[Z", TermKey::Tab, kModShift);
  add("\x1bOM", TermKey::Enter, 0);
  return table;
}

// Names ncurses gives the extended capabilities of modified keys: "kLFT5".
bool ParseExtendedName(const char* name, TermKey& key, unsigned& mods) {
  if (name == nullptr) return false;
  struct Prefix {
    std::string_view text;
    TermKey key;
  };
  static constexpr Prefix kPrefixes[] = {
      {"kUP", TermKey::Up}, {"kDN", TermKey::Down}, {"kLFT", TermKey::Left}, {"kRIT", TermKey::Right},
      {"kHOM", TermKey::Home}, {"kEND", TermKey::End}, {"kNXT", TermKey::PgDn}, {"kPRV", TermKey::PgUp},
      {"kIC", TermKey::Ins}, {"kDC", TermKey::Del},
  };
  const std::string_view n(name);
  for (const auto& p : kPrefixes) {
    if (n.size() == p.text.size() + 1 && n.substr(0, p.text.size()) == p.text) {
      const char d = n.back();
      if (d < '2' || d > '8') return false;
      key = p.key;
      mods = static_cast<unsigned>(d - '1');
      return true;
    }
  }
  return false;
}

}  // namespace

const std::vector<KeySequence>& XtermKeySequences() {
  static const std::vector<KeySequence> table = BuildSequences();
  return table;
}

TerminalKeys::TerminalKeys(TerminalSignals& signals, Clock& clock, int input_fd, std::function<void()> service)
    : signals_(signals), input_fd_(input_fd), service_(std::move(service)), decoder_(clock) {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(static_cast<int>(KeyDecoder::kEscDelayMs));
  const auto& table = XtermKeySequences();
  for (std::size_t i = 0; i < table.size(); ++i) define_key(table[i].bytes.c_str(), kOwnKeyBase + static_cast<int>(i));
  // Single control bytes stay characters (some TERMs name ^Z or ^? as keys).
  for (int byte = 1; byte < 128; byte = byte == 31 ? 127 : byte + 1) {
    if (byte == 27) continue;
    const char s[2] = {static_cast<char>(byte), '\0'};
    define_key(s, 0);
  }
}

void TerminalKeys::FeedCode(int code) {
  const auto& table = XtermKeySequences();
  if (code >= kOwnKeyBase && code < kOwnKeyBase + static_cast<int>(table.size())) {
    const auto& s = table[static_cast<std::size_t>(code - kOwnKeyBase)];
    decoder_.FeedKey(s.key, s.mods);
    return;
  }
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // terminfo numbers F13-F24 as Shift, F25-F36 as Ctrl, F49-F60 as Alt.
    const int n = code - KEY_F(0);
    const int base = (n - 1) % 12;
    const int group = (n - 1) / 12;
    static constexpr unsigned kGroupMods[] = {0, kModShift, kModCtrl, kModCtrl | kModShift, kModAlt, kModAlt | kModShift};
    decoder_.FeedKey(static_cast<TermKey>(static_cast<int>(TermKey::F1) + base), kGroupMods[group]);
    return;
  }
  struct Named {
    int code;
    TermKey key;
    unsigned mods;
  };
  static constexpr Named kNamed[] = {
      {KEY_UP, TermKey::Up, 0}, {KEY_DOWN, TermKey::Down, 0}, {KEY_LEFT, TermKey::Left, 0},
      {KEY_RIGHT, TermKey::Right, 0}, {KEY_HOME, TermKey::Home, 0}, {KEY_END, TermKey::End, 0},
      {KEY_PPAGE, TermKey::PgUp, 0}, {KEY_NPAGE, TermKey::PgDn, 0}, {KEY_IC, TermKey::Ins, 0},
      {KEY_DC, TermKey::Del, 0}, {KEY_BACKSPACE, TermKey::Backspace, 0}, {KEY_ENTER, TermKey::Enter, 0},
      {KEY_BTAB, TermKey::Tab, kModShift}, {KEY_A1, TermKey::Home, 0}, {KEY_A3, TermKey::PgUp, 0},
      {KEY_B2, TermKey::Center, 0}, {KEY_C1, TermKey::End, 0}, {KEY_C3, TermKey::PgDn, 0},
      {KEY_SR, TermKey::Up, kModShift}, {KEY_SF, TermKey::Down, kModShift},
      {KEY_SLEFT, TermKey::Left, kModShift}, {KEY_SRIGHT, TermKey::Right, kModShift},
      {KEY_SHOME, TermKey::Home, kModShift}, {KEY_SEND, TermKey::End, kModShift},
      {KEY_SPREVIOUS, TermKey::PgUp, kModShift}, {KEY_SNEXT, TermKey::PgDn, kModShift},
      {KEY_SIC, TermKey::Ins, kModShift}, {KEY_SDC, TermKey::Del, kModShift},
  };
  for (const auto& n : kNamed) {
    if (n.code == code) {
      decoder_.FeedKey(n.key, n.mods);
      return;
    }
  }
  TermKey key;
  unsigned mods = 0;
  if (ParseExtendedName(keyname(code), key, mods)) decoder_.FeedKey(key, mods);
  // Anything else (resize notices, mouse, keys the PC lacks) is no key.
}

void TerminalKeys::Pump() {
  for (;;) {
    wint_t wc = 0;
    const int r = get_wch(&wc);
    if (r == ERR) break;
    if (r == KEY_CODE_YES) {
      FeedCode(static_cast<int>(wc));
    } else {
      decoder_.FeedChar(static_cast<char32_t>(wc));
    }
  }
  decoder_.Tick();
}

PcKey TerminalKeys::WaitKey() {
  for (;;) {
    if (service_) service_();
    if (signals_.TakeBreak()) return PcKey{0, 0, true};
    Pump();
    if (decoder_.HasKey()) return decoder_.PopKey();
    const int timeout = decoder_.Pending() ? std::max(1, static_cast<int>(decoder_.MsUntilDecided())) : -1;
    signals_.Wait(input_fd_, timeout);
  }
}

bool TerminalKeys::BreakPending() {
  if (signals_.BreakPending()) return true;
  // A Ctrl-C typed at the terminal waits in the input, perhaps behind other keys.
  Pump();
  return decoder_.HasBreak();
}

bool TerminalKeys::KeyAvailable() {
  if (service_) service_();
  if (signals_.BreakPending()) return true;
  Pump();
  return decoder_.HasKey();
}

}  // namespace kdv
