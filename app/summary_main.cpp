// netrouse-summary: many machines' netrouse --json documents into one
// table (text, CSV, or an HTML page). It reads the files it is given and
// writes only the page it is asked for.
#include "app/replay.h"
#include "collect/evidence_file.h"
#include "summary/summary_program.h"
#include "sys/args.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/process.h"
#include "sys/program_start.h"
#include "util/utf8.h"

int main(int argc, char** argv) {
  using namespace netrouse;
  startProgram(OnInterrupt::End);
  SummarySystem system;
  system.isFolder = isFolder;
  system.listFolder = listFolder;
  system.readFile = readRegularFile;
  system.createFile = [](const std::string& path) {
    return OutputFile::open(path, /*append=*/false, [] { return true; });
  };
  system.removeFile = removeFile;
  // Saved evidence is judged again by this build's rules (the Linux build
  // reads both systems' evidence, the Windows build its own).
  const MachineKit kit = programKit();
  system.replayEvidence = [&kit](const std::string& path, std::string_view text)
      -> std::optional<tl::expected<std::string, std::string>> {
    if (!looksLikeEvidence(text)) return std::nullopt;
    return replayedDocument(text, path, kit);
  };
  system.out = [](std::string_view t) { return writeStdoutReporting(toValidUtf8(t)); };
  system.err = [](std::string_view t) { writeStderr(toValidUtf8(t)); };
  return endProgram(runSummary(programArguments(argc, argv), system));
}
