#!/usr/bin/env bash
# The tones through a real sound server: a private PulseAudio server (its own
# runtime directory and socket) whose only sink writes what it plays to a
# pipe in real time, as a sound card would play it; the recording read from
# the pipe while the installer beeps, the tones found in it. The sound
# library is loaded only when the first tone sounds. Skips where no server
# can be started.
#
# Why not a null sink and its monitor: on a busy machine the null sink runs
# far ahead of the clock (it reports a latency of about a second) and drops
# the start of a real-time stream's tone after a pause from what it renders.
source "$(dirname "$0")/speaker_lib.sh"
flows_init speaker-audio
flows_drives

skip() { echo "SKIP: $*"; exit 77; }
command -v pulseaudio >/dev/null || skip "pulseaudio (Debian package pulseaudio) is not installed"

RUNTIME="$FLOWS_TMP/runtime"
mkdir -m 700 "$RUNTIME" "$FLOWS_TMP/pulse-home"
fifo="$FLOWS_TMP/sink.fifo"
raw="$FLOWS_TMP/played.raw"
SERVER_PID= RECORDER_PID=
speaker_cleanup() {
  [ -z "$RECORDER_PID" ] || kill "$RECORDER_PID" 2>/dev/null
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi
  kdv_cleanup
}
trap speaker_cleanup EXIT
# Runs in the background as the process $! names (exec: no shell in between).
pa_exec() { exec env -i PATH="$PATH" HOME="$FLOWS_TMP/pulse-home" XDG_RUNTIME_DIR="$RUNTIME" "$@"; }

# -n: no default configuration, so no hardware is probed; anonymous clients,
# so no cookie is needed; the pipe sink paced by the system clock.
pa_exec pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L "module-native-protocol-unix auth-anonymous=1" \
  -L "module-pipe-sink file=$fifo sink_name=kdv_test format=s16le rate=44100 channels=1 use_system_clock_for_timing=yes" \
  > "$FLOWS_TMP/server.log" 2>&1 &
SERVER_PID=$!
for i in $(seq 1 100); do [ -S "$RUNTIME/pulse/native" ] && [ -p "$fifo" ] && break; sleep 0.05; done
[ -S "$RUNTIME/pulse/native" ] && [ -p "$fifo" ] ||
  skip "the sound server did not start: $(tail -3 "$FLOWS_TMP/server.log")"
cat "$fifo" > "$raw" &
RECORDER_PID=$!

maps() { cat "/proc/$(kdv_pid)/maps"; }
speaker_before_tones() { maps | grep -q libpulse && kdv_fail "the sound library is loaded before the first tone"; return 0; }
speaker_after_first_tone() { maps | grep -q libpulse-simple || kdv_fail "the sound library is not loaded after a tone"; }
speaker_session XDG_RUNTIME_DIR="$RUNTIME"   # the default choice: auto
sleep 0.5
kill "$RECORDER_PID"
wait "$RECORDER_PID" 2>/dev/null
RECORDER_PID=
speaker_expect_tones "played by the sound server" "$SPEAKER_SESSION_TONES" "$raw" 44100
kdv_screen | grep -q "Lautsprecher" && kdv_fail "a speaker message after the end"
echo "speaker_audio_test: ok"
