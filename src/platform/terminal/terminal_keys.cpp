#include "platform/terminal/terminal_keys.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/terminal/terminfo.h"
#include "platform/terminal/write_all.h"

namespace kdv {
namespace {

constexpr std::size_t kReadChunk = 256;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0;
}

}  // namespace

std::vector<KeySequence> TerminfoKeySequences() {
  struct Named {
    const char* cap;
    TermKey key;
    unsigned mods;
  };
  static constexpr Named kNamed[] = {
      {"kf1", TermKey::F1, 0},     {"kf2", TermKey::F2, 0},      {"kf3", TermKey::F3, 0},
      {"kf4", TermKey::F4, 0},     {"kf5", TermKey::F5, 0},      {"kf6", TermKey::F6, 0},
      {"kf7", TermKey::F7, 0},     {"kf8", TermKey::F8, 0},      {"kf9", TermKey::F9, 0},
      {"kf10", TermKey::F10, 0},   {"kcuu1", TermKey::Up, 0},    {"kcud1", TermKey::Down, 0},
      {"kcub1", TermKey::Left, 0}, {"kcuf1", TermKey::Right, 0}, {"khome", TermKey::Home, 0},
      {"kend", TermKey::End, 0},   {"kich1", TermKey::Ins, 0},   {"kdch1", TermKey::Del, 0},
      {"kpp", TermKey::PgUp, 0},   {"knp", TermKey::PgDn, 0},    {"kcbt", TermKey::Tab, kModShift},
      {"kent", TermKey::Enter, 0},
  };
  std::vector<KeySequence> own;
  for (const auto& n : kNamed) {
    const std::string s = TerminfoString(n.cap);
    // Only escape sequences reach the decoder's table; others are characters.
    if (s.size() >= 3 && s[0] == '\x1b' && (s[1] == '[' || s[1] == 'O')) own.push_back({s, n.key, n.mods});
  }
  return own;
}

KeyTableOptions TerminfoKeyTableOptions() {
  KeyTableOptions options;
  options.shifted_function_keys_from_f11 = TerminfoString("kf13") == "\x1b[25~";
  // "ESC [ 1 ; 2 R" is Shift+F3 where the entry says so (xterm, tmux, VTE);
  // elsewhere it can only be a cursor position report.
  options.modified_f3_as_csi_r = false;
  for (const char* cap : {"kf15", "kf27", "kf39", "kf51"}) {
    const std::string s = TerminfoString(cap);
    if (s.starts_with("\x1b[1;") && s.ends_with('R')) options.modified_f3_as_csi_r = true;
  }
  return options;
}

TerminalKeys::TerminalKeys(TerminalSignals& signals, Clock& clock, int input_fd, std::function<void()> service)
    : signals_(signals),
      clock_(clock),
      input_fd_(input_fd),
      service_(std::move(service)),
      decoder_(clock, KeyDecoder::kEscDelayMs, TerminfoKeyTableOptions(), TerminfoKeySequences()) {
  decoder_.SetBufferKeys(kBufferKeys);
}

void TerminalKeys::Unread(const std::string& bytes) {
  const std::uint64_t now = clock_.NowMs();
  for (const char c : bytes) FeedByte(static_cast<unsigned char>(c), now);
  DropHeld();
}

int TerminalKeys::WatchFd() const { return eof_ || Full() ? -1 : input_fd_; }

void TerminalKeys::FeedByte(unsigned char byte, std::uint64_t at_ms) {
  if (byte < 0x80) {
    mb_ = std::mbstate_t{};  // an unfinished character is dropped
    decoder_.FeedChar(byte, at_ms);
    return;
  }
  wchar_t wc = 0;
  const char c = static_cast<char>(byte);
  const std::size_t r = std::mbrtowc(&wc, &c, 1, &mb_);
  if (r == static_cast<std::size_t>(-2)) return;  // more bytes to come
  if (r == static_cast<std::size_t>(-1)) {
    mb_ = std::mbstate_t{};
    return;
  }
  decoder_.FeedChar(static_cast<char32_t>(wc), at_ms);
}

void TerminalKeys::Gather() {
  // Everything that has come is decoded now: keys that find the buffer full
  // are lost as they come, not when the program gets round to them.
  // A bounded number of reads, so that a flood cannot hold the program here.
  for (int reads = 0; reads < 64 && !eof_ && !Full() && Readable(input_fd_); ++reads) {
    char buf[kReadChunk];
    const ssize_t n = read(input_fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    if (n <= 0) {
      eof_ = true;  // the terminal is gone; its hang-up signal ends the program
      break;
    }
    const std::uint64_t now = clock_.NowMs();
    for (ssize_t i = 0; i < n; ++i) FeedByte(static_cast<unsigned char>(buf[i]), now);
    DropHeld();
  }
  decoder_.Tick();
  DropHeld();
}

void TerminalKeys::DropHeld() {
  if (!held_ || !held_()) return;
  // Ctrl-Break is kept (it may sit behind dropped keys); everything else goes.
  bool brk = false;
  while (decoder_.HasKey()) brk = decoder_.PopKey().ctrl_break || brk;
  if (brk) signals_.RaiseBreak();
}

void TerminalKeys::DropTyped() {
  bool brk = false;
  char buf[256];
  while (!eof_ && Readable(input_fd_)) {
    const ssize_t n = read(input_fd_, buf, sizeof buf);
    if (n <= 0) {
      eof_ = n == 0;
      break;
    }
    brk = brk || std::memchr(buf, '\x03', static_cast<std::size_t>(n)) != nullptr;
  }
  decoder_.DropPending();
  mb_ = std::mbstate_t{};
  while (decoder_.HasKey()) brk = decoder_.PopKey().ctrl_break || brk;
  if (brk) decoder_.FeedChar(0x03, clock_.NowMs());  // stays the first key, for a running command too
}

bool TerminalKeys::Ready() {
  Gather();
  return decoder_.HasKey();
}

PcKey TerminalKeys::WaitKey() {
  for (;;) {
    if (service_) service_();
    if (signals_.TakeBreak()) return PcKey{0, 0, true};
    if (Ready()) return decoder_.PopKey();
    if (signals_.BreakPending()) continue;
    const int timeout = decoder_.Pending() ? std::max(1, static_cast<int>(decoder_.MsUntilDecided())) : -1;
    signals_.Wait(WatchFd(), timeout);
  }
}

bool TerminalKeys::TakeBreak() {
  if (service_) service_();
  Gather();
  return decoder_.TakeBreak();
}

bool TerminalKeys::KeysQueued() { return Ready(); }

bool TerminalKeys::BreakPending() {
  if (signals_.BreakPending()) return true;
  // A Ctrl-C typed at the terminal waits among the keys, perhaps behind others.
  Gather();
  return decoder_.HasBreak();
}

bool TerminalKeys::KeyAvailable() {
  if (service_) service_();
  if (signals_.BreakPending()) return true;
  if (Ready()) return true;
  while (decoder_.Pending()) {
    signals_.Wait(WatchFd(), std::max(1, static_cast<int>(decoder_.MsUntilDecided())));
    if (signals_.BreakPending()) return true;
    if (Ready()) return true;
  }
  return signals_.BreakPending();
}

}  // namespace kdv
