/*
 * Turns one firewall rule's COM members into a FirewallRule. firewallRuleOf reads plain values
 * directly and sends strings through limit() or text(), which differ in what a failed read
 * becomes. The Interfaces member needs its own unpacking in interfaceNames. Strings and VARIANTs
 * received from COM are freed here, so the result holds only its own copies.
 */
#include "sys/firewall_rule_windows.h"

#include <oleauto.h>

#include "sys/wide.h"

namespace netrouse {
namespace {

// Must stay non-empty, since an empty member means no limit.
constexpr const char* kUnread = "?";

// Owns one string filled in by a getter. Use a fresh one for each call: a second getter would
// overwrite b and leak the first string.
struct Bstr {
  BSTR b = nullptr;
  Bstr() = default;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b); }
  std::string text() const { return b ? fromWide(std::wstring_view(b, SysStringLen(b))) : ""; }
};

// A text member that narrows the rule: unreadable counts as a limit.
template <typename Getter>
std::string limit(INetFwRule* r, Getter get) {
  Bstr value;
  // A null string from a successful getter becomes "", no limit; only failure gives "?".
  return SUCCEEDED((r->*get)(&value.b)) ? value.text() : kUnread;
}

// For members that limit nothing, such as the name: a failed getter leaves b null and the result
// empty.
template <typename Getter>
std::string text(INetFwRule* r, Getter get) {
  Bstr value;
  (r->*get)(&value.b);
  return value.text();
}

// The Interfaces member: VT_EMPTY for every interface, else a SAFEARRAY
// of names as VARIANT BSTRs.
std::vector<std::string> interfaceNames(INetFwRule* r) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(r->get_Interfaces(&v))) return {kUnread};
  std::vector<std::string> out;
  if (v.vt == (VT_ARRAY | VT_VARIANT) && v.parray) {
    // These bounds describe an empty range, so if either bound cannot be read the loop is skipped
    // and a single "?" remains.
    LONG low = 0, high = -1;
    if (FAILED(SafeArrayGetLBound(v.parray, 1, &low)) || FAILED(SafeArrayGetUBound(v.parray, 1, &high))) {
      out.push_back(kUnread);
    }
    for (LONG i = low; i <= high; ++i) {
      VARIANT item;
      VariantInit(&item);
      // An element that fails or is no string still adds a "?"; dropping it could leave the list
      // empty, which means every interface.
      const bool named = SUCCEEDED(SafeArrayGetElement(v.parray, &i, &item)) && item.vt == VT_BSTR && item.bstrVal;
      out.push_back(named ? fromWide(std::wstring_view(item.bstrVal, SysStringLen(item.bstrVal))) : kUnread);
      VariantClear(&item);
    }
  } else if (v.vt != VT_EMPTY && v.vt != VT_NULL) {
    out.push_back(kUnread);
  }
  VariantClear(&v);
  return out;
}

}  // namespace

FirewallRule firewallRuleOf(INetFwRule* r) {
  FirewallRule rule;
  // Getter results are not checked below, so these starting values stand in for failed reads:
  // disabled, outbound and blocking, never an active allow rule.
  VARIANT_BOOL enabled = VARIANT_FALSE;
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_OUT;
  NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
  LONG protocol = 0, profiles = 0;
  r->get_Enabled(&enabled);
  r->get_Direction(&direction);
  r->get_Action(&action);
  r->get_Protocol(&protocol);
  r->get_Profiles(&profiles);
  rule.name = text(r, &INetFwRule::get_Name);
  rule.enabled = enabled == VARIANT_TRUE;
  rule.inbound = direction == NET_FW_RULE_DIR_IN;
  rule.allow = action == NET_FW_ACTION_ALLOW;
  rule.protocol = static_cast<int>(protocol);
  rule.localPorts = limit(r, &INetFwRule::get_LocalPorts);
  for (const auto& p : kFirewallProfileBits) {
    // The profiles are a bit mask: 6 is Private (2) plus Public (4), so two entries are added.
    if (profiles & p.bit) rule.profiles.push_back(p.profile);
  }
  rule.application = limit(r, &INetFwRule::get_ApplicationName);
  rule.serviceName = limit(r, &INetFwRule::get_ServiceName);
  rule.localAddresses = limit(r, &INetFwRule::get_LocalAddresses);
  rule.remoteAddresses = limit(r, &INetFwRule::get_RemoteAddresses);
  rule.remotePorts = limit(r, &INetFwRule::get_RemotePorts);
  rule.interfaceTypes = limit(r, &INetFwRule::get_InterfaceTypes);
  rule.interfaces = interfaceNames(r);
  return rule;
}

}  // namespace netrouse
