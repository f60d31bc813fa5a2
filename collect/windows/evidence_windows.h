// The Windows evidence's questions to its tools (each run's program,
// arguments, output and outcome) and the path of the tools PowerShell
// starts, recorded for --save-evidence and answered again for --replay;
// the Win32 answers go through the shared sources (collect/evidence_sources.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "collect/evidence.h"
#include "collect/windows/tool_runner.h"

namespace netrouse {

using ToolPathQuery = std::function<std::optional<std::string>(const std::string&)>;

CommandRunner recordingRunner(CommandRunner inner, EvidenceRecorder& recorder);
ToolPathQuery recordingToolPath(ToolPathQuery inner, EvidenceRecorder& recorder);

// On replay no tool starts: each run's saved output is its answer, handed
// to a streaming reader in one piece; a run the saved one never made
// failed to start.
CommandRunner replayedRunner(std::shared_ptr<const EvidenceReplay> replay);
ToolPathQuery replayedToolPath(std::shared_ptr<const EvidenceReplay> replay);

}  // namespace netrouse
