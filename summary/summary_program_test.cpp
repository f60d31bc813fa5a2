/*
 * Runs runSummary against a disk held in memory and checks its status, its output and the files it
 * leaves. systemOf binds the SummarySystem seams to a Disk, whose outFails and fileFails make
 * writes fail on demand. Each test sets up a Disk, runs the program once per Disk, then reads the
 * Disk's out, err and written.
 */
#include "summary/summary_program.h"

#include <gtest/gtest.h>

#include <map>

namespace netrouse {
namespace {

// The smallest useful report: one machine with one failing check, so a row from it shows pc-01,
// windows and erp.
const char* const kReport =
    R"({"host":{"hostname":"pc-01","os":"windows"},"checks":[{"id":"erp","status":"fail","severity":"manual","title":"t"}]})";

// A file tree in memory, and the files written.
struct Disk {
  std::map<std::string, std::string> files;
  // Listings are given by hand, not derived from files, so a folder can list an entry that has no
  // content.
  std::map<std::string, std::vector<FolderEntry>> folders;
  std::map<std::string, std::string> written;
  std::string out, err;
  // Returned as it is by the out seam, where an empty text means success.
  std::string outFails;   // what a failed write to standard output says; "" none fails
  std::string fileFails;  // what a failed write to a created file says; "" none fails
};

// Holds a reference to the Disk, which must outlive it; what was written stays in the Disk after
// the file object is gone.
class MemoryFile : public OutputFile {
 public:
  MemoryFile(Disk& d, std::string path) : d_(d), path_(std::move(path)) {}
  bool write(std::string_view text) override {
    // A failing write still stores the first half, so that there is a partial page to remove: of
    // 1000 bytes, 500 stay.
    d_.written[path_] += d_.fileFails.empty() ? text : text.substr(0, text.size() / 2);
    return d_.fileFails.empty();
  }
  std::string error() const override { return d_.fileFails; }

 private:
  Disk& d_;
  std::string path_;
};

// The seams capture the Disk by reference, so it must outlive the returned system. replayEvidence
// stays unset, which makes rowOf read files as they are.
SummarySystem systemOf(Disk& d) {
  SummarySystem s;
  s.isFolder = [&d](const std::string& p) { return d.folders.count(p) > 0; };
  s.listFolder = [&d](const std::string& p) -> tl::expected<std::vector<FolderEntry>, std::string> {
    // at() throws for an unknown folder; runSummary gets here only after isFolder has found the
    // path.
    return d.folders.at(p);
  };
  s.readFile = [&d](const std::string& p, std::size_t limit) -> tl::expected<std::string, ReadError> {
    auto it = d.files.find(p);
    if (it == d.files.end()) return tl::unexpected(ReadError{ReadProblem::Missing, ""});
    // Honours the limit as a bounded read does; the size check in rowOf depends on getting up to
    // one byte more than the bound.
    return it->second.substr(0, limit);
  };
  s.createFile = [&d](const std::string& p) -> tl::expected<std::unique_ptr<OutputFile>, OpenFailure> {
    // Both the input files and pages already written count as existing; the true flag selects the
    // message that nothing is overwritten.
    if (d.files.count(p) || d.written.count(p)) return tl::unexpected(OpenFailure{true, "File exists"});
    return std::make_unique<MemoryFile>(d, p);
  };
  s.removeFile = [&d](const std::string& p) { return d.written.erase(p) == 1; };
  s.out = [&d](std::string_view t) {
    // The text is kept even when a failure is reported, so content in out does not prove a
    // successful write.
    d.out += t;
    return d.outFails;
  };
  s.err = [&d](std::string_view t) { d.err += t; };
  return s;
}

Disk fleetDisk() {
  Disk d;
  d.files = {{"r/pc-01/report.json", kReport}, {"r/notes.txt", "hello"}, {"single.json", kReport}};
  // The fifo is listed as not regular and has no content: it must become an unusable row without
  // being read.
  d.folders = {{"r", {{"r/notes.txt", true}, {"r/pc-01/report.json", true}, {"r/fifo", false}}}, {"empty", {}}};
  return d;
}

TEST(SummaryProgram, StatusesAndWhatIsListed) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* outHas;
    const char* errHas;
  } cases[] = {
      {"one report", {"single.json"}, 0, "pc-01", ""},
      {"a folder with other files: listed, status 1", {"r"}, 1, "r/notes.txt: 无法解析：不是合法的 JSON", ""},
      {"a missing file", {"nowhere.json"}, 1, "nowhere.json: 无法读取：文件不存在", ""},
      {"an empty folder", {"empty"}, 3, "", "没有任何文件"},
      {"no operand", {}, 2, "", "没有给出报告文件或文件夹"},
      {"CSV", {"--csv", "single.json"}, 0, "machine,os,failed", ""},
      {"HTML to an existing file", {"--html", "single.json", "single.json"}, 3, "", "不会覆盖"},
      {"an unknown flag", {"--pdf", "single.json"}, 2, "", "-pdf"},
  };
  // A fresh Disk per case keeps output from carrying over. An empty outHas or errHas is found at
  // position 0 in any text, so it checks nothing.
  for (const auto& c : cases) {
    Disk d = fleetDisk();
    EXPECT_EQ(runSummary(c.args, systemOf(d)), c.status) << c.what << "\n" << d.err;
    EXPECT_NE(d.out.find(c.outHas), std::string::npos) << c.what << "\n" << d.out;
    EXPECT_NE(d.err.find(c.errHas), std::string::npos) << c.what << "\n" << d.err;
  }
}

