#include "platform/terminal/terminal_queries.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/terminal/terminfo.h"
#include "platform/terminal/write_all.h"

namespace kdv {
namespace {

constexpr char kEsc = '\x1b';
// Longer sequences are no answer to these questions: given up, so that a
// lost terminator cannot swallow what is typed after it.
constexpr std::size_t kMaxAnswer = 128;

// A colour value as terminals write it ("rgb:ffff/0000/0000", "#ff0000"):
// only such characters are ever written back.
bool PlainColourValue(std::string_view value) {
  if (value.empty() || value.size() > 64) return false;
  for (char c : value) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
                    c == '/' || c == '#' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool TerminalAnswers::AllColours() const {
  for (const std::string& c : colours)
    if (c.empty()) return false;
  return true;
}

void AnswerScanner::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (seq_.empty()) {
      if (c == kEsc)
        seq_ = c;
      else
        other_ += c;
      continue;
    }
    if (seq_.size() == 1) {  // after the Esc
      if (c == '[' || c == ']') {
        seq_ += c;
      } else if (c == kEsc) {
        other_ += kEsc;  // Esc, then perhaps a sequence
      } else {
        other_ += seq_ + c;  // Alt and a key
        seq_.clear();
      }
      continue;
    }
    if (seq_[1] == '[') {
      const auto u = static_cast<unsigned char>(c);
      if (u >= 0x20 && u <= 0x3F && seq_.size() < kMaxAnswer) {
        seq_ += c;
      } else if (u >= 0x40 && u <= 0x7E) {
        seq_ += c;
        Finish();
      } else {
        // Not a sequence after all: what came is typed, the byte starts anew.
        other_ += seq_;
        seq_.clear();
        Feed(std::string_view(&c, 1));
      }
      continue;
    }
    // Inside an OSC string: up to BEL or ST (Esc \).
    if (c == '\a' || (c == '\\' && seq_.back() == kEsc)) {
      seq_ += c;
      Finish();
    } else if (seq_.back() == kEsc) {
      // An Esc that is no ST: the string was cut off; the Esc starts anew.
      seq_.clear();
      Feed(std::string_view("\x1b", 1));
      Feed(std::string_view(&c, 1));
    } else if (seq_.size() >= kMaxAnswer) {
      seq_.clear();  // dropped, a report of no interest
    } else {
      seq_ += c;
    }
  }
}

void AnswerScanner::Finish() {
  const std::string seq = std::move(seq_);
  seq_.clear();
  if (seq[1] == ']') {
    // "ESC ] 4 ; entry ; value" and its terminator; other strings are dropped.
    const std::size_t end = seq.back() == '\a' ? seq.size() - 1 : seq.size() - 2;
    const std::string_view body = std::string_view(seq).substr(2, end - 2);
    if (!body.starts_with("4;")) return;
    const std::size_t semi = body.find(';', 2);
    if (semi == std::string_view::npos) return;
    const std::string entry(body.substr(2, semi - 2));
    if (entry.empty() || entry.size() > 2 || entry.find_first_not_of("0123456789") != std::string::npos) return;
    const int n = std::atoi(entry.c_str());
    const std::string_view value = body.substr(semi + 1);
    if (n < 16 && PlainColourValue(value)) answers_.colours[static_cast<std::size_t>(n)] = value;
    return;
  }
  const char final_byte = seq.back();
  const std::string params = seq.substr(2, seq.size() - 3);
  if (params.empty() || params[0] != '?') {
    other_ += seq;  // a key
    return;
  }
  if (final_byte == 'u') answers_.keyboard_protocol = true;
  if (final_byte == 'c') answers_.device_attributes = true;
  if (final_byte == 'y' && params.back() == '$') {
    // "? mode ; state $"
    const std::size_t semi = params.find(';');
    if (semi == std::string::npos) return;
    answers_.modes[std::atoi(params.c_str() + 1)] = std::atoi(params.c_str() + semi + 1);
  }
  // Any other report is dropped.
}

std::string AnswerScanner::TakeOther(bool all) {
  if (all) {
    other_ += seq_;
    seq_.clear();
  }
  std::string out = std::move(other_);
  other_.clear();
  return out;
}

bool SpeaksAnsi() { return TerminfoString("cup").starts_with("\x1b["); }

bool HasAltModes() { return TerminfoString("smm") == "\x1b[?1034h"; }

std::string StartupQueries(bool modes, bool colours) {
  std::string q = "\x1b[?u";
  if (modes)
    for (int mode : kAltModes) q += "\x1b[?" + std::to_string(mode) + "$p";
  if (colours)
    for (int entry = 0; entry < 16; ++entry) q += "\x1b]4;" + std::to_string(entry) + ";?\x1b\\";
  return q + "\x1b[c";
}

TerminalAnswers AskTerminal(int in_fd, int out_fd, const std::string& queries, unsigned timeout_ms,
                            std::string& typed) {
  using Clock = std::chrono::steady_clock;
  AnswerScanner scanner;
  WriteAll(out_fd, queries);
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!scanner.Answers().device_attributes) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{in_fd, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    const ssize_t n = read(in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    scanner.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  typed = scanner.TakeOther(true);
  return scanner.Answers();
}

}  // namespace kdv
