#pragma once
// Finds the tones in a recording of 16-bit mono samples by measuring them:
// a tone is where the amplitude stands above a threshold (a pause shorter
// than gap_ms does not end it), its pitch comes from its zero crossings.
// Header only: the unit tests and the end-to-end tool kdv_tones share it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kdv::test {

struct HeardTone {
  double start_ms = 0;
  double length_ms = 0;
  double hz = 0;
  double longest_half_period_ms = 0;  // the longest time between two crossings
};

inline std::vector<HeardTone> FindTones(const std::vector<std::int16_t>& s, unsigned rate, int threshold = 1000,
                                        double gap_ms = 3.0) {
  std::vector<HeardTone> out;
  const auto gap = static_cast<std::size_t>(gap_ms * rate / 1000);
  const auto loud = [&](std::size_t i) { return std::abs(static_cast<int>(s[i])) >= threshold; };
  std::size_t i = 0;
  while (i < s.size()) {
    if (!loud(i)) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    std::size_t last = i;
    for (std::size_t j = i + 1; j < s.size() && j <= last + gap; ++j) {
      if (loud(j)) last = j;
    }
    // Crossings: where the sign flips between samples beyond the threshold.
    std::vector<std::size_t> crossings;
    int sign = 0;
    for (std::size_t j = begin; j <= last; ++j) {
      const int v = s[j];
      const int now = v >= threshold ? 1 : v <= -threshold ? -1 : sign;
      if (sign != 0 && now != sign) crossings.push_back(j);
      sign = now;
    }
    HeardTone t;
    t.start_ms = 1000.0 * static_cast<double>(begin) / rate;
    t.length_ms = 1000.0 * static_cast<double>(last + 1 - begin) / rate;
    if (crossings.size() >= 3) {
      const double span = static_cast<double>(crossings.back() - crossings.front()) / rate;
      t.hz = static_cast<double>(crossings.size() - 1) / 2 / span;
      std::size_t longest = 0;
      for (std::size_t k = 1; k < crossings.size(); ++k) {
        longest = std::max(longest, crossings[k] - crossings[k - 1]);
      }
      t.longest_half_period_ms = 1000.0 * static_cast<double>(longest) / rate;
    }
    out.push_back(t);
    i = last + 1;
  }
  return out;
}

struct Recording {
  unsigned rate = 0;
  std::vector<std::int16_t> samples;
};

// Reads a WAV file of mono 16-bit PCM; sets error and returns nothing else.
inline Recording ReadWav(const std::string& path, std::string& error) {
  Recording r;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "cannot open " + path;
    return r;
  }
  std::vector<unsigned char> bytes;
  unsigned char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  const auto u16 = [&](std::size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (bytes.size() < 44 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
      std::string(bytes.begin() + 8, bytes.begin() + 16) != "WAVEfmt " || u16(20) != 1 || u16(22) != 1 ||
      u16(34) != 16 || std::string(bytes.begin() + 36, bytes.begin() + 40) != "data") {
    error = path + " is not a mono 16-bit PCM WAV file";
    return r;
  }
  if (u32(4) != bytes.size() - 8 || u32(40) != bytes.size() - 44) {
    error = path + ": the sizes in the header do not match the file";
    return r;
  }
  r.rate = u32(24);
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) r.samples.push_back(static_cast<std::int16_t>(u16(at)));
  return r;
}

}  // namespace kdv::test
