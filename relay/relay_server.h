// The relay on the network: HTTP/1.1 over TLS (or plain on a loopback
// address) through Boost.Beast and OpenSSL, with the limits that keep a
// hostile client from holding it: connections at once, the bytes of the
// request line and headers and of the body, and the time to send each.
// A whole request goes to the service; what it answers goes back.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <tl/expected.hpp>

#include "relay/relay_service.h"
#include "relay/tls_identity.h"

namespace netrouse {

class RelayServer {
 public:
  // Listens on the configuration's address; `identity` null: plain HTTP
  // (the configuration allows that on loopback only). `note` takes the
  // server's own lines (a connection refused for being one too many).
  static tl::expected<std::unique_ptr<RelayServer>, std::string> start(boost::asio::io_context& io,
                                                                        const RelayConfig& config,
                                                                        const TlsIdentity* identity,
                                                                        RelayService& service,
                                                                        std::function<void(std::string_view)> note);
  virtual ~RelayServer() = default;
  // New connections take this identity and these limits; those open keep theirs.
  virtual tl::expected<void, std::string> reload(const RelayConfig& config, const TlsIdentity* identity) = 0;
  // No new connections; idle ones close, those with a request in progress
  // close after its answer.
  virtual void stop() = 0;
  virtual std::size_t connections() const = 0;
  virtual std::string listening() const = 0;  // address:port, as bound
};

}  // namespace netrouse
