#!/usr/bin/env bash
# The tones through a real sound server: a private PulseAudio server with a
# null sink (its own runtime directory and socket), its monitor recorded
# while the installer beeps, the tones found in the recording. The sound
# library is loaded only when the first tone sounds. Skips where no server
# can be started.
source "$(dirname "$0")/speaker_lib.sh"
flows_init speaker-audio
flows_drives

skip() { echo "SKIP: $*"; exit 77; }
command -v pulseaudio >/dev/null && command -v parec >/dev/null ||
  skip "pulseaudio and parec (Debian: pulseaudio pulseaudio-utils) are not installed"

RUNTIME="$FLOWS_TMP/runtime"
mkdir -m 700 "$RUNTIME" "$FLOWS_TMP/pulse-home"
SERVER_PID= RECORDER_PID= KEEPER_PID=
speaker_cleanup() {
  [ -z "$RECORDER_PID" ] || kill "$RECORDER_PID" 2>/dev/null
  [ -z "$KEEPER_PID" ] || kill "$KEEPER_PID" 2>/dev/null
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi
  kdv_cleanup
}
trap speaker_cleanup EXIT
# Runs in the background as the process $! names (exec: no shell in between).
pa_exec() { exec env -i PATH="$PATH" HOME="$FLOWS_TMP/pulse-home" XDG_RUNTIME_DIR="$RUNTIME" "$@"; }

# -n: no default configuration, so no hardware is probed; anonymous clients,
# so no cookie is needed.
pa_exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L "module-native-protocol-unix auth-anonymous=1" -L "module-null-sink sink_name=kdv_test rate=44100" \
  > "$FLOWS_TMP/server.log" 2>&1 &
SERVER_PID=$!
for i in $(seq 1 100); do [ -S "$RUNTIME/pulse/native" ] && break; sleep 0.05; done
[ -S "$RUNTIME/pulse/native" ] || skip "the sound server did not start: $(tail -3 "$FLOWS_TMP/server.log")"

# A silent stream that plays all along: the null sink renders, and its
# monitor records, only while something plays; without it the recording
# would lose the pauses and the starts of tones after them.
pa_exec pacat --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 < /dev/zero 2>/dev/null &
KEEPER_PID=$!
raw="$FLOWS_TMP/monitor.raw"
pa_exec parec -d kdv_test.monitor --format=s16le --rate=44100 --channels=1 --raw --latency-msec=20 > "$raw" 2>"$FLOWS_TMP/parec.log" &
RECORDER_PID=$!
sleep 0.5
kill -0 "$RECORDER_PID" 2>/dev/null || kdv_fail "parec did not start"

maps() { cat "/proc/$(kdv_pid)/maps"; }
speaker_before_tones() { maps | grep -q libpulse && kdv_fail "the sound library is loaded before the first tone"; return 0; }
speaker_after_first_tone() { maps | grep -q libpulse-simple || kdv_fail "the sound library is not loaded after a tone"; }
# The printing part is left out: after a pause of a second or more the null
# sink runs far ahead of the clock (it reports a latency of about a second)
# and drops the first part of a real-time stream's next tone from what it
# renders. The WAV test measures that tone; here the two beeps in the viewer
# come within half a second of each other.
SPEAKER_PRINT=no speaker_session XDG_RUNTIME_DIR="$RUNTIME"   # the default choice: auto
sleep 0.5
kill "$RECORDER_PID"
wait "$RECORDER_PID" 2>/dev/null
RECORDER_PID=
speaker_expect_tones "recorded from the sound server" "500 200|500 400" "$raw" 44100
kdv_screen | grep -q "Lautsprecher" && kdv_fail "a speaker message after the end"
echo "speaker_audio_test: ok"
