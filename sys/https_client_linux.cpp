/*
 * Carries one HTTP or HTTPS request with Beast and OpenSSL. httpsCall resolves the host, connects,
 * performs the TLS handshake with its certificate or pin check, and hands the plain or the TLS
 * stream to exchange, which writes the request and reads the answer. Each asynchronous step is
 * made to block by running the io_context until its handler has stored a result. One deadline,
 * fixed at the start, is set on the socket's stream for the connect, the handshake and the
 * exchange.
 */
#include "sys/https_client.h"

#include <memory>
#include <optional>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/version.hpp>

namespace netrouse {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// The pin of the key the server showed.
std::string pinOf(SSL* session) {
  X509* cert = SSL_get1_peer_certificate(session);
  if (!cert) return "";
  // With der null, i2d_X509_PUBKEY allocates the buffer, so it goes back through OPENSSL_free. The
  // X509_PUBKEY belongs to the certificate, which is therefore freed only after the encoding. The
  // early returns give "", which cannot equal a non-empty pin, so a missing key ends as a
  // mismatch.
  unsigned char* der = nullptr;
  const int n = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
  X509_free(cert);
  if (n <= 0) return "";
  const std::vector<std::uint8_t> info(der, der + n);
  OPENSSL_free(der);
  return publicKeyInfoPin(info);
}

// A timeout overrides the caller's problem: a connect that runs out of time is TimedOut, not
// Connect.
HttpsFailure failure(HttpsProblem problem, const beast::error_code& ec) {
  if (ec == beast::error::timeout) return {HttpsProblem::TimedOut, "没有在时限内完成", "", false};
  return {problem, ec.message(), "", false};
}

// Serves a failed write as well as a failed read, since part of the request may have left before
// the write broke off.
HttpsFailure afterSending(HttpsFailure f) {
  f.requestSent = true;
  return f;
}

// The request, built by Beast.
http::request<http::string_body> requestOf(const HttpsCall& call) {
  http::request<http::string_body> request(call.method == "POST" ? http::verb::post : http::verb::get, call.path, 11);
  const bool v6 = call.host.find(':') != std::string::npos;
  // An IPv6 address needs brackets to keep its colons apart from the port's: ::1 with port 8443
  // gives [::1]:8443.
  request.set(http::field::host, (v6 ? "[" + call.host + "]" : call.host) + ":" + std::to_string(call.port));
  request.set(http::field::user_agent, "netrouse-wake");
  request.set(http::field::accept, "application/json");
  if (!call.bearer.empty()) request.set(http::field::authorization, "Bearer " + call.bearer);
  if (!call.body.empty()) {
    request.set(http::field::content_type, "application/json");
    request.body() = call.body;
  }
  request.keep_alive(false);
  // Derives Content-Length from the body, so it must follow the body's assignment.
  request.prepare_payload();
  return request;
}

// The request written and the answer read, each step bounded by the
// stream's expiry (Beast's timeouts serve its asynchronous calls, so the
// context runs until each is done).
template <class Stream>
tl::expected<HttpsAnswer, HttpsFailure> exchange(asio::io_context& io, Stream& stream, beast::tcp_stream& lowest,
                                                 const HttpsCall& call, std::chrono::steady_clock::time_point deadline) {
  auto request = requestOf(call);
  lowest.expires_at(deadline);
  std::optional<beast::error_code> wrote;
  http::async_write(stream, request, [&](beast::error_code e, std::size_t) { wrote = e; });
  // run() leaves the context stopped once its work is done; without restart() the next run() would
  // return at once and the handler would not run. The pending write refers to the locals request
  // and wrote, so run() must finish before the function returns.
  io.restart();
  io.run();
  if (!wrote || *wrote) {
    return tl::unexpected(afterSending(failure(HttpsProblem::Connect, wrote.value_or(beast::error::timeout))));
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kHttpsBodyLimit);
  std::optional<beast::error_code> read;
  http::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) { read = e; });
  io.restart();
  io.run();
  if (!read || (*read && *read != http::error::end_of_stream)) {
    return tl::unexpected(afterSending(failure(HttpsProblem::Protocol, read.value_or(beast::error::timeout))));
  }
  const auto& response = parser.get();
  HttpsAnswer answer;
  answer.status = static_cast<int>(response.result_int());
  answer.body = response.body();
  answer.retryAfter = std::string(response[http::field::retry_after]);
  return answer;
}

}  // namespace

