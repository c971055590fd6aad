#pragma once
// A speaker that records: the tones with their times, written as a WAV file
// (mono, 16-bit PCM) when asked. The recording runs from the first tone's
// start to the last one's end; the time between tones is silence, and tones
// at the same pitch that follow each other without a pause (none longer than
// the clock's millisecond) are one unbroken sound.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host.h"

namespace kdv {

class WavSpeaker : public Speaker {
 public:
  void ToneOn(unsigned hz, std::uint64_t now_ms) override;
  void ToneOff(std::uint64_t now_ms) override;

  // All samples of the recording (a tone still sounding is left out).
  std::vector<std::int16_t> Samples() const;
  // Writes the recording to path, replacing a file there only when the new
  // one is complete. Returns the reason it could not, empty on success.
  std::string Write(const std::string& path) const;
  // Whether Write(path) could create its file there now: the reason it could
  // not, empty when it can. Leaves nothing behind.
  static std::string CanWrite(const std::string& path);

 private:
  struct Tone {
    unsigned hz;
    std::uint64_t start_ms;
    std::uint64_t end_ms;
  };
  std::uint64_t TotalSamples() const;
  // Hands the samples on in pieces, in order, total of them in all.
  void Render(std::uint64_t total, const std::function<bool(const std::int16_t*, std::size_t)>& sink) const;

  std::vector<Tone> tones_;  // finished tones, in order
  bool on_ = false;
  unsigned on_hz_ = 0;
  std::uint64_t on_ms_ = 0;
};

}  // namespace kdv
