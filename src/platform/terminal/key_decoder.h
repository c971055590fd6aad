#pragma once
// Turns what a terminal delivers (characters, escape sequences, keys the
// terminal library already recognised) into the keys a PC keyboard would
// deliver. No terminal I/O here: time comes from the injected clock.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host/host.h"

namespace kdv {

// Logical keys the terminal side can name.
enum class TermKey : std::uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
  Center,  // keypad 5 without Num Lock
  Backspace, Enter, Tab,
};

// Modifier bits, as xterm encodes them (parameter value minus one).
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModAlt = 2;
inline constexpr unsigned kModCtrl = 4;
inline constexpr unsigned kModMeta = 8;  // treated as Alt

class KeyDecoder {
 public:
  static constexpr unsigned kEscDelayMs = 25;

  explicit KeyDecoder(Clock& clock, unsigned esc_delay_ms = kEscDelayMs)
      : clock_(clock), esc_delay_ms_(esc_delay_ms) {}

  // One character from the terminal: a byte below 128 or a Unicode code point.
  void FeedChar(char32_t ch);
  // UTF-8 bytes, each decoded character fed in turn.
  void FeedBytes(std::string_view utf8);
  // A key the terminal library recognised, with its modifiers.
  void FeedKey(TermKey key, unsigned mods = 0);
  // Lets time pass: an Esc that waited long enough becomes the Esc key.
  void Tick();

  bool HasKey() const { return !out_.empty(); }
  PcKey PopKey();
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

  // The PC key for a named key with modifiers, or none when the PC has no such key.
  static std::optional<PcKey> Translate(TermKey key, unsigned mods);
  // The PC key for a character, typed with or without Alt.
  static std::optional<PcKey> TranslateChar(char32_t ch, bool alt);

 private:
  enum class State { kIdle, kEsc, kCsi, kCsiBracket, kSs3 };

  void Emit(std::optional<PcKey> key) {
    if (key) out_.push_back(*key);
  }
  void ExpireIfDue();
  void Resolve();  // decides the pending state as if time ran out
  void Reset();    // forgets the pending state
  void StartPending(State state);
  void FinishCsi(char final_byte);
  void FinishSs3(char final_byte);

  Clock& clock_;
  unsigned esc_delay_ms_;
  State state_ = State::kIdle;
  std::uint64_t since_ms_ = 0;
  std::string params_;  // parameter bytes of a CSI or SS3 sequence
  bool alt_prefix_ = false;  // an Esc came before the sequence's own Esc
  std::deque<PcKey> out_;
};

}  // namespace kdv
