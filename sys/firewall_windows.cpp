/*
 * Reads the firewall's state through COM. readFirewallPolicy sets up COM for the thread, creates
 * the policy object, records the settings of each active profile, then collects the inbound rules
 * and this program's path. inboundRules walks the system's enumerator and leaves the decoding of
 * each rule to firewallRuleOf. A failed profile query, or a failure to get the rule list, ends the
 * reading with an error naming the call, so a partly filled policy is not returned for these.
 */
#include "sys/firewall.h"

#include <windows.h>
#include <initguid.h>  // before netfw.h: its GUIDs are defined here
#include <netfw.h>
#include <oleauto.h>

#include "sys/firewall_rule_windows.h"
#include "sys/wide.h"

namespace netrouse {
namespace {

// A COM interface pointer released at the end of its scope.
template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  // A copy would hold the same pointer and release it twice.
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  // For out parameters, while p is still null: a pointer already held would be overwritten without
  // its Release.
  T** put() { return &p; }
  T* operator->() const { return p; }
};

std::string failure(const char* what, HRESULT hr) {
  return std::string(what) + ": " + systemMessage(static_cast<unsigned long>(hr));
}

tl::expected<std::vector<FirewallRule>, std::string> inboundRules(INetFwPolicy2* policy) {
  Com<INetFwRules> rules;
  HRESULT hr = policy->get_Rules(rules.put());
  if (FAILED(hr)) return tl::unexpected(failure("INetFwPolicy2::get_Rules", hr));
  Com<IUnknown> unknown;
  hr = rules->get__NewEnum(unknown.put());
  if (FAILED(hr)) return tl::unexpected(failure("INetFwRules::get__NewEnum", hr));
  Com<IEnumVARIANT> items;
  // get__NewEnum hands out a plain IUnknown, so the enumerator interface has to be asked for.
  hr = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(items.put()));
  if (FAILED(hr)) return tl::unexpected(failure("IEnumVARIANT", hr));
  std::vector<FirewallRule> out;
  VARIANT item;
  VariantInit(&item);
  ULONG fetched = 0;
  while (items->Next(1, &item, &fetched) == S_OK && fetched == 1) {
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      Com<INetFwRule> rule;
      // An item that does not offer INetFwRule is passed over, and the rest are still read.
      if (SUCCEEDED(item.pdispVal->QueryInterface(IID_INetFwRule, reinterpret_cast<void**>(rule.put())))) {
        FirewallRule r = firewallRuleOf(rule.p);
        if (r.inbound) out.push_back(std::move(r));
      }
    }
    // Drops the item's own reference before Next reuses the VARIANT; rule holds a separate one,
    // already released by its scope.
    VariantClear(&item);
  }
  return out;
}

std::string ownPath() {
  // Windows paths reach at most 32767 characters, so this also has room for the null.
  std::wstring buffer(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // n excludes the null; on failure it is 0 and the path comes out empty.
  buffer.resize(n);
  return fromWide(buffer);
}

}  // namespace

std::optional<tl::expected<FirewallPolicy, std::string>> readFirewallPolicy() {
  // S_FALSE and RPC_E_CHANGED_MODE leave COM usable on this thread.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; RPC_E_CHANGED_MODE
  // is a failure and must not be balanced.
  struct Uninit {
    bool owned;
    ~Uninit() {
      if (owned) CoUninitialize();
    }
  } uninit{SUCCEEDED(init)};
  // In a lambda, so every return releases the COM pointers before uninit closes COM.
  tl::expected<FirewallPolicy, std::string> result = [&]() -> tl::expected<FirewallPolicy, std::string> {
    Com<INetFwPolicy2> policy;
    HRESULT hr = CoCreateInstance(CLSID_NetFwPolicy2, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwPolicy2,
                                  reinterpret_cast<void**>(policy.put()));
    if (FAILED(hr)) return tl::unexpected(failure("INetFwPolicy2", hr));
    LONG current = 0;
    hr = policy->get_CurrentProfileTypes(&current);
    if (FAILED(hr)) return tl::unexpected(failure("INetFwPolicy2::get_CurrentProfileTypes", hr));
    FirewallPolicy out;
    for (const auto& p : kFirewallProfileBits) {
      // Several profiles can be active at once, when networks of different kinds are connected: a
      // mask of 5 keeps Domain (1) and Public (4).
      if (!(current & p.bit)) continue;
      FirewallProfileState state;
      state.profile = p.profile;
      VARIANT_BOOL on = VARIANT_FALSE, blockAll = VARIANT_FALSE;
      NET_FW_ACTION inbound = NET_FW_ACTION_BLOCK;
      hr = policy->get_FirewallEnabled(p.bit, &on);
      if (FAILED(hr)) return tl::unexpected(failure("INetFwPolicy2::get_FirewallEnabled", hr));
      hr = policy->get_BlockAllInboundTraffic(p.bit, &blockAll);
      if (FAILED(hr)) return tl::unexpected(failure("INetFwPolicy2::get_BlockAllInboundTraffic", hr));
      hr = policy->get_DefaultInboundAction(p.bit, &inbound);
      if (FAILED(hr)) return tl::unexpected(failure("INetFwPolicy2::get_DefaultInboundAction", hr));
      state.enabled = on == VARIANT_TRUE;
      state.blockAllInbound = blockAll == VARIANT_TRUE;
      state.defaultInboundAllow = inbound == NET_FW_ACTION_ALLOW;
      out.active.push_back(state);
    }
    auto rules = inboundRules(policy.p);
    if (!rules) return tl::unexpected(rules.error());
    out.rules = std::move(*rules);
    out.program = ownPath();
    return out;
  }();
  return result;
}

}  // namespace netrouse
