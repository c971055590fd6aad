#include "platform/terminal/terminal_speaker.h"

#include <cstring>

namespace kdv {

std::optional<SpeakerChoice> ParseSpeakerChoice(const char* value) {
  if (value == nullptr || value[0] == '\0' || std::strcmp(value, "auto") == 0) return SpeakerChoice{};
  if (std::strcmp(value, "bell") == 0) return SpeakerChoice{SpeakerKind::kBell, ""};
  if (std::strcmp(value, "audio") == 0) return SpeakerChoice{SpeakerKind::kAudio, ""};
  if (std::strcmp(value, "off") == 0) return SpeakerChoice{SpeakerKind::kOff, ""};
  if (std::strncmp(value, "wav:", 4) == 0 && value[4] != '\0') return SpeakerChoice{SpeakerKind::kWav, value + 4};
  return std::nullopt;
}

bool RemoteSession(const char* ssh_connection, const char* ssh_tty, const char* pulse_server) {
  const auto set = [](const char* v) { return v != nullptr && v[0] != '\0'; };
  return (set(ssh_connection) || set(ssh_tty)) && !set(pulse_server);
}

TerminalSpeaker::TerminalSpeaker(SpeakerChoice choice, bool remote_session, std::string client_name,
                                 std::string library)
    : choice_(std::move(choice)),
      try_server_(choice_.kind == SpeakerKind::kAudio || (choice_.kind == SpeakerKind::kAuto && !remote_session)),
      server_(std::move(client_name), std::move(library)) {}

void TerminalSpeaker::ToneOn(unsigned hz, std::uint64_t now_ms) {
  switch (choice_.kind) {
    case SpeakerKind::kOff: return;
    case SpeakerKind::kWav: sounding_ = &wav_; break;
    case SpeakerKind::kBell: sounding_ = &bell_; break;
    case SpeakerKind::kAuto:
    case SpeakerKind::kAudio:
      // Asked at every tone: a server that goes away leaves the bell.
      sounding_ = try_server_ && server_.Available() ? static_cast<Speaker*>(&server_) : &bell_;
      break;
  }
  sounding_->ToneOn(hz, now_ms);
}

void TerminalSpeaker::ToneOff(std::uint64_t now_ms) {
  if (sounding_ != nullptr) sounding_->ToneOff(now_ms);
  sounding_ = nullptr;
}

std::string TerminalSpeaker::Finish() {
  if (finished_) return "";
  finished_ = true;
  if (choice_.kind == SpeakerKind::kWav) {
    const std::string why = wav_.Write(choice_.wav_path);
    return why.empty() ? "" : "Lautsprecher: " + why;
  }
  if (choice_.kind == SpeakerKind::kAudio) {
    const std::string why = server_.Reason();
    if (!why.empty()) return "Lautsprecher: " + why + " (Glocke)";
  }
  return "";
}

}  // namespace kdv
