// The WAV recorder, measured from its samples: pitch from the zero
// crossings, length from where the sound starts and stops. Also what the
// programs sound like through it on a headless PC.
#include "platform/speaker/wav_speaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/screen.h"
#include "printing/printing_rig.h"
#include "support/console_rig.h"
#include "support/field_rig.h"
#include "support/temp_dir.h"
#include "support/tone_analysis.h"

namespace kdv {
namespace {

using test::FindTones;
using test::HeardTone;

constexpr unsigned kRate = 22050;
constexpr double kSampleMs = 1000.0 / kRate;

std::vector<HeardTone> Heard(const WavSpeaker& wav) { return FindTones(wav.Samples(), kRate); }

// Pitch within 1 %, length within 5 ms, and no half period longer than the
// pitch's own (plus the sample grid): the wave has no break inside.
void ExpectTone(const HeardTone& t, double hz, double ms, const std::string& what) {
  EXPECT_NEAR(t.hz, hz, hz * 0.01) << what;
  EXPECT_NEAR(t.length_ms, ms, 5) << what;
  EXPECT_LE(t.longest_half_period_ms, 500.0 / hz + kSampleMs + 1e-9) << what;
}

TEST(WavSpeaker, EachToneSoundsAtItsPitchForItsLength) {
  struct Case {
    unsigned hz;
    std::uint64_t ms;
  };
  for (const Case c :
       {Case{500, 200}, Case{880, 200}, Case{800, 50}, Case{100, 1000}, Case{2000, 30}, Case{445, 300}}) {
    WavSpeaker wav;
    wav.ToneOn(c.hz, 12345);
    wav.ToneOff(12345 + c.ms);
    const auto tones = Heard(wav);
    const std::string what = std::to_string(c.hz) + " Hz for " + std::to_string(c.ms) + " ms";
    ASSERT_EQ(tones.size(), 1u) << what;
    ExpectTone(tones[0], c.hz, static_cast<double>(c.ms), what);
    EXPECT_NEAR(tones[0].length_ms, static_cast<double>(c.ms), 1) << what;
  }
}

TEST(WavSpeaker, TheRecordingRunsFromTheFirstToneToTheLastWithSilenceBetween) {
  WavSpeaker wav;
  wav.ToneOn(500, 5000);
  wav.ToneOff(5200);
  wav.ToneOn(880, 5700);
  wav.ToneOff(5900);
  const std::vector<std::int16_t> samples = wav.Samples();
  EXPECT_NEAR(static_cast<double>(samples.size()), 0.9 * kRate, 1);
  const auto tones = FindTones(samples, kRate);
  ASSERT_EQ(tones.size(), 2u);
  ExpectTone(tones[0], 500, 200, "first");
  ExpectTone(tones[1], 880, 200, "second");
  EXPECT_NEAR(tones[0].start_ms, 0, kSampleMs);
  EXPECT_NEAR(tones[1].start_ms, 700, kSampleMs);
  for (std::size_t i = kRate * 201 / 1000; i < kRate * 699 / 1000; ++i) ASSERT_EQ(samples[i], 0) << i;
}

TEST(WavSpeaker, ToneOnAgainWithoutAPauseIsOneUnbrokenTone) {
  // 445 Hz: 300 ms are not a whole number of periods, so a wave that started
  // afresh at the second tone would show a broken half period.
  WavSpeaker joined;
  joined.ToneOn(445, 0);
  joined.ToneOff(300);
  joined.ToneOn(445, 300);
  joined.ToneOff(600);
  auto tones = Heard(joined);
  ASSERT_EQ(tones.size(), 1u);
  ExpectTone(tones[0], 445, 600, "joined");

  // A pause within the clock's resolution is none; one of 2 ms is heard,
  // and so is a change of pitch.
  WavSpeaker within;
  within.ToneOn(445, 0);
  within.ToneOff(300);
  within.ToneOn(445, 301);
  within.ToneOff(600);
  tones = Heard(within);
  ASSERT_EQ(tones.size(), 1u);
  ExpectTone(tones[0], 445, 600, "1 ms apart");
  WavSpeaker paused;
  paused.ToneOn(445, 0);
  paused.ToneOff(300);
  paused.ToneOn(445, 302);
  paused.ToneOff(600);
  EXPECT_EQ(FindTones(paused.Samples(), kRate, 1000, 0.5).size(), 2u);
  WavSpeaker changed;
  changed.ToneOn(445, 0);
  changed.ToneOff(300);
  changed.ToneOn(500, 300);
  changed.ToneOff(600);
  tones = FindTones(changed.Samples(), kRate, 1000, 0.1);
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].length_ms, 600, 1);
  EXPECT_GT(tones[0].longest_half_period_ms, 500.0 / 500 + kSampleMs) << "the wave starts afresh at the new pitch";

