// The page for phones at "/": its files are files of their own in
// relay/page, embedded at build time.
#pragma once

#include <string>

namespace netrouse {

extern const char* const relayPageHtml;
extern const char* const relayPageScript;
extern const char* const relayPageStyle;

struct RelayPage {
  std::string html, script, style;
};

inline RelayPage relayPage() { return {relayPageHtml, relayPageScript, relayPageStyle}; }

}  // namespace netrouse
