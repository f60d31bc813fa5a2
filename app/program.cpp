/*
 * Carries the program from its raw arguments to its exit status. runProgram answers help, version
 * and bad arguments itself, then takes one of three paths: a replay, a run that saves its
 * evidence, or a plain run. All three end in runDiagnosis and differ in the Machine they hand it,
 * which the kit builds as replayed, recorded or plain. They share one Output, so the report and
 * the messages leave through the same two writers.
 */
#include "app/program.h"

#include "app/flags.h"
#include "app/replay.h"
#include "app/run.h"
#include "collect/evidence_file.h"
#include "render/time_text.h"
#include "report/time_point.h"
#include "sys/args.h"
#include "sys/build_target.h"
#include "sys/clock.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/program_start.h"
#include "sys/regular_file.h"
#include "util/read_error_text.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace netrouse {
namespace {

// --save-evidence: the run as always, every answer recorded, then the
// evidence in a new file of the owner's alone (an existing one is never
// overwritten, and is refused before anything is collected).
int savingRun(const std::string& path, const std::vector<std::string>& args, const Config& config,
              const MachineKit& kit, const Output& output) {
  auto file = OutputFile::open(path, /*append=*/false, [] { return true; });
  if (!file) {
    output.err("netrouse: 无法保存证据到 " + quoteText(path) + "：" +
               (file.error().exists ? "文件已存在，不会覆盖（请换一个文件名或先删除它）" : file.error().text) + "\n");
    return DiagnosisExit::UsageError;
  }
  // Declared before the run because the machine gets its address; the answers gathered during
  // runDiagnosis are read from it afterwards.
  EvidenceRecorder recorder;
  // The status is kept, not acted on: the evidence is saved even when the diagnosis ends with a
  // failure. It is returned if the save succeeds, while a failed save replaces it with
  // ReportNotWritten.
  const int status = runDiagnosis(config, kit.own(&recorder), output);
  EvidenceFile evidence;
  evidence.programVersion = buildVersion();
  evidence.system = kit.system;
  evidence.arch = buildArch();
  evidence.commandLine = args;
  evidence.savedAt = formatRFC3339(timePointOf(utcNow()));
  evidence.redacted = recorder.redactions();
  evidence.records = recorder.records();
  if (!(*file)->write(evidenceText(evidence))) {
    // Copied out first, since the reset below destroys the file object that is asked for the
    // error.
    const std::string why = (*file)->error();
    file->reset();  // closed before it goes
    const bool removed = removeFile(path);
    output.err("netrouse: 证据没有完整写出到 " + quoteText(path) + "：" + why +
               (removed ? "（写了一半的文件已删除）" : "（写了一半的文件没能删除，请勿使用）") + "\n");
    return DiagnosisExit::ReportNotWritten;
  }
  output.err("netrouse: 证据已保存到 " + quoteText(path) + "（" + std::to_string(evidence.records.size()) +
             " 条记录" + (evidence.redacted.empty() ? "" : "，去掉了 " + std::to_string(evidence.redacted.size()) +
             " 处密码或密钥") + "）\n");
  return status;
}

// --replay: the saved run's answers judged by this version's rules, with
// the saved run's options; only the output's form is this run's.
int replayRun(const std::string& path, const Config& given, const MachineKit& kit, const Output& output) {
  // The limit passed is one byte above kMaxEvidenceBytes, so a file of exactly the permitted size
  // still fits within it.
  auto text = readRegularFile(path, kMaxEvidenceBytes + 1);
  if (!text) {
    output.err("netrouse: 无法读取证据文件 " + quoteText(path) + "：" + readErrorText(text.error()) + "\n");
    return DiagnosisExit::UsageError;
  }
  auto prepared = prepareReplay(*text, path, kit);
  if (!prepared) {
    output.err("netrouse: " + quoteText(path) + " 不能重放：" + prepared.error() + "\n");
    return DiagnosisExit::UsageError;
  }
  // These two come from the present command line even when they are off: a run saved with --strict
  // is replayed without it unless it is given again. Options such as the interface name stay as
  // saved.
  prepared->config.json = given.json;
  prepared->config.strict = given.strict;
  return runDiagnosis(prepared->config, prepared->machine, output, prepared->from);
}

}  // namespace

int runProgram(int argc, char** argv, const MachineKit& kit) {
  startProgram(OnInterrupt::EndTools);
  // Every text the program writes is valid UTF-8, whatever the tools
  // printed into the report.
  const Output output{[](std::string_view text) { return writeStdoutReporting(toValidUtf8(text)); },
                      [](std::string_view text) { writeStderr(toValidUtf8(text)); }};
  const std::vector<std::string> args = programArguments(argc, argv);
  const CommandLine<Config> parsed = parseFlagArgs(args);
  switch (parsed.kind) {
    case FlagOutcomeKind::Ok: break;
    case FlagOutcomeKind::Help: output.err(parsed.text); return DiagnosisExit::Reported;
    case FlagOutcomeKind::Version:
      // Version text goes to standard output, where a failed write is reported and turns the
      // status into 4. Help goes to standard error, whose writer reports nothing back.
      if (const std::string failed = output.out(parsed.text); !failed.empty()) {
        output.err("netrouse: 版本信息没有完整写出：" + failed + "\n");
        return DiagnosisExit::ReportNotWritten;
      }
      return DiagnosisExit::Reported;
    case FlagOutcomeKind::Error: output.err(parsed.text); return DiagnosisExit::UsageError;
  }
  const Config& config = parsed.config;
  // Refused before either branch below, because the replay branch returns first and would silently
  // drop the request to save.
  if (config.replay && config.saveEvidence) {
    output.err("netrouse: --replay 与 --save-evidence 不能一起使用\n");
    return DiagnosisExit::UsageError;
  }
  if (config.replay) return replayRun(*config.replay, config, kit, output);
  if (config.saveEvidence) return savingRun(*config.saveEvidence, args, config, kit, output);
  // A null recorder asks the kit for a machine that records nothing.
  return runDiagnosis(config, kit.own(nullptr), output);
}

}  // namespace netrouse
