#include "platform/speaker/sound_server_speaker.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/speaker/square_wave.h"

namespace kdv {
namespace {

// The few parts of libpulse-simple's documented interface used here,
// declared here so that building needs none of its headers.
struct PaStreamFormat {
  int sample_format;  // pa_sample_format_t
  std::uint32_t rate;
  std::uint8_t channels;
};
struct PaBufferAttr {
  std::uint32_t maxlength, tlength, prebuf, minreq, fragsize;
};
constexpr int kPaSampleS16le = 3;
constexpr int kPaStreamPlayback = 1;
constexpr std::uint32_t kPaDefault = 0xFFFFFFFFu;
using PaSimpleNew = void* (*)(const char* server, const char* name, int direction, const char* device,
                              const char* stream_name, const PaStreamFormat* format, const void* channel_map,
                              const PaBufferAttr* attr, int* error);
using PaSimpleWrite = int (*)(void* s, const void* data, std::size_t bytes, int* error);
using PaSimpleDrain = int (*)(void* s, int* error);
using PaSimpleFree = void (*)(void* s);
using PaStrerror = const char* (*)(int error);

// How long the first tone waits for the server's answer before the bell
// takes over for good.
constexpr auto kConnectWait = std::chrono::milliseconds(300);
// How far the rendered sound runs behind the calls: the server starts to
// play once this much is buffered. Small enough not to be heard as a delay,
// large enough that a late wake-up of the thread leaves no gap.
constexpr unsigned kLeadMs = 30;
constexpr unsigned kStepMs = 5;  // how often the thread renders while sound is playing
// After this long without a tone the thread stops feeding the server (which
// then pauses) and sleeps until the next tone.
constexpr unsigned kIdleAfterMs = 300;
// The most the rendering may fall behind the clock before it skips ahead.
constexpr unsigned kMaxLagMs = 250;

constexpr std::int64_t kJoinUs = 1000;

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint32_t Bytes(unsigned ms) { return static_cast<std::uint32_t>(SquareWave::SampleAt(ms) * 2); }

bool IsSocket(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The server to connect to: the library's own choice where PULSE_SERVER
// names one, else the user's or the system's socket where it exists. Naming
// the socket keeps the library from starting a server of its own when none
// runs (one that would outlive this program).
std::optional<std::string> ServerAddress(std::string& reason) {
  const char* named = std::getenv("PULSE_SERVER");
  if (named != nullptr && named[0] != '\0') return std::string();
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] != '\0' && IsSocket(std::string(runtime) + "/pulse/native")) {
    return "unix:" + std::string(runtime) + "/pulse/native";
  }
  if (IsSocket("/run/pulse/native")) return std::string("unix:/run/pulse/native");
  // Neither PULSE_SERVER nor a socket: the README's troubleshooting says where to look.
  reason = "kein Soundserver erreichbar";
  return std::nullopt;
}

}  // namespace

struct SoundServerSpeaker::State {
  enum class Phase { kConnecting, kReady, kFailed };
  struct Event {
    std::int64_t us;
    unsigned hz;  // 0: off
  };

  std::mutex m;
  std::condition_variable cv;
  Phase phase = Phase::kConnecting;
  std::string reason;
  std::deque<Event> events;
  bool stop = false;
  bool finished = false;

  void Fail(const std::string& why) {
    std::lock_guard lock(m);
    if (phase != Phase::kFailed) reason = why;
    phase = Phase::kFailed;
    cv.notify_all();
  }
};

namespace {

struct Library {
  PaSimpleNew open = nullptr;
  PaSimpleWrite write = nullptr;
  PaSimpleDrain drain = nullptr;
  PaSimpleFree free = nullptr;
  PaStrerror strerror = nullptr;

  std::string Error(int code) const {
    const char* text = strerror != nullptr ? strerror(code) : nullptr;
    return text != nullptr ? text : "Fehler " + std::to_string(code);
  }
};

// Opens the library; on failure returns nullopt and says why.
std::optional<Library> LoadLibrary(const std::string& name, std::string& reason) {
  // The library stays loaded for the rest of the run: unloading it while
  // its own threads may still wind down is not safe.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    reason = "kann " + name + " nicht laden" + (why != nullptr ? std::string(": ") + why : std::string());
    return std::nullopt;
  }
  Library lib;
  const auto find = [&](auto& fn, const char* symbol) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, symbol));
    if (fn == nullptr && reason.empty()) reason = name + " bietet " + symbol + " nicht an";
  };
  find(lib.open, "pa_simple_new");
  find(lib.write, "pa_simple_write");
  find(lib.drain, "pa_simple_drain");
  find(lib.free, "pa_simple_free");
  find(lib.strerror, "pa_strerror");
  if (!reason.empty()) return std::nullopt;
  return lib;
}

