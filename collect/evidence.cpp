/*
 * Keeps a run's questions and answers in the order asked and gives them back by question. The
 * recorder only appends; the replay indexes its records once, by kind and request text. Both
 * lookup methods mark what they hand out in given_, so each call changes what a later one gets.
 */
#include "collect/evidence.h"

#include <algorithm>

namespace netrouse {
namespace {

// Two requests match only where dumpJSON gives the same text for both.
std::string questionKey(std::string_view kind, const Json& request) {
  return std::string(kind) + "\n" + dumpJSON(request);
}

}  // namespace

void EvidenceRecorder::record(std::string kind, Json request, Json answer) {
  records_.push_back({std::move(kind), std::move(request), std::move(answer)});
}

void EvidenceRecorder::redacted(const std::string& file, const std::string& key) {
  const Redaction r{file, key};
  if (std::find(redactions_.begin(), redactions_.end(), r) == redactions_.end()) redactions_.push_back(r);
}

EvidenceReplay::EvidenceReplay(std::vector<EvidenceRecord> records)
    : records_(std::move(records)), given_(records_.size(), false) {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    byQuestion_[questionKey(records_[i].kind, records_[i].request)].push_back(i);
  }
}

std::optional<Json> EvidenceReplay::answer(std::string_view kind, const Json& request) const {
  const auto found = byQuestion_.find(questionKey(kind, request));
  if (found == byQuestion_.end()) return std::nullopt;
  const auto& recorded = found->second;
  // If records 4 and 9 hold the same question, three calls give 4, 9 and 9. back() is valid
  // because an index entry is created only when a number is pushed into it.
  const auto next = std::find_if(recorded.begin(), recorded.end(), [&](std::size_t i) { return !given_[i]; });
  const std::size_t at = next != recorded.end() ? *next : recorded.back();
  given_[at] = true;
  return records_[at].answer;
}

std::optional<Json> EvidenceReplay::answerAlike(std::string_view kind,
                                                const std::function<bool(const Json&)>& alike) const {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (given_[i] || records_[i].kind != kind || !alike(records_[i].request)) continue;
    given_[i] = true;
    return records_[i].answer;
  }
  return std::nullopt;
}

}  // namespace netrouse
