/*
 * Puts a recorder in front of a LinuxSystem, or stands a saved recording in for one. On the
 * recording side each question goes to the wrapped system first, its answer is written to the
 * EvidenceRecorder as JSON, and the caller gets the original answer back. On the replay side the
 * same kind and question are looked up in the EvidenceReplay and the JSON is turned back into the
 * typed result. The two sides meet only in those kind strings, question objects and field names,
 * so a change to one must be made in the other too.
 */
#include "collect/linux/evidence_linux.h"

#include <algorithm>

#include "collect/evidence_codec.h"
#include "collect/linux/secrets.h"

namespace netrouse {
namespace {

// The question object for the file kinds. Recorder and replay both build it here, so a path has to
// be spelled the same way in both runs for its answer to be found.
Json atPath(std::string_view path) { return Json{{"path", std::string(path)}}; }

// A missing status is written as an explicit "none", which keeps "asked, and there was nothing"
// apart from a question that was never recorded.
Json statusOf(const std::optional<FileStatus>& s) {
  if (!s) return Json{{"none", true}};
  return Json{{"regular", s->regular}, {"directory", s->directory}, {"mode", s->mode}, {"uid", s->uid},
              {"modified", s->modified}, {"size", s->size}};
}

// Inverse of statusOf. A record lacking type, mode, owner or time gives no status at all rather
// than a half-filled one; only the size may be absent, and then counts as 0.
std::optional<FileStatus> statusFrom(const std::optional<Json>& a) {
  if (!a || booleanIn(*a, "none").value_or(false)) return std::nullopt;
  const auto regular = booleanIn(*a, "regular"), directory = booleanIn(*a, "directory");
  const auto mode = integerIn(*a, "mode"), uid = integerIn(*a, "uid"), modified = integerIn(*a, "modified");
  if (!regular || !directory || !mode || !uid || !modified) return std::nullopt;
  return FileStatus{*regular, *directory, static_cast<std::uint32_t>(*mode), static_cast<std::uint32_t>(*uid), *modified,
                    static_cast<std::uint64_t>(integerIn(*a, "size").value_or(0))};
}

// The disk's answers, each recorded; a file's secrets never reach the
// record (the run itself reads them as they are).
class RecordingTree : public FileTree {
 public:
  RecordingTree(std::shared_ptr<const FileTree> inner, EvidenceRecorder& recorder)
      : inner_(std::move(inner)), recorder_(&recorder) {}

  // The caller gets the untouched bytes while the record gets the redacted text, so the two may
  // differ. The limit is stored in the answer and not in the question: the replay looks a file up
  // by path alone.
  tl::expected<std::string, ReadError> read(std::string_view path, std::size_t limit) const override {
    auto bytes = inner_->read(path, limit);
    Json answer;
    if (bytes) {
      const RedactedText r = redactSecrets(*bytes);
      // Tells the recorder which keys were taken out of which file; the values themselves are not
      // passed on.
      for (const auto& key : r.keys) recorder_->redacted(std::string(path), key);
      answer = Json{{"data", dataOf(r.text)}, {"limit", limit}};
      // What the file was when it was read (type, mode, owner, size, time),
      // for a person reading the evidence; the replay answers from the bytes.
      if (const auto s = inner_->status(path)) answer["stat"] = statusOf(s);
    } else {
      // A failed read is recorded as well, so that the replay fails with the same reason instead
      // of reporting a path nobody asked about.
      answer = Json{{"error", readErrorOf(bytes.error())}};
    }
    recorder_->record("file", atPath(path), answer);
    return bytes;
  }
  bool exists(std::string_view path) const override {
    const bool e = inner_->exists(path);
    recorder_->record("exists", atPath(path), Json{{"value", e}});
    return e;
  }
  tl::expected<std::vector<std::string>, ReadError> list(std::string_view folder) const override {
    auto names = inner_->list(folder);
    recorder_->record("list", atPath(folder),
                      names ? Json{{"names", *names}} : Json{{"error", readErrorOf(names.error())}});
    return names;
  }
  std::optional<std::string> linkName(std::string_view path) const override {
    auto name = inner_->linkName(path);
    recorder_->record("link-name", atPath(path), name ? Json{{"name", *name}} : Json{{"none", true}});
    return name;
  }
  bool isMask(std::string_view path) const override {
    const bool m = inner_->isMask(path);
    recorder_->record("is-mask", atPath(path), Json{{"value", m}});
    return m;
  }
  std::optional<FileStatus> status(std::string_view path) const override {
    auto s = inner_->status(path);
    recorder_->record("status", atPath(path), statusOf(s));
    return s;
  }

