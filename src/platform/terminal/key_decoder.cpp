#include "platform/terminal/key_decoder.h"

#include <array>
#include <cstdlib>

#include "platform/base/cp437.h"

namespace kdv {
namespace {

constexpr PcKey Char(std::uint8_t ch) { return {ch, 0, false}; }
constexpr PcKey Scan(std::uint8_t scan) { return {0, scan, false}; }
constexpr PcKey kEscKey = Char(27);

// Scan codes of the letter keys a-z on the US layout.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
};

constexpr std::size_t kMaxParams = 16;

// Alt wins over Ctrl, Ctrl over Shift, as the PC BIOS decides.
std::optional<PcKey> FunctionKey(int n, unsigned mods) {
  if (n > 10) return std::nullopt;  // F11 and F12 only exist on later keyboards' extended reads
  const int i = n - 1;
  if (mods & kModAlt) return Scan(static_cast<std::uint8_t>(104 + i));
  if (mods & kModCtrl) return Scan(static_cast<std::uint8_t>(94 + i));
  if (mods & kModShift) return Scan(static_cast<std::uint8_t>(84 + i));
  return Scan(static_cast<std::uint8_t>(59 + i));
}

}  // namespace

std::optional<PcKey> KeyDecoder::Translate(TermKey key, unsigned mods) {
  if (mods & kModMeta) mods = (mods & ~kModMeta) | kModAlt;
  const bool alt = mods & kModAlt;
  const bool ctrl = mods & kModCtrl;
  const bool shift = mods & kModShift;
  if (key <= TermKey::F12) return FunctionKey(static_cast<int>(key) + 1, mods);
  if (alt) return std::nullopt;  // Alt with a cursor or editing key: not on the PC
  switch (key) {
    case TermKey::Backspace: return Char(ctrl ? 127 : 8);
    case TermKey::Enter: return Char(ctrl ? 10 : 13);
    case TermKey::Tab:
      if (ctrl) return std::nullopt;
      return shift ? Scan(15) : Char(9);
    case TermKey::Center: return std::nullopt;
    default: break;
  }
  if (ctrl) {
    switch (key) {
      case TermKey::Left: return Scan(115);
      case TermKey::Right: return Scan(116);
      case TermKey::End: return Scan(117);
      case TermKey::PgDn: return Scan(118);
      case TermKey::Home: return Scan(119);
      case TermKey::PgUp: return Scan(132);
      default: return std::nullopt;
    }
  }
  // Shift with the cursor keys reads as the plain key.
  switch (key) {
    case TermKey::Home: return Scan(71);
    case TermKey::Up: return Scan(72);
    case TermKey::PgUp: return Scan(73);
    case TermKey::Left: return Scan(75);
    case TermKey::Right: return Scan(77);
    case TermKey::End: return Scan(79);
    case TermKey::Down: return Scan(80);
    case TermKey::PgDn: return Scan(81);
    case TermKey::Ins: return Scan(82);
    case TermKey::Del: return Scan(83);
    default: return std::nullopt;
  }
}

std::optional<PcKey> KeyDecoder::TranslateChar(char32_t ch, bool alt) {
  if (alt) {
    if (ch >= 'a' && ch <= 'z') return Scan(kLetterScan[ch - 'a']);
    if (ch >= 'A' && ch <= 'Z') return Scan(kLetterScan[ch - 'A']);
    if (ch >= '1' && ch <= '9') return Scan(static_cast<std::uint8_t>(120 + (ch - '1')));
    if (ch == '0') return Scan(129);
    if (ch == '-') return Scan(130);
    if (ch == '=') return Scan(131);
    return std::nullopt;
  }
  if (ch == 0) return Scan(3);  // Ctrl+@ is Ctrl+2 on the PC
  if (ch == 3) return PcKey{0, 0, true};
  if (ch == 8 || ch == 127) return Char(8);
  if (ch < 128) return Char(static_cast<std::uint8_t>(ch));
  const int code = UnicodeToCp437(ch);
  // Only the upper half: a typed arrow glyph must not become a control key.
  if (code < 128) return std::nullopt;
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
  if (state_ == State::kIdle) return 0;
  const std::uint64_t now = clock_.NowMs();
  const std::uint64_t due = since_ms_ + esc_delay_ms_;
  return now >= due ? 0 : static_cast<unsigned>(due - now);
}

void KeyDecoder::StartPending(State state) {
  state_ = state;
  since_ms_ = clock_.NowMs();
}

void KeyDecoder::ExpireIfDue() {
  if (state_ != State::kIdle && clock_.NowMs() >= since_ms_ + esc_delay_ms_) Resolve();
}

void KeyDecoder::Tick() { ExpireIfDue(); }

void KeyDecoder::Resolve() {
  switch (state_) {
    case State::kEsc:
      if (alt_prefix_) Emit(kEscKey);
      Emit(kEscKey);
      break;
    case State::kSs3:
      // Esc O alone is Alt+O, unless Alt came before it.
      if (params_.empty() && !alt_prefix_) Emit(TranslateChar('O', true));
      break;
    case State::kCsi:
    case State::kCsiBracket:
    case State::kIdle:
      break;  // an unfinished sequence is no key
  }
  Reset();
}

void KeyDecoder::Reset() {
  state_ = State::kIdle;
  params_.clear();
  alt_prefix_ = false;
}

void KeyDecoder::FeedBytes(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) FeedChar(DecodeUtf8(utf8, i));
}

void KeyDecoder::FeedKey(TermKey key, unsigned mods) {
  ExpireIfDue();
  if (state_ == State::kEsc) {
    if (alt_prefix_) Emit(kEscKey);
    mods |= kModAlt;
  }
  Reset();  // a recognised key ends any sequence of our own
  Emit(Translate(key, mods));
}

