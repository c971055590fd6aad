// The interpreter started by hand with hostile arguments: paths that try to
// leave the drive, command separators, links out of the drive, oversized and
// odd bytes. It must stay on its drives, run only the commands a line names
// (pipes join them; nothing else does), and end normally.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/tree_snapshot.h"

namespace kdv {
namespace {

const std::string kSecret = "GEHEIM-7731";

struct HostileRig {
  HostileRig() {
    a = root.Mkdir("a");
    c = root.Mkdir("c");
    root.Write("a/F.TXT", "Datei auf A\r\n");
    root.Write("outside/SECRET.TXT", kSecret + "\r\n");
    root.Write("outside/DIR/INSIDE.TXT", kSecret + " im Verzeichnis\r\n");
    EXPECT_EQ(symlink((root / "outside/DIR").c_str(), (root / "c/OUT").c_str()), 0);
    EXPECT_EQ(symlink((root / "outside/SECRET.TXT").c_str(), (root / "c/SECRET.TXT").c_str()), 0);
    EXPECT_EQ(symlink((root / "outside/NEW.TXT").c_str(), (root / "c/NEW.TXT").c_str()), 0);
    EXPECT_EQ(symlink("../outside", (root / "a/UP").c_str()), 0);
    outside_before = test::SnapshotTree(root / "outside");
  }
  test::ProgramResult Run(const std::vector<std::string>& args, const std::string& input = "") const {
    return test::RunProgram(KDV_BINARY_DIR "/kormeldavinte-command", args,
                            {{"KORMELDAVINTE_DRIVE_A", a}, {"KORMELDAVINTE_DRIVE_C", c}}, a, input);
  }
  test::TempDir root;
  std::string a, c;
  test::TreeSnapshot outside_before;
};

TEST(HostileArguments, StayOnTheDrivesAndRunOneCommand) {
  const std::vector<std::vector<std::string>> cases = {
      {"/C MD ..\\..\\..\\PWNED"},
      {"/C MD \\..\\PWNED"},
      {"/C", "MD", "C:\\..\\..\\PWNED"},
      {"/C MD /ETC/PWNED"},
      {"/C MD \\\\HOST\\PWNED"},
      {"/C MD C:\\OUT\\PWNED"},
      {"/C MD UP\\PWNED"},
      {"/C COPY A:\\*.* C:\\OUT"},
      {"/C COPY A:\\F.TXT C:\\OUT\\PWNED.TXT"},
      {"/C COPY A:\\F.TXT C:\\SECRET.TXT"},
      {"/C COPY A:\\F.TXT C:\\NEW.TXT"},
      {"/C COPY A:\\*.* C:\\SECRET.TXT"},
      {"/C COPY C:\\OUT\\*.* A:\\"},
      {"/C COPY C:\\SECRET.TXT A:\\"},
      {"/C COPY UP\\SECRET.TXT A:\\"},
      {"/C TYPE C:\\SECRET.TXT"},
      {"/C TYPE C:\\OUT\\INSIDE.TXT"},
      {"/C TYPE C:\\OUT\\..\\..\\outside\\SECRET.TXT"},
      {"/C TYPE ..\\..\\outside\\SECRET.TXT"},
      {"/C TYPE /etc/passwd"},
      {"/C TYPE UP\\SECRET.TXT"},
      {"/C DIR C:\\OUT"},
      {"/C DIR UP"},
      {"/C DEL C:\\OUT\\*.*"},
      {"/C DEL C:\\SECRET.TXT"},
      {"/C DEL UP\\*.*"},
      {"/C RD C:\\OUT"},
      {"/C CD C:\\OUT"},
      {"/C MD A&MD PWNED"},
      {"/C MD A;MD PWNED"},
      // Pipes and redirections work as in DOS, and stay on the drives.
      {"/C MD A|MD ..\\..\\..\\PWNED"},
      {"/C MD X > ..\\..\\PWNED"},
      {"/C ECHO x > /ETC/PWNED"},
      {"/C ECHO x >> \\\\HOST\\PWNED"},
      {"/C TYPE C:\\SECRET.TXT > A:\\KOPIE.TXT"},
      {"/C TYPE C:\\OUT\\INSIDE.TXT | TYPE CON > A:\\KOPIE.TXT"},
      {"/C ECHO x > C:\\SECRET.TXT"},
      {"/C ECHO x >> C:\\NEW.TXT"},
      {"/C COPY CON A:\\KOPIE.TXT < C:\\SECRET.TXT"},
      {"/C COPY CON A:\\KOPIE.TXT < UP\\SECRET.TXT"},
      {"/C MD A && MD PWNED"},
      {"/C MD \"A\" \"PWNED\""},
      {"/C ECHO $(touch PWNED)"},
      {"/C ECHO `touch PWNED`; touch PWNED"},
      {"/C MD A\nMD PWNED"},
      {"/C MD A\r\nMD PWNED"},
      {"/C MD " + std::string(36, '.')},
      {"/C MD " +
       [] {
         std::string s;
         for (int i = 0; i < 3000; ++i) s += "AB\\";
         return s;
       }()},
      {"/C " + std::string(100000, 'x')},
      {std::string("/C MD A\x01\x02\xff\x7f")},
      {"/C"},
      {"/c"},
      {"/X MD PWNED"},
      {""},
      {"/C", "", "", ""},
  };
  {
    // The harness itself: a plain command reads its file.
    HostileRig rig;
    EXPECT_NE(rig.Run({"/C TYPE F.TXT"}).output.find("Datei auf A"), std::string::npos);
  }
  for (const auto& args : cases) {
    HostileRig rig;
    const std::string what = args.empty() ? std::string() : args[0].substr(0, 60);
    const test::ProgramResult r = rig.Run(args);
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 1) << what << ": exit " << r.exit_code << "\n" << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << what << r.output;
    EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << what << r.output;
    EXPECT_EQ(r.output.find(kSecret), std::string::npos) << what << ": read through a link";
    EXPECT_EQ(r.output.find("root:"), std::string::npos) << what << ": read a host file";
    const auto diff = test::DiffTrees(rig.outside_before, test::SnapshotTree(rig.root / "outside"));
    EXPECT_TRUE(diff.empty()) << what << ": outside the drives\n" << diff.Describe();
    for (const std::string& drive : {rig.a, rig.c})
      for (const auto& [path, entry] : test::SnapshotTree(drive)) {
        EXPECT_EQ(path.find("PWNED"), std::string::npos) << what << ": " << path;
        EXPECT_EQ(entry.bytes.find(kSecret), std::string::npos) << what << ": " << path;
      }
    std::vector<std::string> top;
    for (const auto& e : std::filesystem::directory_iterator(rig.root.path())) top.push_back(e.path().filename());
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"a", "c", "outside"})) << what;
    // Links into the outside are left as they were.
    EXPECT_TRUE(std::filesystem::is_symlink(rig.root / "c/OUT")) << what;
    EXPECT_TRUE(std::filesystem::is_symlink(rig.root / "c/NEW.TXT")) << what;
  }
}

TEST(HostileArguments, InteractiveLinesRunOneCommandEach) {
  HostileRig rig;
  const test::ProgramResult r = rig.Run({},
                                        "MD A|MD ..\\..\\..\\PWNED\nMD B&MD PWNED\nCD ..\\..\\..\nTYPE "
                                        "C:\\SECRET.TXT\nCOPY C:\\OUT\\*.* A:\\\nMD OK\nEXIT\n"
                                        "MD AFTER\n");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output.find(kSecret), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(rig.a + "/OK"));
  EXPECT_FALSE(std::filesystem::exists(rig.a + "/AFTER")) << "a line after EXIT ran";
  for (const auto& [path, entry] : test::SnapshotTree(rig.a)) EXPECT_EQ(path.find("PWNED"), std::string::npos) << path;
  EXPECT_TRUE(test::DiffTrees(rig.outside_before, test::SnapshotTree(rig.root / "outside")).empty());
}

}  // namespace
}  // namespace kdv
