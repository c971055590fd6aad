/*
 * Runs the document printer from start to end against scripted keys, a virtual clock and a printer
 * target, then checks output, screens, tones and notes. Keys are queued first, because
 * PrintDocument does its whole job inside the call and a wait with no key left throws. Session's
 * read hook records the screen and the finished lines as keys are delivered, and tests compare
 * these with texts built by Document and Printout. AfterLine turns line numbers into clock times
 * for keys typed during printing. Later tests use shell commands as spoolers and measure real time
 * where a write or a job's end could block.
 */
#include "printing/printing.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "printing_rig.h"
#include "support/process_group.h"

namespace kdv {
namespace {

using test::PrintingRig;

constexpr std::uint64_t kSwitchOnTone = 200;  // the clock when the first line goes out

// The number in the text makes a missing, doubled or misplaced line show up when whole printouts
// are compared.
std::string Line(int n) { return "Zeile " + std::to_string(n) + " des Handbuchs"; }

std::string Document(int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i) s += Line(i) + "\r\n";
  return s;
}

// What the printer receives for lines first..last: the readiness blank
// before the very first line, CR LF after each.
std::string Printout(int last, int first = 1) {
  std::string s = first == 1 ? " " : "";
  for (int i = first; i <= last; ++i) s += Line(i) + "\r\n";
  return s;
}

int CountLines(const std::string& printed) {
  // Counts CR LF pairs, so the readiness blank or a line still without its ending adds nothing.
  // The search resumes two characters on, past the pair just found.
  int n = 0;
  for (std::size_t p = printed.find("\r\n"); p != std::string::npos; p = printed.find("\r\n", p + 2)) ++n;
  return n;
}

// The screen and the printer at the moment the program waits for a key.
struct Wait {
  std::string page_change;  // (26, 12), 31 characters
  std::string status;       // (33, 12), 17 characters
  std::string row13;        // (30, 13), 22 characters
  // Finished lines in LPT1.OUT at that moment; this only tells something for the "*" target.
  int printed_lines;
};

// One print job with its rig and a record of the waits. The read hook holds a pointer to this
// object, so a Session must stay where it was built.
struct Session {
  explicit Session(std::string target = "*") : rig(std::move(target)) {
    rig.keys.on_read = [this](const PcKey&) {
      // The hook runs before the key's own action and before the program gets the key, so this is
      // the screen the user was answering. A Ctrl-Break skips the hook and leaves no entry.
      waits.push_back({rig.Text(26, 12, 31), rig.Text(33, 12, 17), rig.Text(30, 13, 22), CountLines(rig.Printed())});
    };
  }
  // Answers the page question and the switch-on prompt.
  void Start(bool pause) {
    // Both letter cases get used across the tests: small j for pauses, capital N for none.
    rig.keys.Answer(pause ? 'j' : 'N');
    rig.keys.Answer(' ');
  }
  // Returns only when the job is over or throws, so the keys must be queued before this call.
  void Print(const std::string& content) {
    rig.start.Write("QZ7.DOC", content);
    rig.printer.PrintDocument("QZ7.DOC");
  }
  // Counts keys read while the box was showing, which equals the number of boxes as long as one
  // key closes each.
  int PageChangeBoxes() const {
    int n = 0;
    for (const Wait& w : waits) n += w.page_change == "Bitte ein neues Blatt einlegen!";
    return n;
  }
  std::vector<int> LinesAtPageChanges() const {
    std::vector<int> v;
    for (const Wait& w : waits)
      if (w.page_change == "Bitte ein neues Blatt einlegen!") v.push_back(w.printed_lines);
    return v;
  }
  // Compares characters only; colours left behind on the 25 rows of 80 do not matter here.
  bool ScreenCleared() const {
    for (int row = 1; row <= 25; ++row)
      if (rig.Row(row) != std::string(80, ' ')) return false;
    return true;
  }
  // The time the key-pressed test after line n runs (tones before it add up).
  static std::uint64_t AfterLine(int n, int tones_before = 0) {
    // Each line takes 500 ms and each further prompt tone 200 ms. AfterLine(5) is 200 + 2500 =
    // 2700, and AfterLine(3, 1) is 200 + 1500 + 200 = 1900.
    return kSwitchOnTone + 500u * static_cast<unsigned>(n) + 200u * static_cast<unsigned>(tones_before);
  }

