// Choosing the terminal session's speaker, and the bell taking over where
// the sound server cannot be used.
#include "platform/terminal/terminal_speaker.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/tone_analysis.h"

namespace kdv {
namespace {

TEST(TerminalSpeaker, ParsesTheChoice) {
  struct Case {
    const char* value;
    bool valid;
    SpeakerKind kind;
    const char* path;
  };
  const Case cases[] = {
      {nullptr, true, SpeakerKind::kAuto, ""},
      {"", true, SpeakerKind::kAuto, ""},
      {"auto", true, SpeakerKind::kAuto, ""},
      {"bell", true, SpeakerKind::kBell, ""},
      {"audio", true, SpeakerKind::kAudio, ""},
      {"off", true, SpeakerKind::kOff, ""},
      {"wav:/tmp/a b.wav", true, SpeakerKind::kWav, "/tmp/a b.wav"},
      {"wav:", false, {}, ""},
      {"wav", false, {}, ""},
      {"Audio", false, {}, ""},
      {"beep", false, {}, ""},
      {"wav=/tmp/x.wav", false, {}, ""},
  };
  for (const Case& c : cases) {
    const auto choice = ParseSpeakerChoice(c.value);
    const std::string what = c.value == nullptr ? "(unset)" : c.value;
    ASSERT_EQ(choice.has_value(), c.valid) << what;
    if (!choice) continue;
    EXPECT_EQ(choice->kind, c.kind) << what;
    EXPECT_EQ(choice->wav_path, c.path) << what;
  }
}

TEST(TerminalSpeaker, ARemoteLoginWithoutAForwardedServerIsRemote) {
  EXPECT_FALSE(RemoteSession(nullptr, nullptr, nullptr));
  EXPECT_TRUE(RemoteSession("10.0.0.1 5000 10.0.0.2 22", nullptr, nullptr));
  EXPECT_TRUE(RemoteSession(nullptr, "/dev/pts/3", ""));
  EXPECT_FALSE(RemoteSession("10.0.0.1 5000 10.0.0.2 22", "/dev/pts/3", "tcp:localhost:4713"));
  EXPECT_FALSE(RemoteSession("", "", nullptr));
}

// Runs one tone through a speaker made for the choice.
struct OneTone {
  OneTone(SpeakerChoice choice, const std::string& library, bool remote = false)
      : speaker(std::move(choice), remote, "kdv-test", library) {
    speaker.ToneOn(500, 100);
    speaker.ToneOff(300);
  }
  TerminalSpeaker speaker;
};

TEST(TerminalSpeaker, WithoutTheSoundLibraryTheBellRingsAndOnlyAudioSaysWhy) {
  const std::string missing = "libkdv-no-such-sound-library.so.0";
  OneTone automatic({SpeakerKind::kAuto, ""}, missing);
  EXPECT_EQ(automatic.speaker.bell_rings(), 1);
  EXPECT_EQ(automatic.speaker.Finish(), "");

  OneTone audio({SpeakerKind::kAudio, ""}, missing);
  EXPECT_EQ(audio.speaker.bell_rings(), 1);
  const std::string note = audio.speaker.Finish();
  EXPECT_NE(note.find(missing), std::string::npos) << note;
  EXPECT_NE(note.find("(Glocke)"), std::string::npos) << note;

  OneTone bell({SpeakerKind::kBell, ""}, missing);
  EXPECT_EQ(bell.speaker.bell_rings(), 1);
  OneTone off({SpeakerKind::kOff, ""}, missing);
  EXPECT_EQ(off.speaker.bell_rings(), 0);
  EXPECT_EQ(off.speaker.Finish(), "");
  OneTone remote({SpeakerKind::kAuto, ""}, kSoundServerLibrary, true);
  EXPECT_EQ(remote.speaker.bell_rings(), 1);
}

TEST(TerminalSpeaker, WithoutASoundServerTheBellRings) {
  if (std::filesystem::exists("/run/pulse/native")) GTEST_SKIP() << "a system-wide sound server runs here";
  test::TempDir runtime;  // no server socket in it
  const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* old_server = std::getenv("PULSE_SERVER");
  const std::string saved_runtime = old_runtime != nullptr ? old_runtime : "";
  const std::string saved_server = old_server != nullptr ? old_server : "";
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  unsetenv("PULSE_SERVER");
  {
    OneTone audio({SpeakerKind::kAudio, ""}, kSoundServerLibrary);
    EXPECT_EQ(audio.speaker.bell_rings(), 1);
    const std::string note = audio.speaker.Finish();
    EXPECT_TRUE(note.find("Soundserver") != std::string::npos || note.find("laden") != std::string::npos) << note;
  }
  if (old_runtime != nullptr)
    setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  if (old_server != nullptr) setenv("PULSE_SERVER", saved_server.c_str(), 1);
}

TEST(TerminalSpeaker, AServerThatNeverAnswersCostsTheFirstToneAMomentAndTheEndASecond) {
  // A socket that takes connections and never says a word.
  test::TempDir dir;
  const std::string path = dir / "native";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  const char* old_server = std::getenv("PULSE_SERVER");
  const std::string saved_server = old_server != nullptr ? old_server : "";
  setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

  const auto start = std::chrono::steady_clock::now();
  const auto since = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  };
  std::string note;
  {
    OneTone audio({SpeakerKind::kAudio, ""}, kSoundServerLibrary);
    EXPECT_LT(since(), 1000) << "the first tone waits only a moment for the server";
    EXPECT_EQ(audio.speaker.bell_rings(), 1);
    audio.speaker.ToneOn(500, 400);  // later tones do not wait again
    audio.speaker.ToneOff(600);
    EXPECT_EQ(audio.speaker.bell_rings(), 2);
    note = audio.speaker.Finish();
  }
  EXPECT_LT(since(), 3000) << "the end does not wait for the server";
  EXPECT_NE(note.find("Soundserver"), std::string::npos) << note;
  if (old_server != nullptr)
    setenv("PULSE_SERVER", saved_server.c_str(), 1);
  else
    unsetenv("PULSE_SERVER");
  close(listener);
}

TEST(TerminalSpeaker, WavWritesTheFileAtTheEndOrSaysWhyNot) {
  test::TempDir dir;
  OneTone wav({SpeakerKind::kWav, dir / "out.wav"}, "unused");
  EXPECT_EQ(wav.speaker.bell_rings(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav")) << "written only at the end";
  EXPECT_EQ(wav.speaker.Finish(), "");
  std::string error;
  const auto tones = test::FindTones(test::ReadWav(dir / "out.wav", error).samples, 22050);
  EXPECT_EQ(error, "");
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].length_ms, 200, 1);

  OneTone nowhere({SpeakerKind::kWav, dir / "missing/out.wav"}, "unused");
  EXPECT_NE(nowhere.speaker.Finish(), "");
}

}  // namespace
}  // namespace kdv
