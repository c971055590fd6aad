#pragma once
// A speaker that plays the tones through the host's sound server. It talks
// the PulseAudio protocol through libpulse-simple, which PulseAudio and
// PipeWire's PulseAudio service both answer. The library is opened, and the
// server connected, only when the first tone is to sound; the program does
// not link against it and runs the same where it is missing.
//
// The tones play in real time: a thread of its own renders the square wave
// from the moments of the tone-on and tone-off calls (taken on the steady
// clock when they happen) and hands it to the server a few milliseconds at a
// time, so that a tone lasts exactly as long as the program keeps it on.
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/host.h"

namespace kdv {

inline constexpr const char* kSoundServerLibrary = "libpulse-simple.so.0";

class SoundServerSpeaker : public Speaker {
 public:
  explicit SoundServerSpeaker(std::string client_name, std::string library = kSoundServerLibrary);
  ~SoundServerSpeaker() override;
  SoundServerSpeaker(const SoundServerSpeaker&) = delete;
  SoundServerSpeaker& operator=(const SoundServerSpeaker&) = delete;

  // True while tones reach the server. The first call opens the library and
  // connects, waiting a short while for the server's answer.
  bool Available();
  // Only while Available(); the times given are not used (see above).
  void ToneOn(unsigned hz, std::uint64_t now_ms) override;
  void ToneOff(std::uint64_t now_ms) override;
  // Why the server cannot be used (empty while it can, or before the first
  // Available()).
  std::string Reason() const;

  struct State;  // shared with the audio thread

 private:
  std::string client_name_;
  std::string library_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kdv