void KeyDecoder::FeedChar(char32_t ch) {
  ExpireIfDue();
  switch (state_) {
    case State::kIdle:
      if (ch == 27) {
        StartPending(State::kEsc);
      } else {
        Emit(TranslateChar(ch, false));
      }
      return;
    case State::kEsc:
      if (ch == 27) {
        if (alt_prefix_) Emit(kEscKey);
        alt_prefix_ = true;
        StartPending(State::kEsc);
      } else if (ch == '[') {
        StartPending(State::kCsi);
      } else if (ch == 'O') {
        StartPending(State::kSs3);
      } else {
        if (alt_prefix_) Emit(kEscKey);
        alt_prefix_ = false;
        state_ = State::kIdle;
        Emit(TranslateChar(ch, true));
      }
      return;
    case State::kCsi:
      if (ch == '[' && params_.empty()) {
        state_ = State::kCsiBracket;
        return;
      }
      if (ch >= 0x20 && ch <= 0x3F) {
        // A runaway sequence is swallowed to its end and then dropped.
        if (params_.size() >= kMaxParams) {
          params_ = "!";
        } else if (params_ != "!") {
          params_ += static_cast<char>(ch);
        }
        return;
      }
      if (ch >= 0x40 && ch <= 0x7E) {
        FinishCsi(static_cast<char>(ch));
        return;
      }
      break;
    case State::kCsiBracket:
      if (ch >= 'A' && ch <= 'E') {
        const bool alt = alt_prefix_;
        Reset();
        Emit(Translate(static_cast<TermKey>(static_cast<int>(TermKey::F1) + (ch - 'A')), alt ? kModAlt : 0));
        return;
      }
      break;
    case State::kSs3:
      if (ch >= '0' && ch <= '9' && params_.size() < 2) {
        params_ += static_cast<char>(ch);
        return;
      }
      if (ch >= 0x40 && ch <= 0x7E) {
        FinishSs3(static_cast<char>(ch));
        return;
      }
      break;
  }
  // Something that cannot continue the sequence: drop the sequence and take
  // the character on its own.
  Resolve();
  FeedChar(ch);
}

namespace {

// Parameters "n;m": the key number (default 1) and the modifier bits.
void ParseParams(const std::string& params, int& number, unsigned& mods) {
  number = 1;
  mods = 0;
  const std::size_t semi = params.find(';');
  const std::string first = params.substr(0, semi);
  if (!first.empty()) number = std::atoi(first.c_str());
  if (semi != std::string::npos) {
    const int m = std::atoi(params.c_str() + semi + 1);
    if (m > 1) mods = static_cast<unsigned>(m - 1);
  }
}

std::optional<TermKey> LetterKey(char final_byte) {
  switch (final_byte) {
    case 'A': return TermKey::Up;
    case 'B': return TermKey::Down;
    case 'C': return TermKey::Right;
    case 'D': return TermKey::Left;
    case 'E': return TermKey::Center;
    case 'F': return TermKey::End;
    case 'H': return TermKey::Home;
    case 'P': return TermKey::F1;
    case 'Q': return TermKey::F2;
    case 'R': return TermKey::F3;
    case 'S': return TermKey::F4;
    default: return std::nullopt;
  }
}

std::optional<TermKey> TildeKey(int number) {
  switch (number) {
    case 1: case 7: return TermKey::Home;
    case 2: return TermKey::Ins;
    case 3: return TermKey::Del;
    case 4: case 8: return TermKey::End;
    case 5: return TermKey::PgUp;
    case 6: return TermKey::PgDn;
    case 11: return TermKey::F1;
    case 12: return TermKey::F2;
    case 13: return TermKey::F3;
    case 14: return TermKey::F4;
    case 15: return TermKey::F5;
    case 17: return TermKey::F6;
    case 18: return TermKey::F7;
    case 19: return TermKey::F8;
    case 20: return TermKey::F9;
    case 21: return TermKey::F10;
    case 23: return TermKey::F11;
    case 24: return TermKey::F12;
    default: return std::nullopt;
  }
}

}  // namespace

void KeyDecoder::FinishCsi(char final_byte) {
  const std::string params = params_;
  const bool alt = alt_prefix_;
  Reset();
  int number = 1;
  unsigned mods = 0;
  ParseParams(params, number, mods);
  if (alt) mods |= kModAlt;
  std::optional<TermKey> key;
  if (final_byte == '~') {
    key = TildeKey(number);
  } else if (final_byte == 'Z') {
    key = TermKey::Tab;
    mods |= kModShift;
  } else if (params.find_first_not_of("0123456789;") == std::string::npos) {
    key = LetterKey(final_byte);
  }
  if (key) Emit(Translate(*key, mods));
}

void KeyDecoder::FinishSs3(char final_byte) {
  const std::string params = params_;
  const bool alt = alt_prefix_;
  Reset();
  unsigned mods = 0;
  if (!params.empty()) {
    const int m = std::atoi(params.c_str());
    if (m > 1) mods = static_cast<unsigned>(m - 1);
  }
  if (alt) mods |= kModAlt;
  if (final_byte == 'M') {
    Emit(Translate(TermKey::Enter, mods));
    return;
  }
  // The keypad in application mode.
  static constexpr std::string_view kKeypad = "*+,-./0123456789";
  if (final_byte >= 'j' && final_byte <= 'y') {
    const char ch = kKeypad[static_cast<std::size_t>(final_byte - 'j')];
    if (!(mods & kModAlt)) Emit(Char(static_cast<std::uint8_t>(ch)));
    return;
  }
  if (final_byte == 'X') {
    if (!(mods & kModAlt)) Emit(Char('='));
    return;
  }
  if (const auto key = LetterKey(final_byte)) Emit(Translate(*key, mods));
}

}  // namespace kdv
