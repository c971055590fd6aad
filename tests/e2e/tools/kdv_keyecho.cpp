// Shows every key the terminal backend delivers as the PC's character and
// scan code, one numbered line per key. 'q' ends with exit code 0, 'x' with
// exit code 7 and a report line; Ctrl-C ends as Ctrl-Break does. 'c' starts
// a child process that ignores SIGTERM and shows its pid; 'a' aborts; 'b'
// keeps the program busy for two seconds (no wait, so nothing is served).
#include <unistd.h>

#include <cstdlib>

#include <string>

#include "platform/base/running_child.h"

#include "platform/terminal/terminal_session.h"

namespace {

void EchoKeys(kdv::Pc& pc) {
  auto& con = pc.console;
  con.Start();
  con.TextColor(14);
  con.TextBackground(1);
  con.ClrScr();
  con.Write("kdv_keyecho: q ends, x ends with 7");
  // The bottom-right cell: writing it must not scroll the terminal.
  pc.video.Char(80, 25) = '#';
  pc.video.Attr(80, 25) = 0x1E;
  con.TextColor(7);
  con.TextBackground(0);
  con.Window(1, 3, 80, 24);
  con.ClrScr();
  int count = 0;
  for (;;) {
    const std::uint8_t ch = con.ReadKey();
    const std::uint8_t scan = ch == 0 ? con.ReadKey() : 0;
    ++count;
    con.Write("#" + std::to_string(count) + " ch=" + std::to_string(ch) + " scan=" + std::to_string(scan) + "\r\n");
    if (ch == 'q') return;
    if (ch == 'x') throw kdv::ProgramExit{7, "kdv_keyecho: ended with x"};
    if (ch == 'a') std::abort();
    if (ch == 'b') {
      con.Write("busy\r\n");
      con.Present();
      const std::uint64_t until = pc.clock.NowMs() + 2000;  // signals cut a sleep short
      while (pc.clock.NowMs() < until) usleep(10000);
      con.Write("done\r\n");
    }
    if (ch == 'c') {
      const pid_t pid = fork();
      if (pid == 0) {
        execl("/bin/sh", "sh", "-c", "trap '' TERM; exec sleep 300", static_cast<char*>(nullptr));
        _exit(127);
      }
      kdv::g_running_child_pid = pid;
      con.Write("child=" + std::to_string(pid) + ".\r\n");
    }
  }
}

}  // namespace

int main() { return kdv::RunOnTerminal(EchoKeys, {}, "kdv_keyecho"); }
