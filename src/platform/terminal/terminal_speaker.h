#pragma once
// The speaker of a terminal session, as KORMELDAVINTE_SPEAKER chooses it:
// the sound server, the terminal bell, a WAV file, or nothing. Where the
// sound server does not answer, the bell rings instead.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/host.h"
#include "platform/speaker/sound_server_speaker.h"
#include "platform/speaker/wav_speaker.h"
#include "platform/terminal/bell_speaker.h"

namespace kdv {

enum class SpeakerKind { kAuto, kBell, kAudio, kWav, kOff };

struct SpeakerChoice {
  SpeakerKind kind = SpeakerKind::kAuto;
  std::string wav_path;  // for kWav
};

// "auto" (also unset or empty), "bell", "audio", "wav:<file>", "off";
// nullopt for anything else.
std::optional<SpeakerChoice> ParseSpeakerChoice(const char* value);

// True when the session runs over a remote login whose sound server would be
// the remote machine's (an ssh session without PULSE_SERVER): the bell then
// reaches the user, a tone would sound at the other end.
bool RemoteSession(const char* ssh_connection, const char* ssh_tty, const char* pulse_server);

class TerminalSpeaker : public Speaker {
 public:
  // client_name names the program to the sound server; library is the
  // sound library to open (tests give another).
  TerminalSpeaker(SpeakerChoice choice, bool remote_session, std::string client_name,
                  std::string library = kSoundServerLibrary);

  void ToneOn(unsigned hz, std::uint64_t now_ms) override;
  void ToneOff(std::uint64_t now_ms) override;

  // Ends the session's sound: writes the WAV file where one was chosen.
  // Returns what the user should read after the program ends: why the WAV
  // file could not be written, or why the sound server was not used when
  // it was asked for by name; empty otherwise.
  std::string Finish();

  int bell_rings() const { return bell_.rings(); }

 private:
  SpeakerChoice choice_;
  bool try_server_;
  SoundServerSpeaker server_;
  BellSpeaker bell_;
  WavSpeaker wav_;
  Speaker* sounding_ = nullptr;  // the one the current tone went to
  bool finished_ = false;
};

}  // namespace kdv
