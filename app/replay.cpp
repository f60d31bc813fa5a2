/*
 * Turns the text of an evidence file back into a run that can be judged. prepareReplay reads the
 * evidence, picks the kit's builder by the system named in it and parses the saved command line
 * again; replayedDocument goes on to run the diagnosis and captures its JSON in a string.
 */
#include "app/replay.h"

#include <memory>

#include "app/flags.h"
#include "app/run.h"
#include "collect/evidence_file.h"

namespace netrouse {

tl::expected<PreparedReplay, std::string> prepareReplay(std::string_view text, const std::string& path,
                                                        const MachineKit& kit) {
  auto evidence = readEvidenceFile(text);
  if (!evidence) return tl::unexpected(evidence.error());
  const auto builder = kit.replayed.find(evidence->system);
  if (builder == kit.replayed.end()) {
    return tl::unexpected("这是 " + evidence->system + " 的证据，这个版本的程序不能重放它" +
                          "（Linux 版重放两种系统的证据，Windows 版只重放 Windows 的）");
  }
  const CommandLine<Config> saved = parseFlagArgs(evidence->commandLine);
  // A saved line that parses to help or version is refused as well as a faulty one, and so is one
  // that itself asks for a replay.
  if (saved.kind != FlagOutcomeKind::Ok || saved.config.replay) {
    return tl::unexpected(std::string("保存时的命令行本版本读不了"));
  }
  PreparedReplay prepared{saved.config, builder->second(std::make_shared<const EvidenceReplay>(std::move(evidence->records))),
                          {path, evidence->program + " " + evidence->programVersion, evidence->savedAt}};
  // savingRun stores its arguments as given, --save-evidence included, so the option is cleared
  // here.
  prepared.config.saveEvidence.reset();
  return prepared;
}

tl::expected<std::string, std::string> replayedDocument(std::string_view text, const std::string& path,
                                                        const MachineKit& kit) {
  auto prepared = prepareReplay(text, path, kit);
  if (!prepared) return tl::unexpected(prepared.error());
  prepared->config.json = true;
  std::string document, errors;
  // The empty string tells runDiagnosis that the text was written whole; any other answer would
  // stop the writing.
  const Output capture{[&](std::string_view t) {
                         document += t;
                         return std::string();
                       },
                       [&](std::string_view t) { errors += t; }};
  // Other statuses still leave a complete document: a run saved with --strict may end in
  // StrictFailed.
  if (runDiagnosis(prepared->config, prepared->machine, capture, prepared->from) == DiagnosisExit::JSONFailed) {
    return tl::unexpected("生成 JSON 失败：" + errors);
  }
  return document;
}

}  // namespace netrouse
