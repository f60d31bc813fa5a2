/*
 * Wraps the running of tools and the lookup of their paths so that a run can be saved and played
 * back. The recording wrappers pass each call to the inner function, store question and answer in
 * the recorder and return the result unchanged; the replaying ones look the same question up in
 * the saved evidence and call no inner function.
 */
#include "collect/windows/evidence_windows.h"

#include "collect/evidence_codec.h"

namespace netrouse {
namespace {

// The key both sides must build alike, or replay misses the exact match. Options are not in it, so
// runs that differ only in those ask the same question.
Json toolQuestion(const std::string& name, const std::vector<std::string>& args) {
  return Json{{"program", name}, {"args", args}};
}

}  // namespace

CommandRunner recordingRunner(CommandRunner inner, EvidenceRecorder& recorder) {
  // Held as a bare pointer, so the recorder must outlive the returned runner.
  EvidenceRecorder* r = &recorder;
  return [inner, r](const std::string& name, const std::vector<std::string>& args, const CommandOptions& options) {
    // What a streaming reader was handed, as it came.
    auto streamed = std::make_shared<std::string>();
    // The caller's options are const, so the tapped reader goes into a copy.
    CommandOptions own = options;
    if (options.onOutput) {
      own.onOutput = [streamed, forward = options.onOutput](std::string_view piece) {
        streamed->append(piece);
        forward(piece);
      };
    }
    CommandResult result = inner(name, args, own);
    Json answer{{"output", dataOf(result.output)}, {"timed_out", result.timedOut}};
    if (result.error) answer["error"] = *result.error;
    if (options.onOutput) answer["streamed"] = dataOf(*streamed);
    r->record("tool", toolQuestion(name, args), answer);
    return result;
  };
}

ToolPathQuery recordingToolPath(ToolPathQuery inner, EvidenceRecorder& recorder) {
  EvidenceRecorder* r = &recorder;
  return [inner, r](const std::string& name) {
    auto path = inner(name);
    r->record("tool-path", Json{{"name", name}}, path ? Json{{"path", *path}} : Json{{"none", true}});
    return path;
  };
}

CommandRunner replayedRunner(std::shared_ptr<const EvidenceReplay> replay) {
  return [replay](const std::string& name, const std::vector<std::string>& args, const CommandOptions& options) {
    CommandResult result;
    auto a = replay->answer("tool", toolQuestion(name, args));
    // A script of ours that this version words otherwise (the inventory's
    // comments, a query added): the saved run's next run of the same tool.
    if (!a) {
      a = replay->answerAlike("tool", [&](const Json& q) { return textIn(q, "program") == name; });
    }
    if (!a) {
      result.error = kNotInEvidence;
      return result;
    }
    // Output that is absent or cannot be decoded replays as empty text, not as an error.
    const auto output = a->is_object() && a->contains("output") ? bytesOfData((*a)["output"]) : std::nullopt;
    result.output = output.value_or("");
    result.timedOut = booleanIn(*a, "timed_out").value_or(false);
    if (auto error = textIn(*a, "error")) result.error = *error;
    if (options.onOutput && a->is_object() && a->contains("streamed")) {
      if (auto streamed = bytesOfData((*a)["streamed"])) options.onOutput(*streamed);
    }
    return result;
  };
}

ToolPathQuery replayedToolPath(std::shared_ptr<const EvidenceReplay> replay) {
  return [replay](const std::string& name) -> std::optional<std::string> {
    const auto a = replay->answer("tool-path", Json{{"name", name}});
    // A recorded "none" has no path text, so it reads the same as a name never asked.
    return a ? textIn(*a, "path") : std::nullopt;
  };
}

}  // namespace netrouse
