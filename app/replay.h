// A saved run judged again: its file's text checked, the machine of its
// system answering from it, the options it was saved with. The diagnosis's
// --replay and netrouse-summary's reading of evidence files share it.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/config.h"
#include "app/machine.h"
#include "report/report.h"

namespace netrouse {

struct PreparedReplay {
  Config config;  // the saved run's options (none that saves or replays)
  Machine machine;
  ReplayedFrom from;
};

// `path`: the file as the user named it, which the report names. Fails
// with why the text cannot be replayed here, in words for a person.
tl::expected<PreparedReplay, std::string> prepareReplay(std::string_view text, const std::string& path,
                                                        const MachineKit& kit);

// The replay's JSON document, as `netrouse --replay FILE --json` prints it.
tl::expected<std::string, std::string> replayedDocument(std::string_view text, const std::string& path,
                                                        const MachineKit& kit);

}  // namespace netrouse