 private:
  // The wrapped tree is shared and stays alive with this object, but the recorder is only borrowed
  // and must outlive every copy of the tree.
  std::shared_ptr<const FileTree> inner_;
  EvidenceRecorder* recorder_;
};

// The saved run's answers; a path it never asked about reads as a file
// that could not be read (not as a missing one: nobody looked).
class ReplayedTree : public FileTree {
 public:
  explicit ReplayedTree(std::shared_ptr<const EvidenceReplay> replay) : replay_(std::move(replay)) {}

  // Three failures are kept apart: no record for the path, a recorded error, which is given back
  // as it was, and a record whose data is missing or cannot be decoded.
  tl::expected<std::string, ReadError> read(std::string_view path, std::size_t limit) const override {
    const auto a = replay_->answer("file", atPath(path));
    if (!a) return tl::unexpected(ReadError{ReadProblem::Other, kNotInEvidence});
    if (a->is_object() && a->contains("error")) return tl::unexpected(readErrorFrom((*a)["error"]));
    auto bytes = a->is_object() && a->contains("data") ? bytesOfData((*a)["data"]) : std::nullopt;
    if (!bytes) return tl::unexpected(ReadError{ReadProblem::Other, "证据中的记录不完整"});
    // The answer may have been recorded under a larger limit than this call's, so it is cut here:
    // 4096 recorded bytes asked for with a limit of 128 come back as the first 128.
    if (bytes->size() > limit) bytes->resize(limit);
    return *bytes;
  }
  bool exists(std::string_view path) const override { return flag("exists", path); }
  // A folder that was missing on the recorded disk was saved as an empty list of names and comes
  // back as one; only a folder without a record is an error.
  tl::expected<std::vector<std::string>, ReadError> list(std::string_view folder) const override {
    const auto a = replay_->answer("list", atPath(folder));
    if (!a) return tl::unexpected(ReadError{ReadProblem::Other, kNotInEvidence});
    if (a->is_object() && a->contains("error")) return tl::unexpected(readErrorFrom((*a)["error"]));
    std::vector<std::string> names;
    if (!a->is_object() || !a->contains("names") || !(*a)["names"].is_array()) {
      return tl::unexpected(ReadError{ReadProblem::Other, "证据中的记录不完整"});
    }
    for (const auto& n : (*a)["names"]) {
      // One entry that is not text fails the whole list, since a silently shorter list would look
      // like a folder with fewer files.
      if (!n.is_string()) return tl::unexpected(ReadError{ReadProblem::Other, "证据中的记录不完整"});
      names.push_back(n.get<std::string>());
    }
    return names;
  }
  std::optional<std::string> linkName(std::string_view path) const override {
    const auto a = replay_->answer("link-name", atPath(path));
    return a ? textIn(*a, "name") : std::nullopt;
  }
  bool isMask(std::string_view path) const override { return flag("is-mask", path); }
  std::optional<FileStatus> status(std::string_view path) const override {
    return statusFrom(replay_->answer("status", atPath(path)));
  }