  PrintingRig rig;
  std::vector<Wait> waits;
};

// A page holds 65 lines. 130 lines fill two pages exactly and give two boxes, not a third for an
// empty page; 140 lines leave a rest of 10 that gets its own box. One key is queued per box, so a
// box too many throws and a box too few leaves a key pending.
TEST(PrintDocument, PagesWithPausesEndWithAPageChangeBoxEach) {
  struct Case {
    int lines;
    std::vector<int> boxes_after;  // lines printed when each box appears
  };
  const std::vector<Case> cases = {
      {130, {65, 130}},
      {140, {65, 130, 140}},
      {65, {65}},
      {1, {1}},
  };
  for (const Case& c : cases) {
    Session s;
    s.Start(true);
    for (std::size_t i = 0; i < c.boxes_after.size(); ++i) s.rig.keys.Answer(' ');
    s.Print(Document(c.lines));
    EXPECT_EQ(s.rig.Printed(), Printout(c.lines)) << c.lines;
    EXPECT_EQ(s.LinesAtPageChanges(), c.boxes_after) << c.lines;
    EXPECT_EQ(s.rig.keys.pending(), 0u) << c.lines;
    EXPECT_TRUE(s.ScreenCleared()) << c.lines;
  }
}

TEST(PrintDocument, WithoutPausesPrintsToTheEndWithoutABox) {
  Session s;
  s.Start(false);
  s.Print(Document(130));
  EXPECT_EQ(s.rig.Printed(), Printout(130));
  EXPECT_EQ(s.PageChangeBoxes(), 0);
  EXPECT_EQ(s.rig.keys.pending(), 0u);
}

// Like the rig's Text, but reads a saved copy of the screen, which can be examined after the job
// has cleared the live one.
std::string TextOf(const VideoBuffer& v, int col, int row, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(v.Char(col + i, row)));
  return Cp437ToUtf8(s);
}

