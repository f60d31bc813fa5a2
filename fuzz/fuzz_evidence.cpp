// Saved evidence from anywhere: the reader, then the whole diagnosis
// replayed from what it read, as either system (no file of the input is
// opened, no tool started, nothing sent), into both renderings.
#include <cstdint>
#include <memory>
#include <string>

#include "app/flags.h"
#include "app/linux_machine.h"
#include "app/run.h"
#include "app/windows_machine.h"
#include "collect/evidence_file.h"

using namespace netrouse;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto evidence = readEvidenceFile(text);
  if (!evidence) {
    if (evidence.error().empty()) __builtin_trap();  // every refusal says why
    return 0;
  }
  const auto parsed = parseFlagArgs(evidence->commandLine);
  if (parsed.kind != FlagOutcomeKind::Ok) return 0;
  Config config = parsed.config;
  config.saveEvidence.reset();
  config.replay.reset();
  const Output discard{[](std::string_view) { return std::string(); }, [](std::string_view) {}};
  for (bool json : {false, true}) {
    config.json = json;
    auto replay = std::make_shared<const EvidenceReplay>(evidence->records);
    const Machine machine =
        evidence->system == "windows" ? replayedWindowsMachine(replay) : replayedLinuxMachine(replay);
    runDiagnosis(config, machine, discard, ReplayedFrom{"fuzz", "netrouse", "t"});
  }
  return 0;
}
