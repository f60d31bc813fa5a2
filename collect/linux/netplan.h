// netplan: the ethernets of /{lib,etc,run}/netplan/*.yaml and the files
// its generator writes from them at boot: a .link file for udev and a
// keyfile for NetworkManager. Where the generator's output of this boot is
// in /run, that output is what udev and NetworkManager read, and the YAML
// only names the line to change; else the output is predicted from the
// YAML, exactly as the generator would write it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collect/linux/link_files.h"
#include "collect/linux/network_manager.h"
#include "collect/linux/owner_basics.h"

namespace netrouse {

struct NetplanDefinition {
  std::string id;
  std::string file;
  int line = 0;              // the ID's line
  std::string renderer;      // in force: the device's, else the type's, else the global one, else networkd
  std::optional<bool> wakeonlan;
  std::string wakeonlanFile;  // a later file may set it for an ID of an earlier one
  int wakeonlanLine = 0;
  bool hasMatch = false;
  std::string matchName;                  // glob
  std::string matchMAC;
  std::vector<std::string> matchDrivers;  // globs
  bool linkSettings = false;  // set-name, mtu or an *-offload key: netplan writes a .link file
  std::string setName;
  // Why the generator stops on this definition ("NetworkManager
  // definitions do not support matching by driver"); empty when it does not.
  std::string generatorError;
};

struct NetplanConfig {
  bool installed = false;
  std::vector<NetplanDefinition> ethernets;
  std::vector<ConfigFile> unreadable;  // files that could not be read or parsed
  std::vector<FolderError> folders;
  std::int64_t newest = 0;             // the latest change of a YAML file or folder
};

NetplanConfig readNetplan(const RootedFiles& files);

// The same from texts already read, in netplan's order (later files win):
// the definitions, and the files that are no YAML.
struct NetplanText {
  std::string path;
  std::string text;
};
NetplanConfig parseNetplan(const std::vector<NetplanText>& files);

// Whether the definition is for the card, as its match (or, without one,
// its ID) says.
bool netplanMatches(const NetplanDefinition& d, const LinkFacts& link);

// What the generator writes for the definitions: .link files and
// NetworkManager keyfiles, under the names it gives them in /run.
struct NetplanOutput {
  std::vector<LinkFile> links;
  std::vector<NMProfile> profiles;
  std::vector<const NetplanDefinition*> linkSources, profileSources;  // beside each
};
NetplanOutput renderNetplan(const NetplanConfig& netplan);

// Whether a /run file is the generator's ("10-netplan-<id>.link",
// "netplan-<id>.nmconnection"), and for which definition.
const NetplanDefinition* netplanSource(const NetplanConfig& netplan, const std::string& path);

// The note and fields that tie an owner to the YAML it was written from.
void tieToNetplan(WakeOwnerReport& owner, const NetplanDefinition& d, bool predicted);

}  // namespace netrouse
