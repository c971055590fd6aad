#!/usr/bin/env bash
# Instructions one key costs, counted by valgrind (callgrind), exact from
# run to run: the program runs in a tmux pane of 80 x 25, is brought to the
# measured place with keys, then for each measured key the counters are
# zeroed, the key is sent, and once the screen has settled they are dumped.
# All the key's work is counted: reading it, acting on it, writing the frame.
#
#   key_instructions.sh OUTDIR NAME DIR "PREP KEYS" "MEASURED KEYS" "QUIT KEYS" [VAR=value ...] -- PROGRAM ARGS...
#
# The program starts in DIR.
#
# Keys are tmux key names. Prints one line per measured key: "KEY COUNT".
set -u
out=$1 name=$2 dir=$3 prep=$4 measured=$5 quit=$6
shift 6
envs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do envs+=("$1"); shift; done
shift
mkdir -p "$out"
sockdir=$(mktemp -d)  # a tmux server of its own, removed at the end
sock=$sockdir/tmux.sock
dump=$out/callgrind.$name
rm -f "$dump".*
tm() { tmux -S "$sock" "$@" 2>/dev/null; }
screen_sum() { tm capture-pane -p 2>/dev/null | md5sum; }
# Waits until the screen differs from $1 (at most 20 s under valgrind),
# then until it has not changed for a second.
settle() {
  local before=$1 now i
  for i in $(seq 100); do now=$(screen_sum); [ "$now" != "$before" ] && break; sleep 0.2; done
  steady
}
# Waits until the screen has not changed for a second (at most 50 s).
steady() {
  local before now i
  now=$(screen_sum)
  for i in $(seq 50); do sleep 1; before=$now; now=$(screen_sum); [ "$now" = "$before" ] && return 0; done
}
cmd=$(printf '%q ' env "${envs[@]}" TERM=xterm-256color valgrind --tool=callgrind --vgdb=yes \
  "--callgrind-out-file=$dump.%p" "$@")
tm -f /dev/null new-session -d -x 80 -y 25 -c "$dir" "exec $cmd 2>$out/valgrind.$name.log"
tm set -g status off
trap 'tm kill-server; rm -rf "$sockdir"' EXIT
# The first screen: something on it, then no change for a second.
for i in $(seq 150); do tm capture-pane -p | grep -q '[^[:space:]]' && break; sleep 0.2; done
steady
for k in $prep; do s=$(screen_sum); tm send-keys "$k"; settle "$s"; done
pid=$(tm list-panes -F '#{pane_pid}' | head -1)
# The pane's shell execs env, which execs valgrind: the pane's process is the tool.
n=0
for k in $measured; do
  callgrind_control -z "$pid" >/dev/null 2>&1 || { echo "$k failed"; continue; }
  s=$(screen_sum)
  tm send-keys "$k"
  settle "$s"
  callgrind_control -d "$pid" >/dev/null 2>&1
  n=$((n + 1))
  f=$(ls "$dump".*."$n" 2>/dev/null | head -1)
  count=$([ -n "$f" ] && sed -n 's/^summary: *//p' "$f")
  echo "$k ${count:-failed}"
done
for k in $quit; do tm send-keys "$k"; sleep 1; done
