#!/usr/bin/env bash
# The speaker choice in a real terminal: wav:FILE records the session's tones
# at their pitch and length, written when the program ends; without a sound
# server the bell rings with no word on the screen, and only an explicit
# "audio" says why afterwards; an unknown choice or an unwritable WAV file
# stops the start with one line.
source "$(dirname "$0")/speaker_lib.sh"
flows_init speaker
flows_drives

wav="$FLOWS_TMP/session.wav"
speaker_before_tones() { [ ! -e "$wav" ] || kdv_fail "the WAV file exists before the program ended"; }
speaker_session KORMELDAVINTE_SPEAKER="wav:$wav"
unset -f speaker_before_tones
[ -s "$wav" ] || kdv_fail "no WAV file after the session"
speaker_expect_tones "wav: recording" "$SPEAKER_SESSION_TONES" "$wav"
[ -z "$(ls "$FLOWS_TMP" | grep 'session.wav.')" ] || kdv_fail "a temporary file is left: $(ls "$FLOWS_TMP")"

# A bell byte in a document line rings as the console's write rings it
# (800 Hz for 50 ms) and shows nothing.
printf 'Klingel\aZeichen\r\n' > "$A/LIZENZ.TXT"
bell_wav="$FLOWS_TMP/bell.wav"
flows_start KORMELDAVINTE_SPEAKER="wav:$bell_wav"
kdv_keys L
kdv_wait_for "Drucken"
kdv_keys l
kdv_wait_for "│KlingelZeichen "
flows_esc
kdv_wait_gone "┤ LIZENZ.TXT ├"
kdv_keys e
kdv_expect_eq "exit code after the bell document" 0 "$(kdv_wait_exit)"
speaker_expect_tones "a bell byte in a document" "800 50" "$bell_wav"
cp -p "$FLOWS_DIST/LIZENZ.TXT" "$A/LIZENZ.TXT"

# No server (the clean environment names no runtime directory): the bell,
# and for "audio" the reason after the end, never on the program's screen.
speaker_after_first_tone() {
  kdv_screen | grep -q "Lautsprecher" && kdv_fail "a speaker message on the program's screen"
  return 0
}
if [ -S /run/pulse/native ]; then
  echo "speaker_test: a system-wide sound server runs here; the check of audio without a server is left out"
else
  speaker_session KORMELDAVINTE_SPEAKER=audio
  kdv_screen | grep -qF "kormeldavinte-install: Lautsprecher: kein Soundserver erreichbar" ||
    kdv_fail "audio without a server: the reason is missing after the end"
fi
for choice in auto bell off; do
  speaker_session KORMELDAVINTE_SPEAKER=$choice
  kdv_screen | grep -q "Lautsprecher" && kdv_fail "$choice: a speaker message after the end"
done
unset -f speaker_after_first_tone

for bad in "beep" "wav:" "wav:$FLOWS_TMP/no/such/dir/x.wav"; do
  flows_run "$A" KORMELDAVINTE_SPEAKER="$bad" "$FLOWS_INSTALLER"
  kdv_expect_eq "exit code for KORMELDAVINTE_SPEAKER=$bad" 1 "$(kdv_wait_exit)"
  kdv_screen | grep -q "^kormeldavinte-install: KORMELDAVINTE_SPEAKER" ||
    kdv_fail "no one-line reason for KORMELDAVINTE_SPEAKER=$bad"
done
echo "speaker_test: ok"
