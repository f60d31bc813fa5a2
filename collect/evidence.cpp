#include "collect/evidence.h"

#include <algorithm>

namespace netrouse {
namespace {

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

EvidenceReplay::EvidenceReplay(std::vector<EvidenceRecord> records) : records_(std::move(records)) {
  for (std::size_t i = 0; i < records_.size(); ++i) {
    byQuestion_[questionKey(records_[i].kind, records_[i].request)].push_back(i);
  }
}

std::optional<Json> EvidenceReplay::answer(std::string_view kind, const Json& request) const {
  const std::string key = questionKey(kind, request);
  const auto found = byQuestion_.find(key);
  if (found == byQuestion_.end()) return std::nullopt;
  std::size_t& n = asked_[key];
  const std::size_t at = found->second[std::min(n, found->second.size() - 1)];
  ++n;
  return records_[at].answer;
}

}  // namespace netrouse
