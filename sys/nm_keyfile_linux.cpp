/*
 * Loads libnm at run time and has it parse a keyfile. loadNMKeyfileReader hands out a reader only
 * after load has resolved all the entry points, so read calls them without checking. A read passes
 * the text through a GLib key file into a connection object, copies the wanted settings out and
 * releases both objects.
 */
#include "sys/nm_keyfile.h"

#include <dlfcn.h>

namespace netrouse {
namespace {

// The few GLib and libnm entry points used, by their C signatures.
struct GError {
  // The fields must keep the order and types of GLib's own GError, because take reads `message`
  // directly from a struct that the library allocated.
  std::uint32_t domain;
  int code;
  char* message;
};
using KeyFileNew = void* (*)();
using KeyFileLoad = int (*)(void* keyfile, const char* data, std::size_t length, int flags, GError** error);
using KeyFileUnref = void (*)(void* keyfile);
using ErrorFree = void (*)(GError* error);
using ObjectUnref = void (*)(void* object);
using KeyfileRead = void* (*)(void* keyfile, const char* baseDir, int handlerFlags, void* handler, void* userData,
                              GError** error);
using GetWired = void* (*)(void* connection);
using GetWakeOnLan = std::uint32_t (*)(void* wired);
using GetText = const char* (*)(void* object);

class LibnmReader final : public NMKeyfileReader {
 public:
  ~LibnmReader() override {
    // This also runs when load fails halfway, so a library lacking one of the functions is closed
    // again.
    if (handle_) dlclose(handle_);
  }

  bool load() {
    handle_ = dlopen("libnm.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return false;
    // The GLib functions are found through libnm's handle as well, since dlsym also searches the
    // libraries a handle depends on. The first missing name ends the chain and makes load fail.
    return bind(keyFileNew_, "g_key_file_new") && bind(keyFileLoad_, "g_key_file_load_from_data") &&
           bind(keyFileUnref_, "g_key_file_unref") && bind(errorFree_, "g_error_free") &&
           bind(objectUnref_, "g_object_unref") && bind(keyfileRead_, "nm_keyfile_read") &&
           bind(getWired_, "nm_connection_get_setting_wired") &&
           bind(getWakeOnLan_, "nm_setting_wired_get_wake_on_lan") &&
           bind(getMAC_, "nm_setting_wired_get_mac_address") &&
           bind(getInterface_, "nm_connection_get_interface_name");
  }

  tl::expected<NMKeyfileSettings, std::string> read(const std::string& text,
                                                    const std::string& folder) const override {
    void* keyfile = keyFileNew_();
    GError* error = nullptr;
    if (!keyFileLoad_(keyfile, text.data(), text.size(), 0, &error)) {
      keyFileUnref_(keyfile);
      return tl::unexpected(take(error));
    }
    void* connection = keyfileRead_(keyfile, folder.c_str(), 0, nullptr, nullptr, &error);
    // The key file is no longer needed once the connection is built, and releasing it before the
    // check covers failure too.
    keyFileUnref_(keyfile);
    if (!connection) return tl::unexpected(take(error));
    NMKeyfileSettings s;
    if (const char* name = getInterface_(connection)) s.interfaceName = name;
    // Without a wired setting, hasWired stays false and wakeOnLan keeps its default of 1.
    if (void* wired = getWired_(connection)) {
      s.hasWired = true;
      s.wakeOnLan = getWakeOnLan_(wired);
      if (const char* mac = getMAC_(wired)) s.macAddress = mac;
    }
    objectUnref_(connection);
    return s;
  }

 private:
  template <typename F>
  bool bind(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(handle_, name));
    return f != nullptr;
  }
  // Copies the message before freeing the error that holds it. A missing error or message gives
  // "libnm", so the caller never gets an empty reason for want of one.
  std::string take(GError* error) const {
    std::string message = error && error->message ? error->message : "libnm";
    if (error) errorFree_(error);
    return message;
  }

  void* handle_ = nullptr;
  KeyFileNew keyFileNew_ = nullptr;
  KeyFileLoad keyFileLoad_ = nullptr;
  KeyFileUnref keyFileUnref_ = nullptr;
  ErrorFree errorFree_ = nullptr;
  ObjectUnref objectUnref_ = nullptr;
  KeyfileRead keyfileRead_ = nullptr;
  GetWired getWired_ = nullptr;
  GetWakeOnLan getWakeOnLan_ = nullptr;
  GetText getMAC_ = nullptr;
  GetText getInterface_ = nullptr;
};

}  // namespace

std::unique_ptr<NMKeyfileReader> loadNMKeyfileReader() {
  auto reader = std::make_unique<LibnmReader>();
  if (!reader->load()) return nullptr;
  return reader;
}

}  // namespace netrouse
