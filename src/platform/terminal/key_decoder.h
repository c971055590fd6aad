#pragma once
// Turns the bytes a terminal sends (characters and escape sequences) into the
// keys a PC keyboard would deliver. No terminal I/O here: every character
// comes with the time it arrived, and the Esc delay is judged by those times.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

namespace kdv {

// Logical keys the terminal side can name.
enum class TermKey : std::uint8_t {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  Center,  // keypad 5 without Num Lock
  Backspace,
  Enter,
  Tab,
  Typed,  // a key of the numeric keypad that types a character (Num Lock on)
};

// Modifier bits, as xterm encodes them (parameter value minus one).
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModAlt = 2;
inline constexpr unsigned kModCtrl = 4;
inline constexpr unsigned kModMeta = 8;  // treated as Alt

// One escape sequence a terminal sends for a key. ch: the character of a
// TermKey::Typed key.
struct KeySequence {
  std::string bytes;
  TermKey key;
  unsigned mods = 0;
  char ch = 0;
};

// Which numbering of the function keys the terminal uses.
struct KeyTableOptions {
  // F11-F20 as sent by a VT220 keyboard ("ESC [23~" ... "ESC [34~") stand
  // for Shift+F1-F10, as on rxvt, PuTTY, the Linux console and the VT220.
  bool shifted_function_keys_from_f11 = false;
};

// The one table of key sequences: xterm's keys with and without modifiers in
// CSI and SS3 spelling, the keypad in application mode, the Linux console's
// F1-F5 and rxvt's modified keys.
std::vector<KeySequence> KeySequences(const KeyTableOptions& options = {});

class KeyDecoder {
 public:
  static constexpr unsigned kEscDelayMs = 25;

  // own: what the terminal itself names for its keys (its terminfo entry);
  // these add to the table but never replace an entry of it.
  explicit KeyDecoder(Clock& clock, unsigned esc_delay_ms = kEscDelayMs, const KeyTableOptions& options = {},
                      const std::vector<KeySequence>& own = {});

  // One character from the terminal that arrived at at_ms: a byte below 128
  // or a Unicode code point.
  void FeedChar(char32_t ch, std::uint64_t at_ms);
  void FeedChar(char32_t ch) { FeedChar(ch, clock_.NowMs()); }
  // UTF-8 bytes that arrived together, each decoded character fed in turn.
  void FeedBytes(std::string_view utf8, std::uint64_t at_ms);
  void FeedBytes(std::string_view utf8) { FeedBytes(utf8, clock_.NowMs()); }
  // Lets time pass: an Esc that waited long enough becomes the Esc key.
  void Tick();

  bool HasKey() const { return !out_.empty(); }
  std::size_t Queued() const { return out_.size(); }
  PcKey PopKey();
  // Takes out the first Ctrl-Break and every key before it; false when none waits.
  bool TakeBreak();
  // True when a Ctrl-C waits among the decoded keys.
  bool HasBreak() const {
    for (const PcKey& key : out_)
      if (key.ctrl_break) return true;
    return false;
  }
  // True while an Esc (or the start of a sequence) waits for what follows.
  bool Pending() const { return state_ != State::kIdle; }
  // Milliseconds until the pending input is decided (0 when nothing waits).
  unsigned MsUntilDecided() const;

  // Answers of the terminal seen among the keys: to the query of the kitty
  // keyboard protocol ("ESC [ ? flags u") and to the device attributes
  // request ("ESC [ ? ... c"), which every terminal answers.
  bool KeyboardProtocolReported() const { return keyboard_protocol_reported_; }
  bool DeviceAttributesReported() const { return device_attributes_reported_; }
  void ForgetReports() { keyboard_protocol_reported_ = device_attributes_reported_ = false; }

  // The PC key for a named key with modifiers, or none when the PC has no such key.
  static std::optional<PcKey> Translate(TermKey key, unsigned mods, char ch = 0);
  // The PC key for a character, typed with or without Alt.
  static std::optional<PcKey> TranslateChar(char32_t ch, bool alt);

 private:
  enum class State { kIdle, kEsc, kCsi, kCsiBracket, kSs3 };

  void Emit(std::optional<PcKey> key) {
    if (key) out_.push_back(*key);
  }
  // A key that followed an Esc prefix: Alt with it where the PC has that
  // key, otherwise Esc and then the key, as the keyboard buffer would hold them.
  void EmitAfterPrefix(bool prefix, TermKey key, unsigned mods, char ch = 0);
  void ExpireIfDue(std::uint64_t at_ms);
  void Resolve();  // decides the pending state as if time ran out
  void Reset();    // forgets the pending state
  void StartPending(State state, std::uint64_t at_ms);
  // The character after an Esc: a sequence's introducer, another Esc or an Alt key.
  void FeedAfterEsc(char32_t ch, std::uint64_t at_ms);
  // A character inside "ESC [": false when it cannot continue the sequence.
  bool FeedCsi(char32_t ch);
  void Finish(std::string_view introducer, char final_byte);
  // A key of the kitty keyboard protocol: "ESC [ code ; modifiers u".
  void FinishCsiU(const std::string& params, bool prefix);
  // The keypad's own codes of that protocol: false for a code outside them.
  bool FinishKeypadCode(long code, unsigned mods);
  // A printable character of that protocol, with its modifiers.
  void FinishCharCode(char32_t ch, unsigned mods);

  Clock& clock_;
  unsigned esc_delay_ms_;
  std::map<std::string, KeySequence, std::less<>> table_;
  State state_ = State::kIdle;
  std::uint64_t since_ms_ = 0;
  std::string params_;       // parameter bytes of a CSI or SS3 sequence
  bool alt_prefix_ = false;  // an Esc came before the sequence's own Esc
  bool keyboard_protocol_reported_ = false;
  bool device_attributes_reported_ = false;
  std::deque<PcKey> out_;
};

}  // namespace kdv