TEST(SummaryProgram, HTMLBesideTheTable) {
  Disk d = fleetDisk();
  // Status 1 although both reports are good: notes.txt and the fifo in r are unusable, which
  // leaves the two machines counted below.
  EXPECT_EQ(runSummary({"--html", "fleet.html", "single.json", "r"}, systemOf(d)), 1);
  ASSERT_EQ(d.written.count("fleet.html"), 1u);
  // The same host name twice: each row names its file too, on the page and in the table.
  EXPECT_NE(d.written["fleet.html"].find("<td>pc-01（single.json）</td>"), std::string::npos);
  EXPECT_NE(d.written["fleet.html"].find("<td>pc-01（r/pc-01/report.json）</td>"), std::string::npos);
  EXPECT_NE(d.out.find("\npc-01（single.json）  "), std::string::npos) << d.out;
  EXPECT_NE(d.written["fleet.html"].find("r/fifo: 无法读取：不是普通文件"), std::string::npos);
  EXPECT_NE(d.out.find("共 2 台机器"), std::string::npos) << d.out;
}

// A page that could not be written whole is removed, never left looking whole.
TEST(SummaryProgram, APartialPageIsRemoved) {
  Disk d = fleetDisk();
  d.fileFails = "No space left on device";
  // The report itself is good, so the 3 comes from the page alone.
  EXPECT_EQ(runSummary({"--html", "fleet.html", "single.json"}, systemOf(d)), 3);
  EXPECT_EQ(d.written.count("fleet.html"), 0u);
  EXPECT_NE(d.err.find("No space left on device（写了一半的文件已删除）"), std::string::npos) << d.err;
}

// A table that could not be written whole is no success, CSV or text.
TEST(SummaryProgram, AFailedWriteIsNoSuccess) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"single.json"},
                                               std::vector<std::string>{"--csv", "single.json"}}) {
    Disk d = fleetDisk();
    d.outFails = "No space left on device";
    EXPECT_EQ(runSummary(args, systemOf(d)), 4);
    // Compared whole, so a second message on standard error would fail the test too.
    EXPECT_EQ(d.err, "netrouse-summary: 表格没有完整写出：No space left on device\n");
  }
}

TEST(SummaryProgram, ADocumentTooLargeIsNoReport) {
  Disk d;
  // One byte over the bound, all blanks: the size check must answer before the text is parsed, or
  // the reason would be a different one.
  d.files = {{"big.json", std::string(kMaxDocumentBytes + 1, ' ')}};
  EXPECT_EQ(runSummary({"big.json"}, systemOf(d)), 1);
  EXPECT_NE(d.out.find("超过 64 MiB"), std::string::npos) << d.out;
}

}  // namespace
}  // namespace netrouse

namespace netrouse {
namespace {

// Saved evidence is read through the replay the composition root gives:
// its document becomes the machine's row, a refusal a listed file, and any
// other file is read as it is.
TEST(SummaryProgram, EvidenceThroughItsReplay) {
  Disk d;
  d.files = {{"a.evidence", "EVIDENCE"}, {"b.evidence", "ALTERED"}, {"c.json", kReport}};
  SummarySystem s = systemOf(d);
  // Records each path offered to the replay, to show that plain reports are offered as well, once
  // each and in operand order.
  std::vector<std::string> asked;
  s.replayEvidence = [&asked](const std::string& path, std::string_view text)
      -> std::optional<tl::expected<std::string, std::string>> {
    asked.push_back(path);
    if (text == "EVIDENCE") {
      return R"({"host":{"hostname":"nas","os":"linux"},"checks":[{"id":"wake-eth0-support","status":"fail"}]})";
    }
    if (text == "ALTERED") return tl::unexpected(std::string("文件不完整"));
    return std::nullopt;
  };
  // b.evidence alone makes the status 1; the other two give machine rows.
  EXPECT_EQ(runSummary({"--csv", "a.evidence", "b.evidence", "c.json"}, s), 1);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.evidence", "b.evidence", "c.json"}));
  // The two blanks after the check are warnings and first_action; the blank at the end is problem,
  // empty for a usable file.
  EXPECT_NE(d.out.find("nas,linux,wake-eth0-support,,,a.evidence,\r\n"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find(",b.evidence,unreplayable\r\n"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("pc-01,windows,erp,"), std::string::npos) << d.out;
}

}  // namespace
}  // namespace netrouse