 private:
  // A bool has no room for an error, so a path without a record, or with a broken one, answers
  // false here, where read() and list() would fail.
  bool flag(const char* kind, std::string_view path) const {
    const auto a = replay_->answer(kind, atPath(path));
    return a && booleanIn(*a, "value").value_or(false);
  }
  std::shared_ptr<const EvidenceReplay> replay_;
};

// Keyed by interface name. The VLAN id is written only where there is one, so its absence survives
// the round trip instead of turning into 0.
Json linksOf(const std::map<std::string, LinkDetails>& links) {
  Json out = Json::object();
  for (const auto& [name, d] : links) {
    Json link{{"kind", d.kind}, {"parent", d.parent}, {"index", d.index}, {"hardware_type", d.hardwareType}};
    if (d.vlanID) link["vlan_id"] = *d.vlanID;
    out[name] = link;
  }
  return out;
}

// Inverse of linksOf. A missing record, a recorded error or a wrong outer shape fails the whole
// call; inside a link, a missing text becomes empty and a missing number 0.
tl::expected<std::map<std::string, LinkDetails>, std::string> linksFrom(const std::optional<Json>& a) {
  if (!a) return tl::unexpected(std::string(kNotInEvidence));
  if (auto e = textIn(*a, "error")) return tl::unexpected(*e);
  if (!a->is_object() || !a->contains("links") || !(*a)["links"].is_object()) {
    return tl::unexpected(std::string("证据中的记录不完整"));
  }
  std::map<std::string, LinkDetails> out;
  for (const auto& [name, j] : (*a)["links"].items()) {
    LinkDetails d;
    d.kind = textIn(j, "kind").value_or("");
    d.parent = textIn(j, "parent").value_or("");
    d.index = static_cast<int>(integerIn(j, "index").value_or(0));
    d.hardwareType = static_cast<std::uint16_t>(integerIn(j, "hardware_type").value_or(0));
    if (auto v = integerIn(j, "vlan_id")) d.vlanID = *v;
    out[name] = d;
  }
  return out;
}

// These four names are read back one by one in the nm-keyfile answer of replayedLinuxSystem; a
// field added here needs its line there.
Json settingsOf(const NMKeyfileSettings& s) {
  return Json{{"wake_on_lan", s.wakeOnLan}, {"has_wired", s.hasWired}, {"interface_name", s.interfaceName},
              {"mac_address", s.macAddress}};
}

}  // namespace

// Each callback holds its own copy of `inner` but only a pointer to the recorder, so the recorder
// must live as long as the returned system is used.
LinuxSystem recordingLinuxSystem(LinuxSystem inner, EvidenceRecorder& recorder) {
  EvidenceRecorder* r = &recorder;
  LinuxSystem s;
  // Wrapping the tree rather than RootedFiles catches the derived questions too: firstLine()
  // arrives as a read, rootUID() as the status of "/".
  s.files = RootedFiles(std::make_shared<RecordingTree>(inner.files.tree(), recorder));
  s.wakeOnLan = [inner, r](const std::string& name) {
    auto modes = inner.wakeOnLan(name);
    // A failure is kept as its errno number, which the replay hands back as the same error.
    r->record("ethtool-wol", Json{{"interface", name}},
              modes ? Json{{"supported", modes->supported}, {"enabled", modes->enabled}} : Json{{"errno", modes.error()}});
    return modes;
  };
  s.permanentAddress = [inner, r](const std::string& name) {
    auto mac = inner.permanentAddress(name);
    r->record("permanent-address", Json{{"interface", name}}, Json{{"mac", hexText(mac)}});
    return mac;
  };
  s.links = [inner, r] {
    auto links = inner.links();
    r->record("links", Json::object(), links ? Json{{"links", linksOf(*links)}} : Json{{"error", links.error()}});
    return links;
  };
  s.neighbors = [inner, r] {
    auto table = inner.neighbors();
    r->record("rtnetlink-neighbors", Json::object(),
              table ? Json{{"entries", neighborsOf(*table)}} : Json{{"error", table.error()}});
    return table;
  };
  s.kernel = [inner, r] {
    const std::string k = inner.kernel();
    r->record("kernel", Json::object(), Json{{"text", k}});
    return k;
  };
  // Left unset where the inner system has no such reader, so that a caller testing for it sees the
  // same as without recording.
  if (inner.nmKeyfile) {
    s.nmKeyfile = [inner, r](const std::string& text, const std::string& folder)
        -> std::optional<tl::expected<NMKeyfileSettings, std::string>> {
      // Libnm gets the real text, secrets included; only the recorded question is redacted.
      auto read = inner.nmKeyfile(text, folder);
      // The question as the replay will ask it: the file's text without its secrets.
      const Json question{{"folder", folder}, {"text", redactSecrets(text).text}};
      Json answer;
      // Three outcomes: an empty optional means no reader was available, an optional holding
      // settings means the file was read, and one holding an error means it was rejected.
      if (!read) {
        answer = Json{{"unavailable", true}};
      } else if (*read) {
        answer = Json{{"settings", settingsOf(**read)}};
      } else {
        answer = Json{{"error", read->error()}};
      }
      r->record("nm-keyfile", question, answer);
      return read;
    };
  }
  return s;
}

// Every callback shares ownership of the replay, so the returned system stays usable after the
// caller drops its own pointer.
LinuxSystem replayedLinuxSystem(std::shared_ptr<const EvidenceReplay> replay) {
  LinuxSystem s;
  s.files = RootedFiles(std::make_shared<ReplayedTree>(replay));
  s.wakeOnLan = [replay](const std::string& name) -> tl::expected<WakeModes, int> {
    const auto a = replay->answer("ethtool-wol", Json{{"interface", name}});
    // A card the saved run never asked about looks like a failed ethtool query with ENODATA, not
    // like a card with no wake modes.
    if (!a) return tl::unexpected(ENODATA);
    if (auto e = integerIn(*a, "errno")) return tl::unexpected(static_cast<int>(*e));
    return WakeModes{static_cast<std::uint32_t>(integerIn(*a, "supported").value_or(0)),
                     static_cast<std::uint32_t>(integerIn(*a, "enabled").value_or(0))};
  };
  s.permanentAddress = [replay](const std::string& name) {
    const auto a = replay->answer("permanent-address", Json{{"interface", name}});
    // A missing or undecodable address becomes an empty vector, as there is no error to return.
    auto mac = a && a->is_object() && a->contains("mac") ? bytesOfHex((*a)["mac"]) : std::nullopt;
    return mac.value_or(std::vector<std::uint8_t>{});
  };
  s.links = [replay] { return linksFrom(replay->answer("links", Json::object())); };
  s.neighbors = [replay] {
    return listOrError<std::vector<NeighborEntry>>(replay->answer("rtnetlink-neighbors", Json::object()), "entries",
                                                   neighborsFrom);
  };
  s.kernel = [replay] {
    const auto a = replay->answer("kernel", Json::object());
    return a ? textIn(*a, "text").value_or("") : std::string();
  };
  // Set even if the recorded system had no reader; the empty optional then says so. The text
  // passed in comes from the replayed files, already redacted, which is why it matches the
  // recorded question.
  s.nmKeyfile = [replay](const std::string& text, const std::string& folder)
      -> std::optional<tl::expected<NMKeyfileSettings, std::string>> {
    const auto a = replay->answer("nm-keyfile", Json{{"folder", folder}, {"text", text}});
    // Where the saved run had no libnm (or never asked), our own reader.
    if (!a || booleanIn(*a, "unavailable").value_or(false)) return std::nullopt;
    // The expected is spelled out so that the optional is filled and holds the error; an empty
    // optional would send the caller to the other reader.
    if (auto e = textIn(*a, "error")) return tl::expected<NMKeyfileSettings, std::string>(tl::unexpected(*e));
    if (!a->is_object() || !a->contains("settings")) return std::nullopt;
    const Json& j = (*a)["settings"];
    NMKeyfileSettings settings;
    // A record without this field gives 1, unlike the masks of the ethtool answer, which fall back
    // to 0.
    settings.wakeOnLan = static_cast<std::uint32_t>(integerIn(j, "wake_on_lan").value_or(1));
    settings.hasWired = booleanIn(j, "has_wired").value_or(false);
    settings.interfaceName = textIn(j, "interface_name").value_or("");
    settings.macAddress = textIn(j, "mac_address").value_or("");
    return tl::expected<NMKeyfileSettings, std::string>(settings);
  };
  return s;
}

}  // namespace netrouse
