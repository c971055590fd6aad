# The installer session the speaker tests listen to, on top of flows_lib.sh.
#   speaker_session [VAR=value ...]
#       starts the installer (as flows_start) and makes it sound: in the
#       document viewer a refused key (Up on the first page: one beep) and two
#       refused keys at once (two beeps straight after each other), then,
#       unless SPEAKER_PRINT=no, the printer's switch-on prompt (its tone),
#       Esc, and E to end. Calls speaker_before_tones and
#       speaker_after_first_tone if they are defined.
#   speaker_expect_tones WHAT "HZ MS|HZ MS|..." FILE [RATE]
#       the recording (a WAV file, or raw 16-bit samples at RATE) holds these
#       tones and nothing else, in this order, each at its pitch within 1 %,
#       its length from 5 ms less to 20 ms more and without a break in its
#       wave.
#   SPEAKER_SESSION_TONES  what speaker_session sounds: 500 Hz for 200 ms,
#       500 Hz for 400 ms, 880 Hz for 200 ms.
source "$(dirname "${BASH_SOURCE[0]}")/flows_lib.sh"

speaker_session() {
  flows_start "$@"
  kdv_keys a
  kdv_wait_for "Drucken"
  kdv_keys l
  kdv_wait_for "┤ QZ7.DOC ├"
  ! declare -F speaker_before_tones >/dev/null || speaker_before_tones
  kdv_keys Up
  sleep 0.7
  ! declare -F speaker_after_first_tone >/dev/null || speaker_after_first_tone
  kdv_keys Up Up
  sleep 1
  flows_esc
  kdv_wait_gone "┤ QZ7.DOC ├"
  if [ "${SPEAKER_PRINT:-yes}" = no ]; then
    kdv_keys e
    kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
    return
  fi
  flows_print_prompt r
  flows_esc
  kdv_wait_gone "Bitte den Drucker einschalten!"
  kdv_keys e
  kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
}

SPEAKER_SESSION_TONES="500 200|500 400|880 200"

speaker_expect_tones() {
  local what=$1 want=$2 file=$3 rate=${4:-} heard
  heard=$("$KDV_BUILD/e2e/kdv_tones" "$file" $rate) || kdv_fail "$what: kdv_tones could not read $file"
  awk -v list="$want" '
       BEGIN { count = split(list, want, "|") }
       { n++; if (n > count) { bad = 1; next }
         split(want[n], w, " ")
         # A busy machine can leave a tone on a little longer than asked (it
         # ends when the program next runs), never shorter.
         if ($3 < w[1] * 0.99 || $3 > w[1] * 1.01 || $2 < w[2] - 5 || $2 > w[2] + 20) bad = 1
         if ($4 > 500 / w[1] + 0.1) bad = 1 }   # a longer half period is a break in the wave
       END { exit (bad || n != count) }' <<<"$heard" ||
    kdv_fail "$what: expected (Hz ms) $want; heard (start ms, length ms, Hz, longest half period ms):
$heard"
}