// The 32-byte digest becomes 44 Base64 characters. EVP_EncodeBlock also writes a NUL that its
// return value leaves out, so the pin is 8 + 44 = 52 characters long.
std::string publicKeyInfoPin(const std::vector<std::uint8_t>& subjectPublicKeyInfoDer) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(subjectPublicKeyInfoDer.data(), subjectPublicKeyInfoDer.size(), digest);
  unsigned char text[64] = {};
  const int written = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
  return "sha256//" + std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(written));
}

tl::expected<HttpsAnswer, HttpsFailure> httpsCall(const HttpsCall& call) {
  const auto deadline = std::chrono::steady_clock::now() + call.timeout;
  asio::io_context io;
  beast::error_code ec;
  tcp::resolver resolver(io);
  const auto endpoints = resolver.resolve(call.host, std::to_string(call.port), ec);
  if (ec) return tl::unexpected(HttpsFailure{HttpsProblem::Address, ec.message(), "", false});

  // Beast's timeouts serve its asynchronous calls: each step runs the
  // context until it is done.
  const auto runStep = [&](auto start) {
    // Still empty if the handler never ran, which the return below reports as a timeout.
    std::optional<beast::error_code> result;
    start([&](beast::error_code e) { result = e; });
    io.restart();
    io.run();
    return result.value_or(beast::error::timeout);
  };
  beast::tcp_stream tcpStream(io);
  tcpStream.expires_at(deadline);
  ec = runStep([&](auto done) { tcpStream.async_connect(endpoints, [done](beast::error_code e, auto) { done(e); }); });
  if (ec) return tl::unexpected(failure(HttpsProblem::Connect, ec));
  if (!call.tls) return exchange(io, tcpStream, tcpStream, call, deadline);

  ssl::context context(ssl::context::tls_client);
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  // Takes over the connected socket, so tcpStream must not be used from here on. context is
  // declared first and so outlives the stream.
  beast::ssl_stream<beast::tcp_stream> stream(std::move(tcpStream), context);
  boost::system::error_code ignored;
  if (call.pin.empty()) {
    context.set_default_verify_paths(ignored);
    stream.set_verify_mode(ssl::verify_peer);
    stream.set_verify_callback(ssl::host_name_verification(call.host));
  } else {
    // The pin decides, not an authority: the handshake takes any
    // certificate, and nothing is sent before its key is compared.
    stream.set_verify_mode(ssl::verify_none);
  }
  // The name the server goes by, where it goes by one (SNI takes no address).
  boost::system::error_code notAddress;
  asio::ip::make_address(call.host, notAddress);
  if (notAddress) SSL_set_tlsext_host_name(stream.native_handle(), call.host.c_str());
  beast::get_lowest_layer(stream).expires_at(deadline);
  ec = runStep([&](auto done) { stream.async_handshake(ssl::stream_base::client, done); });
  if (ec) {
    // With a pin, verification does not decide the handshake, so its result is not consulted and a
    // failure counts as Tls.
    const bool certificate = call.pin.empty() && SSL_get_verify_result(stream.native_handle()) != X509_V_OK;
    return tl::unexpected(
        failure(certificate ? HttpsProblem::Certificate : HttpsProblem::Tls, ec));
  }
  if (!call.pin.empty()) {
    const std::string seen = pinOf(stream.native_handle());
    if (seen != call.pin) return tl::unexpected(HttpsFailure{HttpsProblem::PinMismatch, "公钥与指定的指纹不同", seen, false});
  }
  return exchange(io, stream, beast::get_lowest_layer(stream), call, deadline);
}

}  // namespace netrouse