  WavSpeaker nothing;  // a tone never switched off, and none at all
  nothing.ToneOn(500, 10);
  EXPECT_TRUE(nothing.Samples().empty());
}

TEST(WavSpeaker, TheFileHoldsTheRecordingAndReplacesAnOldOneOnlyWhenComplete) {
  test::TempDir dir;
  WavSpeaker wav;
  wav.ToneOn(500, 0);
  wav.ToneOff(200);
  const std::string path = dir.Write("session.wav", "older contents");
  ASSERT_EQ(wav.Write(path), "");
  std::string error;
  const test::Recording r = test::ReadWav(path, error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(r.rate, kRate);
  EXPECT_EQ(r.samples, wav.Samples());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";

  // Where the file cannot be made, nothing is written and the reason given.
  const std::string missing = dir / "no-such-folder/session.wav";
  EXPECT_NE(wav.Write(missing), "");
  EXPECT_NE(WavSpeaker::CanWrite(missing), "");
  EXPECT_NE(WavSpeaker::CanWrite(dir.path()), "") << "a directory";
  EXPECT_EQ(WavSpeaker::CanWrite(dir / "new.wav"), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "CanWrite leaves nothing";

  // No tones: a valid file without samples.
  WavSpeaker silent;
  ASSERT_EQ(silent.Write(path), "");
  EXPECT_TRUE(test::ReadWav(path, error).samples.empty());
  EXPECT_EQ(error, "");
}

// The programs' own sounds, recorded on a headless PC.

TEST(PcSpeakerSound, ARefusedKeyBeeps500HzFor200ms) {
  FieldRig rig;
  WavSpeaker wav;
  rig.speaker.Forward(&wav);
  rig.Press({KeyHome, KeyLeft, KeyEnter});  // Left at the field's start is refused
  KeyCode exit_key = KeyNone;
  rig.editor.EditField(10, 5, 8, FieldType::Text, false, false, true, "", "abc", "", exit_key);
  const auto tones = Heard(wav);
  ASSERT_EQ(tones.size(), 1u);
  ExpectTone(tones[0], 500, 200, "refused key");
}

TEST(PcSpeakerSound, TwoBeepsSoundAsOneToneOf400ms) {
  ConsoleRig rig;
  WavSpeaker wav;
  rig.h.speaker.Forward(&wav);
  rig.screen.Beep(2);
  const auto tones = Heard(wav);
  ASSERT_EQ(tones.size(), 1u);
  ExpectTone(tones[0], 500, 400, "Beep(2)");
}

TEST(PcSpeakerSound, ThePrintingPromptsSound880Hz) {
  test::PrintingRig rig("*");
  WavSpeaker wav;
  rig.speaker.Forward(&wav);
  rig.keys.Answer('N');                // no pause at page ends
  rig.keys.Answer(' ');                // the printer is on: the switch-on prompt's tone was heard
  rig.keys.TypeAt(200 + 3 * 500, 27);  // Esc after the third line: the second tone
  rig.keys.Answer('J');                // and go on
  rig.start.Write("QZ7.DOC", "eins\r\nzwei\r\ndrei\r\nvier\r\nfuenf\r\n");
  rig.printer.PrintDocument("QZ7.DOC");
  const auto tones = Heard(wav);
  ASSERT_EQ(tones.size(), 2u);
  ExpectTone(tones[0], 880, 200, "switch-on prompt");
  ExpectTone(tones[1], 880, 200, "after Esc");
}

TEST(PcSpeakerSound, NoSoundWhereNoneIsDue) {
  FieldRig rig;
  WavSpeaker wav;
  rig.speaker.Forward(&wav);
  rig.Press({KeyHome, KeyRight, KeyEnd, KeyLeft});
  rig.Type("xy");
  rig.Press(KeyEnter);
  KeyCode exit_key = KeyNone;
  EXPECT_EQ(rig.editor.EditField(10, 5, 8, FieldType::Text, false, false, true, "", "abc", "", exit_key), "abxy");
  EXPECT_TRUE(wav.Samples().empty());
}

}  // namespace
}  // namespace kdv