// Connects to the sound server; null, with the reason, when that fails.
void* OpenStream(const std::optional<Library>& lib, const std::string& client_name, std::string& reason) {
  const std::optional<std::string> server = lib ? ServerAddress(reason) : std::nullopt;
  if (!server) return nullptr;
  const PaStreamFormat format{kPaSampleS16le, SquareWave::kRate, 1};
  const PaBufferAttr attr{kPaDefault, Bytes(2 * kLeadMs), Bytes(kLeadMs), kPaDefault, kPaDefault};
  int error = 0;
  void* stream = lib->open(server->empty() ? nullptr : server->c_str(), client_name.c_str(), kPaStreamPlayback, nullptr,
                           "PC-Lautsprecher", &format, nullptr, &attr, &error);
  if (stream == nullptr) reason = "der Soundserver antwortet nicht: " + lib->Error(error);
  return stream;
}

// Tells the waiting speaker how the connection went. False when the thread
// is to end here (no stream, or connected too late: the bell has taken over).
bool ReportConnection(SoundServerSpeaker::State& state, const std::optional<Library>& lib, void* stream,
                      const std::string& reason) {
  using Phase = SoundServerSpeaker::State::Phase;
  std::lock_guard lock(state.m);
  if (stream != nullptr && state.phase == Phase::kConnecting) {
    state.phase = Phase::kReady;
  } else if (stream == nullptr) {
    if (state.phase != Phase::kFailed) state.reason = reason;
    state.phase = Phase::kFailed;
  }
  state.cv.notify_all();
  if (state.phase == Phase::kReady) return true;
  if (stream != nullptr) lib->free(stream);
  state.finished = true;
  return false;
}

// Takes the queued tone events: waits for them while idle, otherwise a step
// at most. Returns whether the speaker is stopping.
bool TakeEvents(SoundServerSpeaker::State& state, bool idle, std::deque<SoundServerSpeaker::State::Event>& events) {
  std::unique_lock lock(state.m);
  if (idle) {
    state.cv.wait(lock, [&] { return state.stop || !state.events.empty(); });
  } else {
    state.cv.wait_for(lock, std::chrono::milliseconds(kStepMs), [&] { return state.stop; });
  }
  events.swap(state.events);
  return state.stop;
}

// The samples of the tone events, on a timeline that ties the clock to the
// samples handed to the server.
struct ToneTimeline {
  SquareWave wave;
  unsigned hz = 0;
  std::uint64_t cursor = 0;         // samples handed to the server so far
  std::int64_t origin_us = 0;       // this moment ...
  std::uint64_t origin_sample = 0;  // ... is this sample
  std::uint64_t quiet_since = 0;    // the sample where the last tone ended
  std::vector<std::int16_t> buffer;

  std::uint64_t SampleAt(std::int64_t us) const {
    return origin_sample +
           static_cast<std::uint64_t>(std::max<std::int64_t>(0, us - origin_us)) * SquareWave::kRate / 1000000;
  }
  // Starts the timeline again at this moment, the lead ahead of the cursor.
  void Restart(std::int64_t us) {
    origin_us = us;
    origin_sample = cursor + SquareWave::SampleAt(kLeadMs);
  }
  void FillTo(std::uint64_t end) {
    if (end <= cursor) return;
    const std::size_t old = buffer.size();
    buffer.resize(old + (end - cursor));
    wave.Render(hz, buffer.data() + old, end - cursor);
    cursor = end;
  }
  // The buffer from the cursor up to now, with these events on the way.
  void Render(const std::deque<SoundServerSpeaker::State::Event>& events, bool stopping) {
    // Far behind the clock (the program was stopped, or the server held a
    // write back): what was missed is skipped, not played late in one go.
    const std::int64_t now = NowUs();
    if (SampleAt(now) > cursor + SquareWave::SampleAt(kMaxLagMs)) Restart(now);
    buffer.clear();
    for (std::size_t k = 0; k < events.size(); ++k) {
      const SoundServerSpeaker::State::Event& e = events[k];
      // Off and straight on again at the same pitch (a second beep right
      // after the first) is one unbroken tone, as on the PC, where the
      // pause between the two calls is a few microseconds.
      if (e.hz == 0 && hz != 0 && k + 1 < events.size() && events[k + 1].hz == hz &&
          events[k + 1].us - e.us < kJoinUs) {
        ++k;
        continue;
      }
      FillTo(SampleAt(e.us));
      if (hz != 0 && e.hz == 0) quiet_since = cursor;
      hz = e.hz;
    }
    FillTo(SampleAt(now));
    if (stopping) {
      // The end of the last tone must not wait in the buffer unplayed.
      if (hz != 0) quiet_since = cursor;
      hz = 0;
      FillTo(cursor + SquareWave::SampleAt(kLeadMs));
    }
  }
};

