/*
 * Tests firewallRuleOf without a real firewall. ScriptedRule implements INetFwRule with fixed
 * numeric members, text from a map and a settable Interfaces VARIANT; everyMember() fills in the
 * usual text. Each test changes what it needs, passes the object's address to firewallRuleOf and
 * checks the typed result. Between them they cover a full read, the two ways of saying every
 * interface, and members that cannot be read.
 */
#include "sys/firewall_rule_windows.h"

#include <oleauto.h>

#include <gtest/gtest.h>

#include <map>

namespace netrouse {
namespace {

// A rule as the firewall would hand it over: each text member from a map
// (absent: the getter fails), Interfaces as the VARIANT given.
class ScriptedRule : public INetFwRule {
 public:
  // Keyed by the member's name without get_, as in "LocalPorts"; a misspelt key makes that getter
  // fail.
  std::map<std::string, std::wstring> texts;
  VARIANT interfaces{};
  bool interfacesFail = false;

  // VariantInit sets VT_EMPTY, so a rule applies to every interface until a test says otherwise.
  ScriptedRule() { VariantInit(&interfaces); }
  ~ScriptedRule() { VariantClear(&interfaces); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Tests keep the object on the stack, so reference counts are constant and Release never deletes
  // it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

// Defines a getter and setter for one text member. #Name turns the member into its map key, and
// the getter allocates a new BSTR that the caller must free. An empty text is thus a success with
// an empty string, unlike an absent one.
#define TEXT_MEMBER(Name)                                                   \
  HRESULT STDMETHODCALLTYPE get_##Name(BSTR* out) override {               \
    auto it = texts.find(#Name);                                            \
    if (it == texts.end()) return E_NOTIMPL;                                \
    *out = SysAllocStringLen(it->second.data(), static_cast<UINT>(it->second.size())); \
    return S_OK;                                                            \
  }                                                                         \
  HRESULT STDMETHODCALLTYPE put_##Name(BSTR) override { return E_NOTIMPL; }
  TEXT_MEMBER(Name)
  TEXT_MEMBER(Description)
  TEXT_MEMBER(ApplicationName)
  TEXT_MEMBER(ServiceName)
  TEXT_MEMBER(LocalPorts)
  TEXT_MEMBER(RemotePorts)
  TEXT_MEMBER(LocalAddresses)
  TEXT_MEMBER(RemoteAddresses)
  TEXT_MEMBER(IcmpTypesAndCodes)
  TEXT_MEMBER(InterfaceTypes)
  TEXT_MEMBER(Grouping)
#undef TEXT_MEMBER

  HRESULT STDMETHODCALLTYPE get_Protocol(LONG* out) override { return *out = 17, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Protocol(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Direction(NET_FW_RULE_DIRECTION* out) override {
    return *out = NET_FW_RULE_DIR_IN, S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Direction(NET_FW_RULE_DIRECTION) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Interfaces(VARIANT* out) override {
    if (interfacesFail) return E_NOTIMPL;
    // VariantCopy clears its destination first, so the caller's VARIANT must be valid before the
    // copy.
    VariantInit(out);
    // The array is copied too, so firewallRuleOf can clear its VARIANT and leave this one intact.
    return VariantCopy(out, &interfaces);
  }
  HRESULT STDMETHODCALLTYPE put_Interfaces(VARIANT) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Enabled(VARIANT_BOOL* out) override { return *out = VARIANT_TRUE, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Enabled(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Profiles(LONG* out) override {
    return *out = NET_FW_PROFILE2_PRIVATE | NET_FW_PROFILE2_PUBLIC, S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Profiles(LONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_EdgeTraversal(VARIANT_BOOL* out) override { return *out = VARIANT_FALSE, S_OK; }
  HRESULT STDMETHODCALLTYPE put_EdgeTraversal(VARIANT_BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Action(NET_FW_ACTION* out) override { return *out = NET_FW_ACTION_ALLOW, S_OK; }
  HRESULT STDMETHODCALLTYPE put_Action(NET_FW_ACTION) override { return E_NOTIMPL; }

  // Interfaces as a SAFEARRAY of VARIANT BSTRs, as the firewall keeps them.
  void setInterfaces(const std::vector<std::wstring>& names) {
    // Frees an array set earlier, so the function can be called again.
    VariantClear(&interfaces);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(names.size()));
    for (LONG i = 0; i < static_cast<LONG>(names.size()); ++i) {
      VARIANT name;
      VariantInit(&name);
      name.vt = VT_BSTR;
      name.bstrVal = SysAllocString(names[static_cast<std::size_t>(i)].c_str());
      // The array stores its own copy of the element, so the local VARIANT is still ours to clear.
      SafeArrayPutElement(array, &i, &name);
      VariantClear(&name);
    }
    interfaces.vt = VT_ARRAY | VT_VARIANT;
    interfaces.parray = array;
  }
};

// Interfaces stays VT_EMPTY here. Copying a ScriptedRule copies the VARIANT's array pointer as it
// is, so a rule that already holds an array must not be returned by value: two destructors could
// clear the same array.
ScriptedRule everyMember() {
  ScriptedRule r;
  r.texts = {{"Name", L"唤醒 WoL"},        {"ApplicationName", L"C:\\Tools\\netrouse-listen.exe"},
             {"ServiceName", L""},         {"LocalPorts", L"7,9"},
             {"RemotePorts", L"*"},        {"LocalAddresses", L"192.168.1.5"},
             {"RemoteAddresses", L"LocalSubnet"}, {"InterfaceTypes", L"Lan"}};
  return r;
}

TEST(FirewallRuleWindows, ReadsEveryMember) {
  ScriptedRule scripted = everyMember();
  scripted.setInterfaces({L"以太网", L"Ethernet 2"});
  const FirewallRule r = firewallRuleOf(&scripted);
  EXPECT_EQ(r.name, "唤醒 WoL");
  EXPECT_TRUE(r.enabled);
  EXPECT_TRUE(r.inbound);
  EXPECT_TRUE(r.allow);
  EXPECT_EQ(r.protocol, 17);
  // The order comes from kFirewallProfileBits, which lists Private before Public.
  EXPECT_EQ(r.profiles, (std::vector<FirewallProfile>{FirewallProfile::Private, FirewallProfile::Public}));
  EXPECT_EQ(r.application, "C:\\Tools\\netrouse-listen.exe");
  // The empty text was read successfully, so it stays empty and does not become "?".
  EXPECT_EQ(r.serviceName, "");
  EXPECT_EQ(r.localPorts, "7,9");
  EXPECT_EQ(r.remotePorts, "*");
  EXPECT_EQ(r.localAddresses, "192.168.1.5");
  EXPECT_EQ(r.remoteAddresses, "LocalSubnet");
  EXPECT_EQ(r.interfaceTypes, "Lan");
  EXPECT_EQ(r.interfaces, (std::vector<std::string>{"以太网", "Ethernet 2"}));
}

TEST(FirewallRuleWindows, EveryInterfaceWhenTheMemberIsEmpty) {
  ScriptedRule scripted = everyMember();
  EXPECT_TRUE(firewallRuleOf(&scripted).interfaces.empty());
  // VT_NULL counts as no limit, just like VT_EMPTY.
  scripted.interfaces.vt = VT_NULL;
  EXPECT_TRUE(firewallRuleOf(&scripted).interfaces.empty());
}

// A member we cannot read narrows the rule, so it never counts as letting all in.
TEST(FirewallRuleWindows, UnreadLimitsAreLimits) {
  ScriptedRule scripted = everyMember();
  // With the key gone the getter returns E_NOTIMPL, which limit() turns into "?".
  scripted.texts.erase("RemoteAddresses");
  scripted.texts.erase("ServiceName");
  scripted.interfacesFail = true;
  const FirewallRule r = firewallRuleOf(&scripted);
  EXPECT_EQ(r.remoteAddresses, "?");
  EXPECT_EQ(r.serviceName, "?");
  EXPECT_EQ(r.interfaces, (std::vector<std::string>{"?"}));

  ScriptedRule odd = everyMember();
  // A number is neither empty nor an array of names, so this reaches the last branch of
  // interfaceNames.
  odd.interfaces.vt = VT_I4;
  odd.interfaces.lVal = 3;
  EXPECT_EQ(firewallRuleOf(&odd).interfaces, (std::vector<std::string>{"?"}));
}

}  // namespace
}  // namespace netrouse