// Takes a string because a frame glyph is several bytes in UTF-8 and does not fit a char.
std::string Repeat(const std::string& glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

TEST(PrintDocument, TheScreensOfAPrintJob) {
  Session s;
  s.rig.keys.Answer('j');
  s.rig.keys.Answer(' ');
  s.rig.keys.Answer(' ');
  s.rig.start.Write("QZ7.DOC", Document(3));
  std::vector<VideoBuffer> screens;
  // Replaces the Session's hook, so waits stays empty in this test; a whole screen is copied per
  // key instead.
  s.rig.keys.on_read = [&](const PcKey&) { screens.push_back(s.rig.pc.video); };
  s.rig.printer.PrintDocument("QZ7.DOC");
  // One screen each for the question, the switch-on prompt and the page box. It must be an ASSERT,
  // since the indexing below relies on it.
  ASSERT_EQ(screens.size(), 3u);

  // The page question in its double frame (12, 9)-(68, 13).
  const VideoBuffer& q = screens[0];
  EXPECT_EQ(TextOf(q, 12, 9, 57), "╔" + Repeat("═", 55) + "╗");
  EXPECT_EQ(TextOf(q, 12, 11, 1), "║");
  EXPECT_EQ(TextOf(q, 15, 11, 51), "Soll der Drucker beim Seitenwechsel anhalten? (J/N)");
  EXPECT_EQ(TextOf(q, 12, 13, 57), "╚" + Repeat("═", 55) + "╝");

  // The switch-on prompt (22, 10)-(58, 14) on a cleared work area.
  const VideoBuffer& on = screens[1];
  // Row 9 held the top of the question's frame, so blanks here show that the question was removed
  // before the prompt was drawn.
  EXPECT_EQ(TextOf(on, 3, 9, 75), std::string(75, ' '));
  EXPECT_EQ(TextOf(on, 22, 10, 37), "╔" + Repeat("═", 35) + "╗");
  EXPECT_EQ(TextOf(on, 25, 11, 30), "Bitte den Drucker einschalten!");
  EXPECT_EQ(TextOf(on, 30, 12, 19), "Abbrechen mit [Esc]");
  EXPECT_EQ(TextOf(on, 25, 13, 31), "Weiter mit irgendeiner Taste...");
  EXPECT_EQ(TextOf(on, 22, 14, 37), "╚" + Repeat("═", 35) + "╝");

  // The page-change box (22, 11)-(58, 15); the switch-on frame is gone.
  const VideoBuffer& page = screens[2];
  // The page box starts one row lower than the switch-on prompt, so row 10 would still show the
  // old top edge if it had not been cleared.
  EXPECT_EQ(TextOf(page, 22, 10, 37), std::string(37, ' '));
  EXPECT_EQ(TextOf(page, 22, 11, 37), "╔" + Repeat("═", 35) + "╗");
  EXPECT_EQ(TextOf(page, 26, 12, 31), "Bitte ein neues Blatt einlegen!");
  EXPECT_EQ(TextOf(page, 26, 13, 31), "Weiter mit irgendeiner Taste...");
  EXPECT_EQ(TextOf(page, 26, 14, 27), "     Abbrechen mit [Esc]...");
  EXPECT_EQ(TextOf(page, 22, 15, 37), "╚" + Repeat("═", 35) + "╝");
  // Texts in the colours in effect at the call.
  EXPECT_EQ(page.Attr(26, 12), s.rig.pc.video.Attr(1, 1));
}

// With no lines at all the job still sends the blank and one CR LF, and that single line counts as
// a page: with pauses on, one box follows.
TEST(PrintDocument, EmptyDocumentPrintsOneEmptyLine) {
  for (bool pause : {false, true}) {
    Session s;
    s.Start(pause);
    if (pause) s.rig.keys.Answer(' ');
    s.Print("");
    EXPECT_EQ(s.rig.Printed(), " \r\n");
    EXPECT_EQ(s.PageChangeBoxes(), pause ? 1 : 0);
  }
}

TEST(PrintDocument, EachLineTakesHalfASecondAndTheSwitchOnPromptSounds880Hz) {
  Session s;
  s.Start(false);
  s.Print(Document(12));
  // 200 ms of tone plus 12 lines of 500 ms gives 6200 on the clock.
  EXPECT_EQ(s.rig.clock.NowMs(), kSwitchOnTone + 12 * 500);
  ASSERT_EQ(s.rig.speaker.tones().size(), 1u);
  EXPECT_EQ(s.rig.speaker.tones()[0].hz, 880u);
  EXPECT_EQ(s.rig.speaker.tones()[0].start_ms, 0u);
  EXPECT_EQ(s.rig.speaker.tones()[0].duration_ms, 200u);
}

TEST(PrintDocument, QuestionIgnoresOtherKeysWithoutASound) {
  Session s;
  // Esc, Enter and the English y are among the ignored keys: the question has no default and no
  // way out but J or N.
  for (char k : {'x', 'Q', '\r', '\x1b', 'y'}) s.rig.keys.Answer(static_cast<std::uint8_t>(k));
  s.rig.keys.Answer('J');
  s.rig.keys.Answer(' ');
  s.rig.keys.Answer(' ');  // the page-change box: the answer was J
  s.Print(Document(2));
  EXPECT_EQ(s.PageChangeBoxes(), 1);
  EXPECT_EQ(s.rig.speaker.tones().size(), 1u) << "only the switch-on tone";
}

// The readiness test sends its blank only after this prompt has been passed. Had it run, the blank
// would have created LPT1.OUT.
TEST(PrintDocument, EscAtTheSwitchOnPromptPrintsNothing) {
  Session s;
  s.rig.keys.Answer('n');
  s.rig.keys.Answer(27);
  s.Print(Document(5));
  EXPECT_FALSE(test::Exists(s.rig.start / "LPT1.OUT")) << "not even the readiness test ran";
  EXPECT_TRUE(s.ScreenCleared());
}

// The last 45 of the 300 characters are dropped, not wrapped to a new line, and the next line
// still starts in its place.
TEST(PrintDocument, LongLineIsPrintedWithItsFirst255Characters) {
  Session s;
  s.Start(false);
  std::string long_line;
  for (int i = 0; i < 300; ++i) long_line.push_back(static_cast<char>('a' + i % 26));
  s.Print("kurz\r\n" + long_line + "\r\nende\r\n");
  EXPECT_EQ(s.rig.Printed(), " kurz\r\n" + long_line.substr(0, 255) + "\r\nende\r\n");
}

TEST(PrintDocument, MissingDocumentShowsTheMessageAndPrintsNothing) {
  Session s;
  std::string box_row;
  s.rig.keys.on_read = [&](const PcKey&) { box_row = s.rig.Row(18); };
  // One key is enough: the missing file is reported before the page question, so neither that
  // question nor the switch-on prompt comes up.
  s.rig.keys.Answer(27);
  s.rig.printer.PrintDocument("FEHLT.TXT");
  EXPECT_NE(box_row.find("Ich kann die Datei FEHLT.TXT nicht finden!"), std::string::npos) << box_row;
  EXPECT_EQ(s.rig.Text(15, 17, 1), " ") << "the box is gone";
  EXPECT_FALSE(test::Exists(s.rig.start / "LPT1.OUT"));
  EXPECT_TRUE(s.ScreenCleared());
}

TEST(PrinterReady, NotReadyPrinterAsksAtColumn6Row19UntilReadyOrNo) {
  // No printer attached: N ends without printing.
  {
    Session s("");
    s.Start(false);
    std::string question_row;
    s.rig.keys.Answer('N', [&] { question_row = s.rig.Row(20); });
    s.Print(Document(3));
    EXPECT_NE(question_row.find("Drucker nicht betriebsbereit! Bitte einschalten. Fertig (J/N)?"), std::string::npos)
        << question_row;
    EXPECT_TRUE(s.ScreenCleared());
    EXPECT_EQ(s.rig.keys.pending(), 0u);
  }
  // A printer that comes on after two J: the third test passes and the
  // document is printed after the one blank that got through.
  {
    Session s("");
    const std::string target = s.rig.start / "AUS/LPT1.OUT";
    // The target's directory does not exist yet, so opening it fails as if the printer were off.
    // This port and its printer use parts of the rig and are declared after it, so they go first.
    PrinterPort off(target, s.rig.pc.notes);
    DocumentPrinter printer(s.rig.pc, s.rig.screen, s.rig.boxes, s.rig.services, off);
    s.Start(false);
    std::vector<std::string> corners;
    auto note = [&] { corners.push_back(s.rig.Text(6, 19, 1)); };
    s.rig.keys.Answer('x', note);  // only J and N count
    s.rig.keys.Answer('j', note);
    // The action runs before the key reaches the program, so the directory is there when J
    // triggers the next test. The tests are the first one, one after j and one after J; x triggers
    // none.
    s.rig.keys.Answer('J', [&] {
      note();
      std::filesystem::create_directory(s.rig.start / "AUS");
    });
    s.rig.start.Write("QZ7.DOC", Document(3));
    printer.PrintDocument("QZ7.DOC");
    EXPECT_EQ(corners, (std::vector<std::string>{"┌", "┌", "┌"}));
    EXPECT_EQ(test::ReadFile(target), Printout(3));
  }
}

TEST(PrintDocument, EscThenJGoesOnWithTheNextLine) {
  Session s;
  s.Start(false);
  s.rig.keys.TypeAt(Session::AfterLine(5), 27);
  s.rig.keys.Answer('J');
  s.Print(Document(20));
  EXPECT_EQ(s.rig.Printed(), Printout(20));
  // The four reads are the page question, the switch-on prompt, the Esc and the J, so entry 3
  // shows the screen at the Weiter prompt.
  ASSERT_EQ(s.waits.size(), 4u);
  EXPECT_EQ(s.waits[3].status, "  Weiter? (J/N)  ");
  EXPECT_EQ(s.waits[3].row13, std::string(22, ' '));
  EXPECT_EQ(s.waits[3].printed_lines, 5);
  EXPECT_EQ(s.rig.speaker.CountTones(880), 2);
  // The second tone of 200 ms is the only time the interruption costs: 200 + 200 + 10000 = 10400.
  EXPECT_EQ(s.rig.clock.NowMs(), kSwitchOnTone + 200 + 20 * 500);
}

TEST(PrintDocument, StatusTextsReturnAfterTheInterruption) {
  Session s;
  s.Start(false);
  s.rig.keys.TypeAt(Session::AfterLine(2), 27);
  s.rig.keys.Answer('j');
  s.rig.keys.TypeAt(Session::AfterLine(3, 1), 'x');  // read and ignored; shows the screen
  s.Print(Document(6));
  ASSERT_EQ(s.waits.size(), 5u);
  EXPECT_EQ(s.waits[4].status, " Druck läuft ... ");
  EXPECT_EQ(s.waits[4].row13, "Unterbrechen mit [Esc]");
  EXPECT_EQ(s.rig.Printed(), Printout(6));
}

// Pauses are on here, yet stopping with N shows no page box, although lines of the current page
// are already out.
TEST(PrintDocument, EscThenNEndsAfterTheCurrentLineWithoutABox) {
  for (std::uint8_t no : {'n', 'N'}) {
    Session s;
    s.Start(true);
    s.rig.keys.TypeAt(Session::AfterLine(5), 27);
    s.rig.keys.Answer(no);
    s.Print(Document(100));
    EXPECT_EQ(s.rig.Printed(), Printout(5));
    EXPECT_EQ(s.PageChangeBoxes(), 0);
    EXPECT_EQ(s.rig.keys.pending(), 0u);
    EXPECT_TRUE(s.ScreenCleared());
  }
}

// Esc at the Weiter prompt is a third answer beside J and N: printing runs on to the end of the
// current page and stops there unless a page box lets it continue.
TEST(PrintDocument, EscThenEscFinishesThePage) {
  // Without pauses the page is a block of 10000 lines: the document ends first.
  {
    Session s;
    s.Start(false);
    s.rig.keys.TypeAt(Session::AfterLine(5), 27);
    s.rig.keys.Answer(27);
    s.Print(Document(100));
    EXPECT_EQ(s.rig.Printed(), Printout(100));
  }
  // With pauses the page-change box decides: another key prints on ...
  {
    Session s;
    s.Start(true);
    s.rig.keys.TypeAt(Session::AfterLine(5), 27);
    s.rig.keys.Answer(27);
    s.rig.keys.Answer(' ');
    s.rig.keys.Answer(' ');
    s.Print(Document(100));
    EXPECT_EQ(s.rig.Printed(), Printout(100));
    EXPECT_EQ(s.LinesAtPageChanges(), (std::vector<int>{65, 100}));
  }
  // ... and Esc there ends it.
  {
    Session s;
    s.Start(true);
    s.rig.keys.TypeAt(Session::AfterLine(5), 27);
    s.rig.keys.Answer(27);
    s.rig.keys.Answer(27);
    s.Print(Document(100));
    EXPECT_EQ(s.rig.Printed(), Printout(65));
    EXPECT_EQ(s.LinesAtPageChanges(), (std::vector<int>{65}));
  }
}

TEST(PrintDocument, EscAtThePageChangeBoxEndsPrinting) {
  Session s;
  s.Start(true);
  s.rig.keys.Answer(27);
  s.Print(Document(130));
  EXPECT_EQ(s.rig.Printed(), Printout(65));
  EXPECT_EQ(s.rig.keys.pending(), 0u);
}

// The scripted keys queue up in order, so a key left unread would hold back those behind it and
// show as pending. A J without an open prompt means nothing, and the single tone shows that no
// prompt opened.
TEST(PrintDocument, OtherKeysWhilePrintingAreReadAndIgnored) {
  Session s;
  s.Start(false);
  s.rig.keys.TypeAt(Session::AfterLine(1), 'q');
  s.rig.keys.TypeAt(Session::AfterLine(2), 0, 59);  // F1: 0, then its scan code
  s.rig.keys.TypeAt(Session::AfterLine(4), 'J');
  s.Print(Document(8));
  EXPECT_EQ(s.rig.Printed(), Printout(8));
  EXPECT_EQ(s.rig.keys.pending(), 0u);
  EXPECT_EQ(s.rig.speaker.CountTones(880), 1);
}

// Every printed document reaches a spooler as a job of its own when it ends,
// and each job lands in the print file its name names at that moment: the
// job in progress is handed over before the next document is even asked for.
TEST(PrintDocument, EachDocumentIsOneJobHandedOverWhenItEnds) {
  test::TempDir jobs;
  // The command collects its input in tmp and renames it at the end, so a job file appears only
  // when complete. The number is the count of existing job files plus one; tmp does not match ^job
  // and is not counted.
  const std::string spooler = "|n=$(ls '" + jobs.path() + "' | grep -c '^job'); cat > '" + jobs / "tmp" + "'; mv '" +
                              jobs / "tmp" + "' '" + jobs.path() + "/job'$((n + 1))";
  struct Case {
    std::string target;
    std::function<std::string(Session&, int)> job;  // what job n holds
    std::function<void(Session&)> between;          // what the user does between the jobs
  };
  const Case cases[] = {
      {spooler, [&](Session&, int n) { return test::ReadFile(jobs / ("job" + std::to_string(n))); }, {}},
      {"*", [](Session& s, int) { return s.rig.Printed(); },
       [](Session& s) {
         // The user takes the first job's file away to read it.
         std::filesystem::rename(s.rig.start / "LPT1.OUT", s.rig.start / "JOB1.TXT");
       }},
  };
  for (const Case& c : cases) {
    Session s(c.target);
    s.rig.start.Write("QZ7.DOC", Document(3));
    s.rig.start.Write("LIZENZ.TXT", "Lizenz\r\n");
    std::string first_job_at_second_question;
    s.rig.keys.Answer('n');
    s.rig.keys.Answer(' ');
    // This key answers the second document's page question, before anything of that document is
    // printed, so a complete first job here must have been handed over already.
    s.rig.keys.Answer('n', [&] {
      first_job_at_second_question = c.job(s, 1);
      if (c.between) c.between(s);
    });
    s.rig.keys.Answer(' ');
    s.rig.printer.PrintDocument("QZ7.DOC");
    s.rig.printer.PrintDocument("LIZENZ.TXT");
    EXPECT_EQ(first_job_at_second_question, Printout(3)) << c.target;
    EXPECT_FALSE(s.rig.port.IsOpen()) << c.target;
    EXPECT_EQ(c.job(s, 2), " Lizenz\r\n") << c.target;
    EXPECT_EQ(s.rig.pc.notes.Lines().size(), 0u) << c.target;
  }
  // A third file would mean an extra job, for instance an empty one from opening the port once
  // more.
  EXPECT_FALSE(test::Exists(jobs / "job3"));
}

// The job file gets its name only after cat has seen the end of its input. Reading it right after
// Print works only if the port was closed and the command had finished.
TEST(PrintDocument, JobIsHandedOverWhenTheUserStops) {
  test::TempDir out;
  Session s("|cat > '" + out / "tmp" + "' && mv '" + out / "tmp" + "' '" + out / "job" + "'");
  s.Start(false);
  s.rig.keys.TypeAt(Session::AfterLine(2), 27);
  s.rig.keys.Answer('n');
  s.Print(Document(10));
  EXPECT_EQ(test::ReadFile(out / "job"), Printout(2));
  EXPECT_FALSE(s.rig.port.IsOpen());
}

// The shell itself starts and only then fails to find the command, so the fault shows as exit
// status 127. It is treated like a printer that is off: j tests again, n gives up.
TEST(PrinterReady, CommandThatCannotStartIsAPrinterThatIsOff) {
  Session s("|kdv-no-such-command -o raw");
  s.Start(false);
  std::vector<std::string> question_rows;
  const auto note_row = [&] { question_rows.push_back(s.rig.Row(20)); };
  s.rig.keys.Answer('j', note_row);
  s.rig.keys.Answer('n', note_row);
  s.Print(Document(3));  // no run-time error stop
  ASSERT_EQ(question_rows.size(), 2u);
  for (const std::string& row : question_rows)
    EXPECT_NE(row.find("Drucker nicht betriebsbereit! Bitte einschalten. Fertig (J/N)?"), std::string::npos) << row;
  EXPECT_TRUE(s.ScreenCleared());
  ASSERT_EQ(s.rig.pc.notes.Lines().size(), 1u) << "asked twice, told once";
  EXPECT_EQ(s.rig.pc.notes.Lines()[0],
            "KORMELDAVINTE_LPT1=|kdv-no-such-command -o raw: keine Daten angenommen; der Befehl endete mit "
            "Exit-Status 127 (sh: 1: kdv-no-such-command: not found)");
}

TEST(PrintDocument, CtrlBreakDuringAStalledWriteEndsTheProgramAtOnce) {
  // A spooler that never reads: its pipe fills within the first lines (the
  // virtual clock makes their half seconds free), then the write waits.
  test::TempDir spool;
  Session s("|echo $$ > '" + spool / "pgid" + "'; exec sleep 300");
  s.Start(false);
  const auto start = std::chrono::steady_clock::now();
  // This uses real time, because the virtual clock stands still while a write is blocked.
  s.rig.keys.BreakWhen([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500); });
  std::string content;
  // 1000 lines of 252 bytes make 252000 bytes, well over the 64 KiB a Linux pipe holds by default,
  // so the write must block.
  for (int i = 0; i < 1000; ++i) content += std::string(250, 'e') + "\r\n";
  try {
    s.Print(content);
    FAIL() << "printing went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255) << e.report;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "not the 30 s of a stall";
  EXPECT_LT(CountLines(s.rig.Printed()), 1000);
  EXPECT_FALSE(s.rig.port.IsOpen());
  const int pgid = std::atoi(test::ReadFile(spool / "pgid").c_str());
  // The shell wrote its own process number, which exec keeps. A zero must stop the test here,
  // since kill with 0 would signal the test's own process group.
  ASSERT_GT(pgid, 0);
  const bool left_running = test::ProcessGroupRuns(pgid);
  // The state was noted first, so this clean-up cannot hide a failure; it only keeps the sleep
  // from outliving the test.
  if (left_running) kill(-pgid, SIGKILL);
  EXPECT_FALSE(left_running) << "the spooler was left running";
  EXPECT_EQ(s.rig.pc.notes.Lines(),
            std::vector<std::string>{"KORMELDAVINTE_LPT1=|echo $$ > '" + spool / "pgid" +
                                     "'; exec sleep 300: der Befehl wurde beim Programmabbruch mit Strg+C gestoppt"});
}

TEST(PrintDocument, CtrlBreakWhilePrintingStopsTheCommandWithoutWaitingForIt) {
  // A spooler that would keep the job's end waiting for its 5 s.
  test::TempDir spool;
  Session s("|echo $$ > '" + spool / "pgid" + "'; cat >/dev/null; exec sleep 300");
  s.Start(false);
  s.rig.keys.BreakWhen([&] { return s.rig.clock.NowMs() >= Session::AfterLine(2); });
  const auto start = std::chrono::steady_clock::now();
  try {
    s.Print(Document(10));
    FAIL() << "printing went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255) << e.report;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_FALSE(s.rig.port.IsOpen());
  const int pgid = std::atoi(test::ReadFile(spool / "pgid").c_str());
  ASSERT_GT(pgid, 0);
  const bool left_running = test::ProcessGroupRuns(pgid);
  if (left_running) kill(-pgid, SIGKILL);
  EXPECT_FALSE(left_running) << "the spooler was left running";
  ASSERT_EQ(s.rig.pc.notes.Lines().size(), 1u);
  EXPECT_NE(s.rig.pc.notes.Lines()[0].find(": der Befehl wurde beim Programmabbruch mit Strg+C gestoppt"),
            std::string::npos)
      << s.rig.pc.notes.Lines()[0];
}

// head takes 300 bytes and exits, so the readiness blank gets through and later writes meet a pipe
// without a reader. The 5000 lines of 102 bytes are far more than a pipe can buffer, so the
// failure cannot go unnoticed.
TEST(PrintDocument, PrinterFailingAfterTheReadinessTestIsARunTimeErrorStop) {
  Session s("|head -c 300 >/dev/null");
  s.Start(false);
  std::string content;
  for (int i = 0; i < 5000; ++i) content += std::string(100, 'd') + "\r\n";
  s.rig.start.Write("QZ7.DOC", content);
  try {
    s.rig.printer.PrintDocument("QZ7.DOC");
    FAIL() << "printing went on after the printer failed";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, kPrinterWriteFault);
    EXPECT_EQ(e.report, "Laufzeitfehler 160 (Schreibfehler am Gerät) bei PrintDocument");
  }
  // The second line names the printer and why it failed.
  EXPECT_EQ(s.rig.pc.notes.Lines(),
            std::vector<std::string>{"KORMELDAVINTE_LPT1=|head -c 300 >/dev/null: Broken pipe"});
  EXPECT_FALSE(s.rig.port.IsOpen());
  // All 5000 lines would bring the clock to at least this value, so a smaller one shows that
  // printing stopped early.
  EXPECT_LT(s.rig.clock.NowMs(), kSwitchOnTone + 5000u * 500u);
}

}  // namespace
}  // namespace kdv
