#pragma once
// Turns the bytes a terminal sends (characters and escape sequences) into the
// keys a PC keyboard would deliver. No terminal I/O here: every character
// comes with the time it arrived, and the Esc delay is judged by those times.
#include <cstdint>
#include <deque>
#include <functional>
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
  // F3 with modifiers as "ESC [ 1 ; m R", which is also the shape of a
  // cursor position report: where the terminal does not send its F3 so, such
  // a sequence is a report and no key.
  bool modified_f3_as_csi_r = true;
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

  // Like the PC's keyboard buffer, at most `keys` keys wait: a key that
  // comes while they are there is lost, but a Ctrl-Break and text the
  // terminal marks as pasted ("ESC [ 200 ~" ... "ESC [ 201 ~") are never
  // lost. Unbounded unless set.
  void SetBufferKeys(std::size_t keys) { buffer_keys_ = keys; }
  // True between the marks of a paste.
  bool Pasting() const { return pasting_; }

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
  // Inside a control string nothing waits for time.
  bool Pending() const { return state_ != State::kIdle && state_ != State::kString; }
  // Milliseconds until the pending input is decided (0 when nothing waits).
  unsigned MsUntilDecided() const;
  // Forgets an Esc or a key sequence that waits for what follows, as if it
  // had never come (a control string being read goes on).
  void DropPending() {
    if (Pending()) Reset();
  }

  // Answers of the terminal seen among the keys: to the query of the kitty
  // keyboard protocol ("ESC [ ? flags u") and to the device attributes
  // request ("ESC [ ? ... c"), which every terminal answers.
  bool KeyboardProtocolReported() const { return keyboard_protocol_reported_; }
  bool DeviceAttributesReported() const { return device_attributes_reported_; }
  void ForgetReports() { keyboard_protocol_reported_ = device_attributes_reported_ = false; }

  // Terminal reports are never keys: control strings (OSC "ESC ]", DCS
  // "ESC P", APC "ESC _", PM "ESC ^", SOS "ESC X", up to ST "ESC \"; OSC
  // also up to BEL) and CSI sequences no key uses (device attributes,
  // mode reports "CSI ? ... $ y", cursor position reports, any with a
  // private marker) are read and dropped. A control string longer than
  // kMaxReportChars is given up there, so that a lost terminator cannot
  // swallow the keys that follow for long; Esc and Ctrl-C end one at once.
  static constexpr std::size_t kMaxReportChars = 4096;
  // Each whole report (from its ESC to its terminator, as ASCII; control
  // strings longer than kMaxReportChars are not passed) goes to `sink`
  // before it is dropped, for whoever asked the terminal something.
  using ReportSink = std::function<void(std::string_view report)>;
  void SetReportSink(ReportSink sink) { report_sink_ = std::move(sink); }

  // The PC key for a named key with modifiers, or none when the PC has no such key.
  static std::optional<PcKey> Translate(TermKey key, unsigned mods, char ch = 0);
  // The PC key for a character, typed with or without Alt.
  static std::optional<PcKey> TranslateChar(char32_t ch, bool alt);

 private:
  // kStringStart: "ESC P" and the like, which are Alt keys unless more
  // follows within the Esc delay; kString: inside a control string.
  enum class State { kIdle, kEsc, kCsi, kCsiBracket, kSs3, kStringStart, kString };

  void Emit(std::optional<PcKey> key) {
    if (key && (out_.size() < buffer_keys_ || key->ctrl_break || pasting_)) out_.push_back(*key);
  }
  // A key that followed an Esc prefix: Alt with it where the PC has that
  // key, otherwise Esc and then the key, as the keyboard buffer would hold them.
  void EmitAfterPrefix(bool prefix, TermKey key, unsigned mods, char ch = 0);
  // Alt with a character (Esc and the character where the PC has no such key).
  void EmitAltChar(char32_t ch, bool prefix);
  void ExpireIfDue(std::uint64_t at_ms);
  void Resolve();  // decides the pending state as if time ran out
  void Reset();    // forgets the pending state
  void StartPending(State state, std::uint64_t at_ms);
  // The character after an Esc: a sequence's introducer, another Esc or an Alt key.
  void FeedAfterEsc(char32_t ch, std::uint64_t at_ms);
  // A character inside "ESC [": false when it cannot continue the sequence.
  bool FeedCsi(char32_t ch);
  // A character inside a control string.
  void FeedString(char32_t ch, std::uint64_t at_ms);
  void StartString(char introducer);
  void Report(std::string_view report) {
    if (report_sink_) report_sink_(report);
  }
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
  std::string params_;            // parameter bytes of a CSI or SS3 sequence
  bool params_overflow_ = false;  // more parameter bytes came than are kept
  bool alt_prefix_ = false;       // an Esc came before the sequence's own Esc
  std::string report_;            // the control string read so far
  bool string_ended_ = false;     // the pending Esc ended a control string: a backslash after it is ST
  ReportSink report_sink_;
  std::size_t buffer_keys_ = static_cast<std::size_t>(-1);
  bool pasting_ = false;
  bool keyboard_protocol_reported_ = false;
  bool device_attributes_reported_ = false;
  std::deque<PcKey> out_;
};

}  // namespace kdv