// Turns the queued tone events into sound until told to stop.
void PlayTones(SoundServerSpeaker::State& state, const Library& lib, void* stream) {
  ToneTimeline tones;
  bool idle = true;
  for (;;) {
    std::deque<SoundServerSpeaker::State::Event> events;
    const bool stopping = TakeEvents(state, idle, events);
    if (idle && !events.empty()) {
      // The server has run dry and, catching up, drops the first
      // milliseconds written after the pause: they are silence.
      tones.Restart(events.front().us);
      tones.quiet_since = tones.cursor;
      idle = false;
    }
    if (idle) break;  // stopped with nothing left to play
    tones.Render(events, stopping);
    int error = 0;
    if (!tones.buffer.empty() && lib.write(stream, tones.buffer.data(), tones.buffer.size() * 2, &error) < 0) {
      state.Fail("der Soundserver nimmt keine Töne mehr an: " + lib.Error(error));
      break;
    }
    if (stopping) {
      lib.drain(stream, &error);
      break;
    }
    if (tones.hz == 0 && tones.cursor - tones.quiet_since >= SquareWave::SampleAt(kIdleAfterMs)) idle = true;
  }
}

// The audio thread: connects, then plays until told to stop.
void Play(const std::shared_ptr<SoundServerSpeaker::State>& state, const std::string& client_name,
          const std::string& library) {
  std::string reason;
  const std::optional<Library> lib = LoadLibrary(library, reason);
  void* stream = OpenStream(lib, client_name, reason);
  if (!ReportConnection(*state, lib, stream, reason)) return;
  PlayTones(*state, *lib, stream);
  lib->free(stream);
  std::lock_guard lock(state->m);
  state->finished = true;
  state->cv.notify_all();
}

}  // namespace

SoundServerSpeaker::SoundServerSpeaker(std::string client_name, std::string library)
    : client_name_(std::move(client_name)), library_(std::move(library)) {}

SoundServerSpeaker::~SoundServerSpeaker() {
  if (!state_) return;
  std::unique_lock lock(state_->m);
  state_->stop = true;
  state_->cv.notify_all();
  // A server that stalls must not keep the program from ending: after a
  // second the thread is left to the process's end (it holds its own
  // reference to the state).
  const bool done = state_->cv.wait_for(lock, std::chrono::seconds(1), [&] { return state_->finished; });
  lock.unlock();
  if (done) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

bool SoundServerSpeaker::Available() {
  if (!state_) {
    state_ = std::make_shared<State>();
    // The thread takes no signals: they stay with the program's own thread,
    // whose waits they are meant to end.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread(Play, state_, client_name_, library_);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    std::unique_lock lock(state_->m);
    if (!state_->cv.wait_for(lock, kConnectWait, [&] { return state_->phase != State::Phase::kConnecting; })) {
      state_->phase = State::Phase::kFailed;
      state_->reason = "der Soundserver antwortet nicht schnell genug";
    }
  }
  std::lock_guard lock(state_->m);
  return state_->phase == State::Phase::kReady;
}

void SoundServerSpeaker::ToneOn(unsigned hz, std::uint64_t /*now_ms*/) {
  if (!state_) return;
  std::lock_guard lock(state_->m);
  state_->events.push_back({NowUs(), hz});
  state_->cv.notify_all();
}

void SoundServerSpeaker::ToneOff(std::uint64_t /*now_ms*/) {
  if (!state_) return;
  std::lock_guard lock(state_->m);
  state_->events.push_back({NowUs(), 0});
  state_->cv.notify_all();
}

std::string SoundServerSpeaker::Reason() const {
  if (!state_) return "";
  std::lock_guard lock(state_->m);
  return state_->reason;
}

}  // namespace kdv
