// Prints the tones found in a recording, one line each: start in ms, length
// in ms, pitch in Hz, longest half period in ms.
//   kdv_tones FILE.wav            a WAV file (mono, 16-bit)
//   kdv_tones FILE.raw RATE       raw signed 16-bit little-endian mono samples
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/tone_analysis.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kdv_tones FILE.wav | FILE.raw RATE\n");
    return 2;
  }
  kdv::test::Recording r;
  if (argc >= 3) {
    r.rate = static_cast<unsigned>(std::atoi(argv[2]));
    FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "kdv_tones: cannot open %s\n", argv[1]);
      return 1;
    }
    for (int lo, hi; (lo = std::fgetc(f)) != EOF && (hi = std::fgetc(f)) != EOF;) {
      r.samples.push_back(static_cast<std::int16_t>(lo | hi << 8));
    }
    std::fclose(f);
  } else {
    std::string error;
    r = kdv::test::ReadWav(argv[1], error);
    if (!error.empty()) {
      std::fprintf(stderr, "kdv_tones: %s\n", error.c_str());
      return 1;
    }
  }
  for (const auto& t : kdv::test::FindTones(r.samples, r.rate)) {
    std::printf("%.1f %.1f %.2f %.2f\n", t.start_ms, t.length_ms, t.hz, t.longest_half_period_ms);
  }
  return 0;
}
