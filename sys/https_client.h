// One HTTPS request and its answer, through the system's own TLS: on
// Linux OpenSSL (with Boost.Beast for HTTP), on Windows WinHTTP. With a
// pin, the server's public key must be that one, whoever signed its
// certificate, and the body goes only once it is: a server that shows
// another key never sees what the body holds. (On Linux nothing at all
// goes before; WinHTTP sends the request line and the headers with the
// handshake, before a program can see the key, so a secret belongs in the
// body.) Without a pin, the system's certificate authorities and the host
// name decide.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace netrouse {

struct HttpsCall {
  std::string method;  // "GET", "POST"
  std::string host;    // a name, an IPv4 address, or an IPv6 address without brackets
  std::uint16_t port = 443;
  std::string path;    // "/v1/wake/nas"
  bool tls = true;     // false: plain HTTP (to a loopback address only; the caller checks)
  std::string bearer;  // the Authorization header's token; "" for none (see above)
  std::string body;    // sent as application/json when not empty
  std::string pin;     // "sha256//BASE64", or "" for the authorities
  std::chrono::seconds timeout{30};  // the whole call
};

struct HttpsAnswer {
  int status = 0;
  std::string body;        // at most kHttpsBodyLimit bytes
  std::string retryAfter;  // the header's value, where there was one
};
inline constexpr std::size_t kHttpsBodyLimit = 1 << 20;

enum class HttpsProblem {
  Address,      // the name does not resolve
  Connect,      // nothing answers there
  Tls,          // the handshake failed
  Certificate,  // no pin, and the authorities or the name refuse the certificate
  PinMismatch,  // the key is not the pinned one: nothing was sent
  TimedOut,
  Protocol,     // the answer is not HTTP, or too large
};

struct HttpsFailure {
  HttpsProblem problem = HttpsProblem::Protocol;
  std::string text;     // the system's words
  std::string seenPin;  // PinMismatch: the pin of the key it showed
  // The request began to go out: whether the server acted on it is then
  // not known.
  bool requestSent = false;
};

tl::expected<HttpsAnswer, HttpsFailure> httpsCall(const HttpsCall& call);

// The pin of a public key, as curl --pinnedpubkey writes it: "sha256//"
// and the Base64 of the SHA-256 of its DER SubjectPublicKeyInfo. The one
// form the client compares and the relay prints; "" where the system's
// hash fails.
std::string publicKeyInfoPin(const std::vector<std::uint8_t>& subjectPublicKeyInfoDer);

}  // namespace netrouse
