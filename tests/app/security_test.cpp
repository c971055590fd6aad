// Hostile input through the real installation: typed directory names that
// try to leave the drive or smuggle a command, and symbolic links inside a
// drive that point out of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/base/cp437.h"
#include "support/installer_rig.h"
#include "support/tree_snapshot.h"

namespace kdv {
namespace {

using test::DiffTrees;
using test::SnapshotTree;
using test::TreeSnapshot;

// The directories a test must leave alone: the drives it does not target, a
// sentinel directory beside them, and the working directory.
struct Untouchable {
  std::vector<std::pair<std::string, TreeSnapshot>> trees;
  std::vector<std::string> cwd_names;

  void Add(const std::string& root) { trees.push_back({root, SnapshotTree(root)}); }
  static std::vector<std::string> CwdNames() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::current_path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  void Check(const std::string& what) const {
    for (const auto& [root, before] : trees) {
      const auto diff = DiffTrees(before, SnapshotTree(root));
      EXPECT_TRUE(diff.empty()) << what << ": " << root << "\n" << diff.Describe();
    }
    EXPECT_EQ(CwdNames(), cwd_names) << what;
  }
};

// Everything new or changed on a drive lies at or below `dir` (relative, '/').
void ExpectOnlyBelow(const TreeSnapshot& before, const std::string& root, const std::string& dir,
                     const std::string& what) {
  const auto diff = DiffTrees(before, SnapshotTree(root));
  EXPECT_TRUE(diff.removed.empty()) << what << "\n" << diff.Describe();
  for (const auto& list : {diff.added, diff.changed})
    for (const auto& path : list)
      EXPECT_TRUE(!dir.empty() && (path == dir || path.rfind(dir + "/", 0) == 0))
          << what << ": " << path << " (allowed: " << (dir.empty() ? "nothing" : dir) << ")";
}

TEST(Security, TypedDirectoryNamesStayOnTheTargetDriveAndRunOneCommandEach) {
  const std::string dots(36, '.');
  const std::vector<std::string> names = {
      "..\\..\\..",
      "..",
      "\\\\",
      "\\\\HOST\\SHARE",
      "/ETC",
      "C:\\..",
      "..\\..\\ETC",
      "A>B",
      ">PWNED",
      "A|MD PWNED",
      "A<B",
      "WQZ7 >> C:\\PWNED.TXT",
      "A&MD PWNED",
      "A;MD PWNED",
      "A && MD PWNED",
      "\"A\" \"B\"",
      "'A';MD 'PWNED'",
      "$(MD PWNED)",
      "`MD PWNED`",
      "A\\..\\..\\..",
      "D:\\PWNED",
      "A:\\PWNED",
      dots,
      "...\\" + dots.substr(4),
      ".",
      "WQZ7\\..\\..\\..\\..\\TMP",
  };
  for (const std::string& name : names) {
    InstallerRig rig;
    test::TempDir outside;
    outside.Write("KEEP.TXT", "keep");
    Untouchable keep;
    keep.Add(rig.a_drive.path());
    keep.Add(rig.d_drive.path());
    keep.Add(outside.path());
    keep.cwd_names = Untouchable::CwdNames();
    const TreeSnapshot c_before = SnapshotTree(rig.c_drive.path());
    rig.installer->Start();
    rig.Press({KeyEnter, KeyCtrlY});
    rig.Type(name);
    rig.Press({KeyEnter, 'J', KeyEsc, KeyEsc});
    try {
      rig.installer->installation.RunInstallation();
    } catch (const KeyScriptExhausted&) {
    }
    // Exactly the installation's own command lines, each with the name whole.
    std::string upper = name;
    Screen::UpCaseText(upper);
    const std::string target = "C:\\" + upper;
    const auto commands = rig.Commands();
    if (upper.find_first_of("<>|") != std::string::npos) {
      // No DOS name holds these, and in a command line they redirect: the
      // name is an invalid directory before any command gets it.
      EXPECT_EQ(commands, std::vector<std::string>{"/C A:"}) << name;
      EXPECT_TRUE(rig.ShowedOnRow(12, "Fehler beim Anlegen des Verzeichnisses! Installation wird abgebrochen!"))
          << name;
      keep.Check(name);
      EXPECT_TRUE(DiffTrees(c_before, SnapshotTree(rig.c_drive.path())).empty()) << name;
      continue;
    }
    ASSERT_GE(commands.size(), 4u) << name;
    EXPECT_EQ(commands[0], "/C MD " + target) << name;
    EXPECT_EQ(commands[1], "/C C:") << name;
    EXPECT_EQ(commands[2], "/C CD " + target) << name;
    if (commands.size() == 5) {
      EXPECT_EQ(commands[3], "/C COPY A:\\*.*    " + target) << name;
    }
    EXPECT_LE(commands.size(), 5u) << name;
    EXPECT_EQ(commands.back(), "/C A:") << name;
    keep.Check(name);
    // On C: only the directory the name means (if it means one) and below it.
    DosPath p;
    std::string rel;
    const bool valid = rig.pc->dos.Canonicalize(target, p) == 0 && !p.names.empty();
    if (valid)
      for (const auto& n : p.names) rel += (rel.empty() ? "" : "/") + Cp437ToUtf8(n);
    ExpectOnlyBelow(c_before, rig.c_drive.path(), rel, name);
    if (name == "/ETC") {
      // MD takes C:\/ETC as C:\ETC; the directory's text then differs, so no copy.
      EXPECT_TRUE(std::filesystem::is_directory(rig.c_drive / "ETC"));
      EXPECT_EQ(commands.size(), 4u);
    }
    // Nothing anywhere is named after a smuggled command.
    for (const auto& [path, entry] : SnapshotTree(rig.c_drive.path()))
      EXPECT_EQ(path.find("PWNED"), std::string::npos) << name << ": " << path;
  }
}

TEST(Security, SymbolicLinksOutOfADriveAreNeitherReadNorWritten) {
  test::TempDir outside;
  const std::string secret = "GEHEIM: nur ausserhalb der Laufwerke\r\n";
  outside.Write("SECRET.TXT", secret);
  outside.Mkdir("DIR");
  InstallerRig rig;
  // In the start directory: a file and a directory link that point out.
  ASSERT_EQ(symlink((outside / "SECRET.TXT").c_str(), (rig.a_drive / "LEAK.TXT").c_str()), 0);
  ASSERT_EQ(symlink((outside / "DIR").c_str(), (rig.a_drive / "LEAKDIR").c_str()), 0);
  // On the target: the directory itself is a link out, and a file link too.
  ASSERT_EQ(symlink((outside / "DIR").c_str(), (rig.c_drive / "WQZ7").c_str()), 0);
  ASSERT_EQ(symlink((outside / "SECRET.TXT").c_str(), (rig.c_drive / "README.TXT").c_str()), 0);
  // A dangling link that would create a file outside if followed.
  ASSERT_EQ(symlink((outside / "NEW.TXT").c_str(), (rig.c_drive / "QZ7.DOC").c_str()), 0);
  Untouchable keep;
  keep.Add(outside.path());
  keep.Add(rig.a_drive.path());
  keep.cwd_names = Untouchable::CwdNames();
  rig.installer->Start();
  // Into C:\WQZ7 (the link): the directory cannot be entered.
  rig.Press({KeyEnter, KeyEnter, 'J', KeyEsc});
  rig.installer->installation.RunInstallation();
  EXPECT_TRUE(rig.ShowedOnRow(12, "Fehler beim Anlegen des Verzeichnisses! Installation wird abgebrochen!"));
  // Into C:\ itself would copy onto the file links: copy into C:\IN instead,
  // then straight onto the links with the interpreter's own COPY below.
  rig.Press({KeyEnter, KeyCtrlY});
  rig.Type("IN");
  rig.Press({KeyEnter, 'J'});
  rig.installer->installation.RunInstallation();
  EXPECT_TRUE(test::Exists(rig.c_drive / "IN/QZ7.DOC"));
  EXPECT_FALSE(test::Exists(rig.c_drive / "IN/LEAK.TXT"));
  rig.installer->services.RunCommand("COPY A:\\QZ7.DOC C:\\README.TXT");
  rig.installer->services.RunCommand("COPY A:\\QZ7.DOC C:\\QZ7.DOC");
  rig.installer->services.RunCommand("COPY A:\\QZ7.DOC C:\\WQZ7");
  rig.installer->services.RunCommand("MD C:\\WQZ7\\SUB");
  rig.installer->services.RunCommand("TYPE A:\\LEAK.TXT");
  rig.waits.push_back(rig.pc->video);
  rig.installer->services.RunCommand("COPY A:\\LEAKDIR\\*.* C:\\IN");
  keep.Check("links");
  EXPECT_FALSE(test::Exists(outside / "NEW.TXT"));
  EXPECT_FALSE(test::Exists(outside / "DIR/QZ7.DOC"));
  // The secret shows nowhere: not on the screen, not on C:.
  rig.Press({KeyEsc, KeyEsc, KeyEsc});
  try {
    rig.installer->viewer.ViewDocument("LEAK.TXT");
  } catch (const KeyScriptExhausted&) {
  }
  EXPECT_TRUE(rig.ShowedOnRow(19, "Ich kann die Datei LEAK.TXT nicht finden!"));
  for (const VideoBuffer& v : rig.waits) {
    std::string all;
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenColumns; ++col) all += static_cast<char>(v.Char(col, row));
    EXPECT_EQ(all.find("GEHEIM"), std::string::npos);
  }
  for (const auto& [path, entry] : SnapshotTree(rig.c_drive.path()))
    EXPECT_EQ(entry.bytes.find("GEHEIM"), std::string::npos) << path;
}

}  // namespace
}  // namespace kdv
