/*
 * Collects tone starts and stops as timed intervals and turns them into a 16-bit WAV image. ToneOn
 * and ToneOff keep the finished intervals in order, and Render walks them, filling the gaps with
 * silence and passing blocks to a callback. Samples gathers those blocks in memory, while Write
 * encodes them into a temporary file that is renamed over the target at the end.
 */
#include "platform/speaker/wav_speaker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/speaker/square_wave.h"

namespace kdv {
namespace {

constexpr std::size_t kHeaderBytes = 44;
// The RIFF size fields are 32 bits wide.
constexpr std::uint64_t kMaxSamples = (0xFFFFFFFFull - kHeaderBytes) / 2;

// Low byte first, as WAV requires on any host: 22050 (0x5622) goes out as 22 56.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string Header(std::uint64_t samples) {
  const auto data_bytes = static_cast<std::uint32_t>(samples * 2);
  std::string h = "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so it is 36 plus the data. The cap of
  // kMaxSamples keeps this sum within 32 bits.
  Put32(h, static_cast<std::uint32_t>(kHeaderBytes - 8 + data_bytes));
  h += "WAVEfmt ";
  Put32(h, 16);
  Put16(h, 1);  // PCM
  Put16(h, 1);  // mono
  Put32(h, SquareWave::kRate);
  Put32(h, SquareWave::kRate * 2);
  Put16(h, 2);   // bytes per frame
  Put16(h, 16);  // bits per sample
  h += "data";
  Put32(h, data_bytes);
  return h;
}

bool WriteAll(int fd, const void* bytes, std::size_t len) {
  const char* p = static_cast<const char*>(bytes);
  while (len > 0) {
    const ssize_t n = write(fd, p, len);
    // A write may take only part of the bytes or be interrupted by a signal; the loop goes on from
    // the first byte not yet taken.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void WavSpeaker::ToneOn(unsigned hz, std::uint64_t now_ms) {
  // A tone still sounding is closed first, so the merge below sees it too: 440 Hz on at 100 and
  // again at 200 stays one tone from 100.
  if (on_) ToneOff(now_ms);
  on_ = true;
  on_hz_ = hz;
  on_ms_ = now_ms;
  // Off and on again at the same pitch within the clock's resolution (a
  // second beep straight after the first) is one unbroken tone, as on the
  // PC, where the pause between the two is a few microseconds.
  if (!tones_.empty() && tones_.back().hz == hz && now_ms <= tones_.back().end_ms + 1) {
    on_ms_ = tones_.back().start_ms;
    tones_.pop_back();
  }
}

void WavSpeaker::ToneOff(std::uint64_t now_ms) {
  if (!on_) return;
  on_ = false;
  // A tone with no length on the millisecond clock is dropped.
  if (now_ms > on_ms_) tones_.push_back({on_hz_, on_ms_, now_ms});
}

std::uint64_t WavSpeaker::TotalSamples() const {
  if (tones_.empty()) return 0;
  return std::min(SquareWave::SampleAt(tones_.back().end_ms - tones_.front().start_ms), kMaxSamples);
}

void WavSpeaker::Render(std::uint64_t total, const std::function<bool(const std::int16_t*, std::size_t)>& sink) const {
  SquareWave wave;
  std::vector<std::int16_t> buffer(8192);
  std::uint64_t at = 0;
  // Sample positions come from the times, not from summed lengths, so that
  // rounding never lets the recording drift from the clock.
  const auto fill_to = [&](std::uint64_t end, unsigned hz) {
    end = std::min(end, total);
    while (at < end) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(end - at, buffer.size()));
      wave.Render(hz, buffer.data(), n);
      if (!sink(buffer.data(), n)) return false;
      // Counts across calls, so each interval starts where the last one stopped. With 22050
      // samples a second, a hundred 1 ms steps end at 2205, where summed lengths of 22 would give
      // 2200.
      at += n;
    }
    return true;
  };
  const std::uint64_t origin = tones_.empty() ? 0 : tones_.front().start_ms;
  for (const Tone& t : tones_) {
    if (!fill_to(SquareWave::SampleAt(t.start_ms - origin), 0)) return;
    if (!fill_to(SquareWave::SampleAt(t.end_ms - origin), t.hz)) return;
  }
}

std::vector<std::int16_t> WavSpeaker::Samples() const {
  std::vector<std::int16_t> out;
  Render(TotalSamples(), [&](const std::int16_t* s, std::size_t n) {
    out.insert(out.end(), s, s + n);
    return true;
  });
  return out;
}

std::string WavSpeaker::CanWrite(const std::string& path) {
  struct stat st {};
  // The trial file would succeed beside a directory, but the rename in Write could not replace
  // one.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path + " ist ein Verzeichnis";
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return "kann " + path + " nicht anlegen: " + std::strerror(errno);
  close(fd);
  unlink(temp.c_str());
  return "";
}

std::string WavSpeaker::Write(const std::string& path) const {
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return "kann " + path + " nicht anlegen: " + std::strerror(errno);
  // mkstemp creates the file for its owner only. The umask can be read only by setting it, so it
  // is put straight back; a mask of 022 gives mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  // The header states the length ahead of the data, so the same total must go to Header and
  // Render.
  const std::uint64_t total = TotalSamples();
  const std::string header = Header(total);
  bool ok = WriteAll(fd, header.data(), header.size());
  int error = ok ? 0 : errno;
  if (ok) {
    Render(total, [&](const std::int16_t* s, std::size_t n) {
      std::string bytes;
      bytes.reserve(n * 2);
      for (std::size_t i = 0; i < n; ++i) Put16(bytes, static_cast<std::uint16_t>(s[i]));
      ok = WriteAll(fd, bytes.data(), bytes.size());
      if (!ok) error = errno;
      return ok;
    });
  }
  // Closing can report a late write error. An earlier error is kept, since it is the cause.
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return "kann " + path + " nicht schreiben: " + std::strerror(error != 0 ? error : EIO);
  }
  return "";
}

}  // namespace kdv
