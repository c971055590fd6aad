#include "platform/terminal/key_decoder.h"

#include <array>
#include <cstdlib>

#include "platform/base/cp437.h"
#include "platform/host/pc_keyboard.h"

namespace kdv {
namespace {

constexpr PcKey Char(std::uint8_t ch) { return {ch, 0, false}; }
constexpr PcKey Scan(std::uint8_t scan) { return {0, scan, false}; }
constexpr PcKey kEscKey = Char(27);

// Parameter bytes kept of a CSI sequence: more than any key has, enough for
// the longest device attributes answer.
constexpr std::size_t kMaxParams = 64;

// The characters after Esc that open a control string: OSC, DCS, APC, PM, SOS.
constexpr std::u32string_view kStringIntroducers = U"]P_^X";
// The same as single C1 characters; then C1's CSI and ST.
constexpr std::u32string_view kC1StringIntroducers = U"\x9D\x90\x9F\x9E\x98";
constexpr char32_t kC1Csi = 0x9B;
constexpr char32_t kC1St = 0x9C;

// Alt wins over Ctrl, Ctrl over Shift, as the PC BIOS decides.
std::optional<PcKey> FunctionKey(int n, unsigned mods) {
  if (n > 10) return std::nullopt;  // F11 and F12 only exist on later keyboards' extended reads
  const int i = n - 1;
  if (mods & kModAlt) return Scan(static_cast<std::uint8_t>(ScanAltF1 + i));
  if (mods & kModCtrl) return Scan(static_cast<std::uint8_t>(ScanCtrlF1 + i));
  if (mods & kModShift) return Scan(static_cast<std::uint8_t>(ScanShiftF1 + i));
  return Scan(static_cast<std::uint8_t>(ScanF1 + i));
}

TermKey FKey(int n) { return static_cast<TermKey>(static_cast<int>(TermKey::F1) + n - 1); }

}  // namespace

namespace {

void Add(std::vector<KeySequence>& table, std::string bytes, TermKey key, unsigned mods) {
  table.push_back({std::move(bytes), key, mods});
}

// The cursor and the first function keys as "ESC [ letter", "ESC O letter"
// and their modified forms.
void AddLetterKeys(std::vector<KeySequence>& table, const KeyTableOptions& options) {
  const auto add = [&](std::string bytes, TermKey key, unsigned mods) { Add(table, std::move(bytes), key, mods); };
  struct Letter {
    char final_byte;
    TermKey key;
  };
  static constexpr Letter kLetters[] = {
      {'A', TermKey::Up},   {'B', TermKey::Down}, {'C', TermKey::Right},  {'D', TermKey::Left},
      {'H', TermKey::Home}, {'F', TermKey::End},  {'E', TermKey::Center}, {'P', TermKey::F1},
      {'Q', TermKey::F2},   {'R', TermKey::F3},   {'S', TermKey::F4},
  };
  for (const auto& l : kLetters) {
    add(std::string("\x1b[") + l.final_byte, l.key, 0);
    add(std::string("\x1b[1") + l.final_byte, l.key, 0);
    add(std::string("\x1bO") + l.final_byte, l.key, 0);
    for (unsigned m = 2; m <= 8; ++m) {
      if (l.final_byte != 'R' || options.modified_f3_as_csi_r)
        add("\x1b[1;" + std::to_string(m) + l.final_byte, l.key, m - 1);
      add("\x1bO" + std::to_string(m) + l.final_byte, l.key, m - 1);
    }
  }
}

// The editing and function keys as "ESC [ number ~" and their modified forms.
void AddTildeKeys(std::vector<KeySequence>& table, const KeyTableOptions& options) {
  const auto add = [&](std::string bytes, TermKey key, unsigned mods) { Add(table, std::move(bytes), key, mods); };
  struct Tilde {
    int number;
    TermKey key;
  };
  static constexpr Tilde kTildes[] = {
      {1, TermKey::Home}, {7, TermKey::Home}, {4, TermKey::End},  {8, TermKey::End},  {2, TermKey::Ins},
      {3, TermKey::Del},  {5, TermKey::PgUp}, {6, TermKey::PgDn}, {11, TermKey::F1},  {12, TermKey::F2},
      {13, TermKey::F3},  {14, TermKey::F4},  {15, TermKey::F5},  {17, TermKey::F6},  {18, TermKey::F7},
      {19, TermKey::F8},  {20, TermKey::F9},  {21, TermKey::F10}, {23, TermKey::F11}, {24, TermKey::F12},
  };
  // The VT220 numbering of F11-F20, read as Shift+F1-F10.
  static constexpr int kShiftedNumbers[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  const auto tilde_key = [&](const Tilde& t, unsigned mods, char final_byte) {
    add("\x1b[" + std::to_string(t.number) + final_byte, t.key, mods);
  };
  for (const auto& t : kTildes) {
    const bool shifted = options.shifted_function_keys_from_f11 && (t.number == 23 || t.number == 24);
    if (shifted) continue;  // taken by the numbering below
    tilde_key(t, 0, '~');
    for (unsigned m = 2; m <= 8; ++m)
      add("\x1b[" + std::to_string(t.number) + ";" + std::to_string(m) + "~", t.key, m - 1);
    // rxvt marks Shift, Ctrl and both with the final byte.
    tilde_key(t, kModShift, '$');
    tilde_key(t, kModCtrl, '^');
    tilde_key(t, kModCtrl | kModShift, '@');
  }
  if (options.shifted_function_keys_from_f11) {
    for (int i = 0; i < 10; ++i) {
      const Tilde t{kShiftedNumbers[i], FKey(i + 1)};
      tilde_key(t, kModShift, '~');
      tilde_key(t, kModShift | kModCtrl, '^');
      tilde_key(t, kModShift | kModCtrl, '@');
    }
  }
}

}  // namespace

std::vector<KeySequence> KeySequences(const KeyTableOptions& options) {
  std::vector<KeySequence> table;
  const auto add = [&](std::string bytes, TermKey key, unsigned mods) { Add(table, std::move(bytes), key, mods); };
  AddLetterKeys(table, options);
  AddTildeKeys(table, options);
  // rxvt's Shift and Ctrl with the cursor keys.
  static constexpr TermKey kArrows[] = {TermKey::Up, TermKey::Down, TermKey::Right, TermKey::Left};
  for (int i = 0; i < 4; ++i) {
    add(std::string("\x1b[") + static_cast<char>('a' + i), kArrows[i], kModShift);
    add(std::string("\x1bO") + static_cast<char>('a' + i), kArrows[i], kModCtrl);
  }
  for (int i = 0; i < 5; ++i) add(std::string("\x1b[[") + static_cast<char>('A' + i), FKey(i + 1), 0);
  add("\x1b[Z", TermKey::Tab, kModShift);
  add("\x1bOM", TermKey::Enter, 0);
  // The numeric keypad in application mode types its characters, as the
  // PC's keypad does with Num Lock on.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  for (std::size_t i = 0; i < kKeypad.size(); ++i)
    table.push_back({std::string("\x1bO") + static_cast<char>('j' + i), TermKey::Typed, 0, kKeypad[i]});
  table.push_back({"\x1bOX", TermKey::Typed, 0, '='});
  return table;
}

KeyDecoder::KeyDecoder(Clock& clock, unsigned esc_delay_ms, const KeyTableOptions& options,
                       const std::vector<KeySequence>& own)
    : clock_(clock), esc_delay_ms_(esc_delay_ms) {
  for (auto& s : KeySequences(options)) table_.emplace(s.bytes, s);
  for (const auto& s : own) table_.emplace(s.bytes, s);  // never replaces
}

std::optional<PcKey> KeyDecoder::Translate(TermKey key, unsigned mods, char ch) {
  if (mods & kModMeta) mods = (mods & ~kModMeta) | kModAlt;
  const bool alt = mods & kModAlt;
  const bool ctrl = mods & kModCtrl;
  const bool shift = mods & kModShift;
  if (key <= TermKey::F12) return FunctionKey(static_cast<int>(key) + 1, mods);
  if (alt) return std::nullopt;  // Alt with a cursor, editing or keypad key: not on the PC
  switch (key) {
    case TermKey::Typed: return Char(static_cast<std::uint8_t>(ch));
    case TermKey::Backspace: return Char(ctrl ? 127 : 8);
    case TermKey::Enter: return Char(ctrl ? 10 : 13);
    case TermKey::Tab:
      if (ctrl) return std::nullopt;
      return shift ? Scan(ScanShiftTab) : Char(9);
    case TermKey::Center: return std::nullopt;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      case TermKey::Left: return Scan(ScanCtrlLeft);
      case TermKey::Right: return Scan(ScanCtrlRight);
      case TermKey::End: return Scan(ScanCtrlEnd);
      case TermKey::PgDn: return Scan(ScanCtrlPgDn);
      case TermKey::Home: return Scan(ScanCtrlHome);
      case TermKey::PgUp: return Scan(ScanCtrlPgUp);
      default: return std::nullopt;
    }
  }
  // Shift with the cursor keys reads as the plain key.
  switch (key) {
    case TermKey::Home: return Scan(ScanHome);
    case TermKey::Up: return Scan(ScanUp);
    case TermKey::PgUp: return Scan(ScanPgUp);
    case TermKey::Left: return Scan(ScanLeft);
    case TermKey::Right: return Scan(ScanRight);
    case TermKey::End: return Scan(ScanEnd);
    case TermKey::Down: return Scan(ScanDown);
    case TermKey::PgDn: return Scan(ScanPgDn);
    case TermKey::Ins: return Scan(ScanIns);
    case TermKey::Del: return Scan(ScanDel);
    default: return std::nullopt;
  }
}

std::optional<PcKey> KeyDecoder::TranslateChar(char32_t ch, bool alt) {
  if (alt) {
    if (ch >= 'a' && ch <= 'z') return Scan(LetterScan(static_cast<char>(ch)));
    if (ch >= 'A' && ch <= 'Z') return Scan(LetterScan(static_cast<char>(ch - 'A' + 'a')));
    if (ch >= '1' && ch <= '9') return Scan(static_cast<std::uint8_t>(ScanAlt1 + (ch - '1')));
    if (ch == '0') return Scan(ScanAlt0);
    if (ch == '-') return Scan(ScanAltMinus);
    if (ch == '=') return Scan(ScanAltEquals);
    return std::nullopt;
  }
  if (ch == 0) return Scan(ScanCtrl2);  // Ctrl+@ is Ctrl+2 on the PC
  if (ch == 3) return PcKey{0, 0, true};
  if (ch == 8 || ch == 127) return Char(8);
  if (ch < 128) return Char(static_cast<std::uint8_t>(ch));
  const int code = UnicodeToCp437(ch);
  // Only the upper half: a typed arrow glyph must not become a control key.
  if (code < 128) return std::nullopt;
  // The program's codes of the extended keys and Esc: a typed "ñ" or "á"
  // would act as one. The terminal tells them apart, so such a character is
  // a key that cannot be typed.
  if (IsExtendedKeyCode(static_cast<std::uint8_t>(code))) return std::nullopt;
  return Char(static_cast<std::uint8_t>(code));
}

PcKey KeyDecoder::PopKey() {
  const PcKey key = out_.front();
  out_.pop_front();
  return key;
}

bool KeyDecoder::TakeBreak() {
  for (auto it = out_.begin(); it != out_.end(); ++it) {
    if (it->ctrl_break) {
      out_.erase(out_.begin(), it + 1);
      return true;
    }
  }
  return false;
}

unsigned KeyDecoder::MsUntilDecided() const {
  if (!Pending()) return 0;
  const std::uint64_t now = clock_.NowMs();
  const std::uint64_t due = since_ms_ + esc_delay_ms_;
  return now >= due ? 0 : static_cast<unsigned>(due - now);
}

void KeyDecoder::StartPending(State state, std::uint64_t at_ms) {
  state_ = state;
  since_ms_ = at_ms;
}

void KeyDecoder::ExpireIfDue(std::uint64_t at_ms) {
  if (Pending() && at_ms >= since_ms_ + esc_delay_ms_) Resolve();
}

void KeyDecoder::Tick() { ExpireIfDue(clock_.NowMs()); }

void KeyDecoder::EmitAfterPrefix(bool prefix, TermKey key, unsigned mods, char ch) {
  if (prefix) {
    if (const auto with_alt = Translate(key, mods | kModAlt, ch)) {
      Emit(with_alt);
      return;
    }
    Emit(kEscKey);
  }
  Emit(Translate(key, mods, ch));
}

void KeyDecoder::EmitAltChar(char32_t ch, bool prefix) {
  if (prefix) Emit(kEscKey);
  // Alt and a character the PC has no Alt key for: Esc, then the character.
  if (const auto alt = TranslateChar(ch, true)) {
    Emit(alt);
  } else {
    Emit(kEscKey);
    Emit(TranslateChar(ch, false));
  }
}

void KeyDecoder::Resolve() {
  switch (state_) {
    case State::kEsc:
      if (alt_prefix_) Emit(kEscKey);
      // An Esc that ended a control string belongs to it.
      if (!string_ended_) Emit(kEscKey);
      break;
    case State::kStringStart:
      // Nothing followed in time: a typed Alt key, not a control string.
      EmitAltChar(report_.back(), alt_prefix_);
      break;
    case State::kSs3:
      // Esc O alone is Alt+O.
      if (params_.empty()) {
        if (alt_prefix_) Emit(kEscKey);
        Emit(TranslateChar('O', true));
      }
      break;
    case State::kCsi:
    case State::kCsiBracket:
    case State::kString:
    case State::kIdle: break;  // an unfinished sequence is no key
  }
  Reset();
}

void KeyDecoder::Reset() {
  state_ = State::kIdle;
  params_.clear();
  params_overflow_ = false;
  alt_prefix_ = false;
  report_.clear();
  string_ended_ = false;
}

void KeyDecoder::FeedBytes(std::string_view utf8, std::uint64_t at_ms) {
  std::size_t i = 0;
  while (i < utf8.size()) FeedChar(DecodeUtf8(utf8, i), at_ms);
}

void KeyDecoder::FeedChar(char32_t ch, std::uint64_t at_ms) {
  ExpireIfDue(at_ms);
  switch (state_) {
    case State::kIdle:
      if (ch == 27) {
        StartPending(State::kEsc, at_ms);
      } else if (ch == kC1Csi) {
        StartPending(State::kCsi, at_ms);
      } else if (kC1StringIntroducers.find(ch) != std::u32string_view::npos) {
        StartString(static_cast<char>(kStringIntroducers[kC1StringIntroducers.find(ch)]));
      } else {
        Emit(TranslateChar(ch, false));
      }
      return;
    case State::kEsc: FeedAfterEsc(ch, at_ms); return;
    case State::kStringStart:
      // More came at once: a control string (an Esc just before it goes with it).
      alt_prefix_ = false;
      state_ = State::kString;
      FeedString(ch, at_ms);
      return;
    case State::kString: FeedString(ch, at_ms); return;
    case State::kCsi:
      if (FeedCsi(ch)) return;
      break;
    case State::kCsiBracket:
      if (ch >= 'A' && ch <= 'E') {
        Finish("[[", static_cast<char>(ch));
        return;
      }
      break;
    case State::kSs3:
      if (ch >= '0' && ch <= '9' && params_.size() < 2) {
        params_ += static_cast<char>(ch);
        return;
      }
      if (ch >= 0x40 && ch <= 0x7E) {
        Finish("O", static_cast<char>(ch));
        return;
      }
      break;
  }
  // Something that cannot continue the sequence: drop the sequence and take
  // the character on its own.
  Resolve();
  FeedChar(ch, at_ms);
}

void KeyDecoder::StartString(char introducer) {
  state_ = State::kString;
  report_ = "\x1b";
  report_ += introducer;
}

void KeyDecoder::FeedString(char32_t ch, std::uint64_t at_ms) {
  const bool osc = report_[1] == ']';
  if (ch == 27) {
    // ST, or the start of whatever follows: either way the string ends.
    string_ended_ = true;
    StartPending(State::kEsc, at_ms);
  } else if ((ch == 7 && osc) || ch == kC1St) {
    report_ += ch == 7 ? "\a" : "\x1b\\";
    Report(report_);
    Reset();
  } else if (ch == 3) {
    Reset();  // no report holds a Ctrl-C: it is the key
    Emit(TranslateChar(ch, false));
  } else if (ch == 0x18 || ch == 0x1A) {
    Reset();  // CAN and SUB cancel a control string
  } else if (report_.size() >= kMaxReportChars) {
    Reset();  // given up: what follows is keys again
  } else {
    AppendUtf8(report_, ch);
  }
}

void KeyDecoder::FeedAfterEsc(char32_t ch, std::uint64_t at_ms) {
  if (string_ended_) {
    string_ended_ = false;
    if (ch == '\\') {
      Report(report_ + "\x1b\\");
      Reset();
      return;
    }
    report_.clear();
    if (ch == 27) {  // the string's own Esc is no Alt prefix
      StartPending(State::kEsc, at_ms);
      return;
    }
  }
  if (ch == 27) {
    if (alt_prefix_) Emit(kEscKey);
    alt_prefix_ = true;
    StartPending(State::kEsc, at_ms);
  } else if (ch == '[') {
    StartPending(State::kCsi, at_ms);
  } else if (ch == 'O') {
    StartPending(State::kSs3, at_ms);
  } else if (kStringIntroducers.find(ch) != std::u32string_view::npos) {
    // A control string, or Alt with that character when nothing follows in time.
    StartPending(State::kStringStart, at_ms);
    report_ = "\x1b";
    report_ += static_cast<char>(ch);
  } else {
    const bool prefix = alt_prefix_;
    Reset();
    EmitAltChar(ch, prefix);
  }
}

bool KeyDecoder::FeedCsi(char32_t ch) {
  if (ch == '[' && params_.empty()) {
    state_ = State::kCsiBracket;
    return true;
  }
  // rxvt ends Shift+key with '$', an intermediate byte elsewhere (mode
  // reports end in "$ y").
  if (ch == '$' && !params_overflow_ && table_.count("\x1b[" + params_ + "$") != 0) {
    Finish("[", '$');
    return true;
  }
  if (ch >= 0x20 && ch <= 0x3F) {
    // A runaway sequence is swallowed to its end and then dropped.
    if (params_.size() >= kMaxParams) {
      params_overflow_ = true;
    } else {
      params_ += static_cast<char>(ch);
    }
    return true;
  }
  if (ch >= 0x40 && ch <= 0x7E) {
    Finish("[", static_cast<char>(ch));
    return true;
  }
  return false;
}

void KeyDecoder::Finish(std::string_view introducer, char final_byte) {
  std::string bytes = "\x1b";
  bytes += introducer;
  bytes += params_;
  bytes += final_byte;
  const std::string params = params_;
  const bool prefix = alt_prefix_;
  const bool overflow = params_overflow_;
  Reset();
  const auto it = overflow ? table_.end() : table_.find(bytes);
  if (it != table_.end()) {
    EmitAfterPrefix(prefix, it->second.key, it->second.mods, it->second.ch);
    return;
  }
  if (introducer != "[") return;  // a sequence of no key
  if (final_byte == '~' && (params == "200" || params == "201")) {
    pasting_ = params == "200";  // the marks around pasted text
    return;
  }
  const bool private_marker = !params.empty() && params[0] >= '<' && params[0] <= '?';
  if (!overflow && !private_marker && final_byte == 'u') {
    FinishCsiU(params, prefix);
    return;
  }
  // Any other CSI sequence is no key: a report (device attributes, a mode
  // report, a cursor position) or a key the PC does not have.
  if (params.starts_with('?') && final_byte == 'u') keyboard_protocol_reported_ = true;
  if (params.starts_with('?') && final_byte == 'c') device_attributes_reported_ = true;
  if (!overflow) Report(bytes);
}

void KeyDecoder::FinishCsiU(const std::string& params, bool prefix) {
  if (params.find_first_not_of("0123456789;:") != std::string::npos) return;
  // "code[:alternates];modifiers[:event]": the key's code and the modifier
  // bits plus one; of those only Shift, Alt and Ctrl exist on the PC (Super,
  // Hyper, Meta and the lock states are left out).
  const long code = std::strtol(params.c_str(), nullptr, 10);
  unsigned mods = 0;
  if (const std::size_t semi = params.find(';'); semi != std::string::npos) {
    const long m = std::strtol(params.c_str() + semi + 1, nullptr, 10);
    if (m > 1) mods = static_cast<unsigned>(m - 1) & (kModShift | kModAlt | kModCtrl);
  }
  if (prefix) mods |= kModAlt;
  switch (code) {
    case 27: Emit(kEscKey); return;
    case 13: Emit(Translate(TermKey::Enter, mods)); return;
    case 9: Emit(Translate(TermKey::Tab, mods)); return;
    case 127:
    case 8: Emit(Translate(TermKey::Backspace, mods)); return;
    default: break;
  }
  if (FinishKeypadCode(code, mods)) return;
  if (code < 32 || code > 126) return;  // no PC key
  FinishCharCode(static_cast<char32_t>(code), mods);
}

bool KeyDecoder::FinishKeypadCode(long code, unsigned mods) {
  const bool alt = mods & kModAlt;
  const bool ctrl = mods & kModCtrl;
  // The keypad's own codes: digits, point and operators type (Num Lock on).
  static constexpr std::string_view kKeypad = "0123456789./*-+";
  if (code >= 57399 && code < 57399 + static_cast<long>(kKeypad.size())) {
    if (!alt && !ctrl) Emit(Char(static_cast<std::uint8_t>(kKeypad[static_cast<std::size_t>(code - 57399)])));
    return true;
  }
  if (code == 57414) {
    Emit(Translate(TermKey::Enter, mods));
    return true;
  }
  if (code == 57415 || code == 57416) {
    if (!alt && !ctrl) Emit(Char(code == 57415 ? '=' : ','));
    return true;
  }
  static constexpr TermKey kKeypadMoves[] = {TermKey::Left, TermKey::Right, TermKey::Up,    TermKey::Down,
                                             TermKey::PgUp, TermKey::PgDn,  TermKey::Home,  TermKey::End,
                                             TermKey::Ins,  TermKey::Del,   TermKey::Center};
  if (code >= 57417 && code <= 57427) {
    Emit(Translate(kKeypadMoves[code - 57417], mods));
    return true;
  }
  return false;
}

void KeyDecoder::FinishCharCode(char32_t ch, unsigned mods) {
  const bool alt = mods & kModAlt;
  const bool ctrl = mods & kModCtrl;
  if (alt) {
    Emit(TranslateChar(ch, true));
  } else if (ctrl) {
    // Ctrl with a letter is its control character (Ctrl+C is Ctrl-Break);
    // Ctrl+@ (Ctrl+2) and Ctrl+[ \ ] ^ _ as the PC has them.
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch >= 'a' && ch <= 'z') {
      Emit(TranslateChar(ch - 'a' + 1, false));
    } else if (ch == '2' || ch == '@' || ch == ' ') {
      Emit(TranslateChar(0, false));
    } else if (ch >= '[' && ch <= '_') {
      Emit(TranslateChar(ch - '@', false));
    }
  } else {
    if (mods & kModShift && ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    Emit(TranslateChar(ch, false));
  }
}

}  // namespace kdv
