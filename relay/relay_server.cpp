/*
 * Accepts connections and carries HTTP requests between them and the service. BeastServer takes
 * sockets one at a time and gives each a Session, which goes from header to body to the service's
 * answer to writing it, and then round again or closes. Both work on one Shared object, which
 * holds the connection count, the limits for newcomers and the flag that ends the round. None of
 * it is locked, so one thread must run the io_context. stop only begins the ending: the loop has
 * to run on until connections reaches zero.
 */
#include "relay/relay_server.h"

#include <map>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

namespace netrouse {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// A connection serves this many requests at most, then closes: none is
// held for ever by one client.
constexpr int kRequestsPerConnection = 100;
// A client that does not take its answer in this time is cut off.
constexpr std::chrono::seconds kWriteTimeout{30};
constexpr std::chrono::seconds kShutdownTimeout{2};

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  virtual void closeIfIdle() = 0;
};

// What the server and its sessions share; sessions hold it, so it outlives
// the server object while any of them runs.
struct Shared {
  Shared(RelayService& s, std::function<void(std::string_view)> n, RelayLimits l)
      : service(s), note(std::move(n)), limits(l) {}
  RelayService& service;
  std::function<void(std::string_view)> note;
  RelayLimits limits;
  // Raised by accept before a session is made and lowered by its destructor, so a closed session
  // counts until its last handler lets go of it.
  std::size_t connections = 0;
  bool stopping = false;
  // For stop to find the sessions. The pointers are weak, so being listed keeps no session alive.
  std::map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
  RelayClock::time_point lastRefusalNote{};
};

std::string endpointText(const tcp::endpoint& e) {
  const auto a = e.address();
  return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(e.port());
}

template <class Stream>
constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

// One connection, over plain TCP or TLS by the template argument. Its pending operations, and the
// answer the service owes it, hold shared pointers to it, so it lives until the last of them is
// done. A request is answered before the next is read, so the parser and the flags serve one
// request at a time.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  Session(std::shared_ptr<Shared> shared, std::shared_ptr<ssl::context> context, tcp::socket socket)
      : shared_(std::move(shared)), context_(std::move(context)), limits_(shared_->limits), stream_(make(std::move(socket))) {
    beast::error_code ec;
    client_ = endpointText(beast::get_lowest_layer(stream_).socket().remote_endpoint(ec));
  }
  ~Session() override {
    --shared_->connections;
    shared_->sessions.erase(this);
  }

  // Separate from the constructor because shared_from_this needs a shared pointer that already
  // owns the session. The handshake has the header's time limit, and idle_ stays false during it:
  // a stop meanwhile takes effect in readHeader.
  void start() {
    shared_->sessions[this] = this->shared_from_this();
    if constexpr (kTls<Stream>) {
      lowest().expires_after(limits_.headerTimeout);
      stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
        if (ec) return self->closeNow();
        self->readHeader();
      });
    } else {
      readHeader();
    }
  }

  // Idle means waiting for a header, even one that has come in part. Closing the socket ends that
  // read with an error, and onHeader then lets the session go.
  void closeIfIdle() override {
    if (idle_) closeNow();
  }

 private:
  Stream make(tcp::socket socket) {
    if constexpr (kTls<Stream>) {
      return Stream(beast::tcp_stream(std::move(socket)), *context_);
    } else {
      return Stream(std::move(socket));
    }
  }
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  void readHeader() {
    // Catches a stop that came during the handshake, or during a write whose answer had already
    // promised to keep the connection.
    if (shared_->stopping) return closeNow();
    // A parser reads one message, so each request gets a new one, with its limits set before the
    // first read. buffer_ is kept, since it may already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
    parser_->body_limit(limits_.maxBodyBytes);
    idle_ = true;
    // One deadline for the whole header, not for each read: sending a byte now and then does not
    // extend it.
    lowest().expires_after(limits_.headerTimeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
  }

  // The parts of the request read so far, for a refusal's audit line.
  RelayHttpRequest partial() const {
    RelayHttpRequest r;
    r.client = client_;
    if (parser_ && parser_->is_header_done()) {
      r.method = std::string(parser_->get().method_string());
      r.target = std::string(parser_->get().target());
    }
    return r;
  }

  // The errors of reading that are the client's: answered, then closed.
  // (A timeout has closed the connection already: nothing can answer it.)
  std::optional<RelayRefusal> refusalFor(beast::error_code ec) const {
    if (ec == http::error::header_limit) return RelayRefusal::HeadersTooLarge;
    if (ec == http::error::body_limit) return RelayRefusal::BodyTooLarge;
    // Of Beast's HTTP errors, the two left out mean that the stream ended, not that the text was
    // malformed. A bad version gives BadRequest; a timeout belongs to another category and gives
    // nothing.
    if (ec.category() == http::make_error_code(http::error::end_of_stream).category() && ec != http::error::end_of_stream &&
        ec != http::error::partial_message) {
      return RelayRefusal::BadRequest;  // not HTTP/1.1 as RFC 9112 has it
    }
    return std::nullopt;
  }

  void onHeader(beast::error_code ec) {
    idle_ = false;
    if (ec) {
      // Bytes of a request came, and then too few: that is a request.
      const bool started = buffer_.size() > 0 || (parser_ && parser_->is_header_done());
      if (auto r = refusalFor(ec)) return refuse(*r);
      // A kept connection that the client closes between requests has an empty buffer and no
      // header, so it leaves no audit line.
      if (started) shared_->service.abandoned(partial(), ec == beast::error::timeout ? "too-slow" : "cut-short");
      return closeNow();
    }
    lowest().expires_after(limits_.bodyTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
  }

  void onBody(beast::error_code ec) {
    if (ec) {
      if (auto r = refusalFor(ec)) return refuse(*r);
      // The request's head came, its body not: a line in the audit all the same.
      shared_->service.abandoned(partial(), ec == beast::error::timeout ? "too-slow" : "cut-short");
      return closeNow();
    }
    lowest().expires_never();  // a wake's wait is the service's to bound
    const auto& message = parser_->get();
    RelayHttpRequest request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    request.authorization = std::string(message[http::field::authorization]);
    request.body = message.body();
    request.client = client_;
    // Kept for write, which may run much later, when a wake has ended. The callback holds the
    // session alive until then.
    keepAlive_ = message.keep_alive();
    shared_->service.handle(request, [self = this->shared_from_this()](RelayHttpResponse r) { self->write(std::move(r), false); });
  }

  // Reading stopped partway, so where the next request would begin is unknown: the answer is
  // written as the last one.
  void refuse(RelayRefusal refusal) {
    lowest().expires_never();
    shared_->service.refuse(partial(), refusal, [self = this->shared_from_this()](RelayHttpResponse r) {
      self->write(std::move(r), true);
    });
  }

  void write(RelayHttpResponse r, bool last) {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), 11);
    response->set(http::field::content_type, r.contentType);
    for (const auto& [name, value] : r.headers) response->set(name, value);
    response->body() = std::move(r.body);
    // Counts answers: the 99th gives 99 < 100 and keeps the connection, the 100th closes it. A
    // stop during the wait for the service also makes this answer the last.
    response->keep_alive(!last && keepAlive_ && ++served_ < kRequestsPerConnection && !shared_->stopping);
    // Sets Content-Length from the body, so the body must be in place before it.
    response->prepare_payload();
    lowest().expires_after(kWriteTimeout);
    // async_write keeps only a reference to the response; the handler's shared pointer holds it
    // until the write ends.
    http::async_write(stream_, *response,
                      [self = this->shared_from_this(), response](beast::error_code ec, std::size_t) {
                        if (ec || !response->keep_alive()) return self->closeGently();
                        self->readHeader();
                      });
  }

  // TLS's close_notify, briefly; then the socket.
  void closeGently() {
    if constexpr (kTls<Stream>) {
      lowest().expires_after(kShutdownTimeout);
      stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->closeNow(); });
    } else {
      beast::error_code ec;
      lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
      closeNow();
    }
  }

  // Closes the socket but does not lower the count: that waits for the destructor. A second call
  // does no harm, as the error is dropped.
  void closeNow() {
    idle_ = false;
    beast::error_code ec;
    lowest().socket().close(ec);
  }

  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ssl::context> context_;  // the stream's, kept as long as it
  // A copy from when the connection was accepted, so a reload does not change the limits of an
  // open session.
  RelayLimits limits_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string client_;
  bool idle_ = false;
  bool keepAlive_ = false;
  int served_ = 0;
};

// Builds a context that accepts TLS 1.2 and later. Each step runs only if those before it worked,
// so the message is that of the first failure.
tl::expected<std::shared_ptr<ssl::context>, std::string> contextFor(const TlsIdentity& identity) {
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  beast::error_code ec;
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                           ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use,
                       ec);
  if (!ec) context->use_certificate_chain(asio::buffer(identity.certificatePem), ec);
  // After the certificate, so that OpenSSL can refuse a key that does not belong to it.
  if (!ec) context->use_private_key(asio::buffer(identity.keyPem), ssl::context::pem, ec);
  if (ec) return tl::unexpected("TLS 证书或私钥无法使用：" + ec.message());
  return context;
}

// Its handlers hold a bare this, unlike the sessions', so the object must live until the
// io_context no longer runs them.
class BeastServer : public RelayServer {
 public:
  BeastServer(asio::io_context& io, std::shared_ptr<Shared> shared) : acceptor_(io), retry_(io), shared_(std::move(shared)) {}

  tl::expected<void, std::string> listen(const RelayConfig& config) {
    beast::error_code ec;
    // make_address takes numeric addresses only, with no name lookup, so localhost is translated
    // here and another host name fails.
    const std::string host = config.listenHost == "localhost" ? "127.0.0.1" : config.listenHost;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) return tl::unexpected("无法监听 " + host + "：" + ec.message());
    const tcp::endpoint endpoint(address, config.listenPort);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    // Lets a socket on "::" take IPv4 clients too; it has to be set before bind.
    if (!ec && address.is_v6()) acceptor_.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return tl::unexpected("无法监听 " + endpointText(endpoint) + "：" + ec.message());
    accept();
    return {};
  }

  tl::expected<void, std::string> reload(const RelayConfig& config, const TlsIdentity* identity) override {
    // Built aside and stored only on success, so a bad certificate leaves the old context and
    // limits in use. Sessions already open hold the old context by their own pointer. start also
    // calls this to make the first context.
    std::shared_ptr<ssl::context> context;
    if (identity) {
      auto made = contextFor(*identity);
      if (!made) return tl::unexpected(made.error());
      context = *made;
    }
    context_ = context;
    shared_->limits = config.limits;
    return {};
  }

  void stop() override {
    // Set before the closing below, whose handlers read it: the cancelled accept then returns
    // without a note or a retry.
    shared_->stopping = true;
    beast::error_code ec;
    acceptor_.close(ec);
    retry_.cancel();
    // Copied first: a session that closes leaves the map.
    std::vector<std::shared_ptr<SessionBase>> open;
    for (auto& [raw, weak] : shared_->sessions) {
      if (auto s = weak.lock()) open.push_back(s);
    }
    for (auto& s : open) s->closeIfIdle();
  }

  std::size_t connections() const override { return shared_->connections; }
  std::string listening() const override {
    beast::error_code ec;
    return endpointText(acceptor_.local_endpoint(ec));
  }

 private:
  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (shared_->stopping) return;
      if (ec) {
        // Out of descriptors, say: try again in a moment, not at once.
        shared_->note("netrouse-relay: 无法接受连接：" + ec.message() + "\n");
        retry_.expires_after(std::chrono::milliseconds(200));
        retry_.async_wait([this](beast::error_code waited) {
          if (!waited && !shared_->stopping) accept();
        });
        return;
      }
      // Uses the shared limits, so a reload counts from the next connection on. With a limit of 2
      // and two open, the third is refused; a lowered limit cuts off no open session.
      if (shared_->connections >= static_cast<std::size_t>(shared_->limits.maxConnections)) {
        refuseConnection(socket);
      } else {
        ++shared_->connections;
        // An answer goes in a few writes (TLS records): without this the
        // last would wait for the client's delayed acknowledgement.
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (context_) {
          std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(shared_, context_, std::move(socket))->start();
        } else {
          std::make_shared<Session<beast::tcp_stream>>(shared_, nullptr, std::move(socket))->start();
        }
      }
      // Accepts again after a refusal as well as after a start; without this the server would take
      // one connection and no more.
      accept();
    });
  }

  // One too many: closed at once, and said at most once a second.
  void refuseConnection(tcp::socket& socket) {
    beast::error_code ec;
    // Read before the close, since a closed socket no longer has a remote address.
    const std::string from = endpointText(socket.remote_endpoint(ec));
    socket.close(ec);
    const auto now = RelayClock::now();
    if (now - shared_->lastRefusalNote >= std::chrono::seconds(1)) {
      shared_->lastRefusalNote = now;
      shared_->note("netrouse-relay: 连接已达上限 " + std::to_string(shared_->limits.maxConnections) + "，关闭了来自 " +
                    from + " 的连接\n");
    }
  }

  tcp::acceptor acceptor_;
  asio::steady_timer retry_;
  std::shared_ptr<Shared> shared_;
  std::shared_ptr<ssl::context> context_;
};

}  // namespace

tl::expected<std::unique_ptr<RelayServer>, std::string> RelayServer::start(asio::io_context& io, const RelayConfig& config,
                                                                           const TlsIdentity* identity,
                                                                           RelayService& service,
                                                                           std::function<void(std::string_view)> note) {
  auto shared = std::make_shared<Shared>(service, std::move(note), config.limits);
  auto server = std::make_unique<BeastServer>(io, shared);
  // Before listen, so that a bad identity fails before the port is taken and the context is ready
  // for the first connection.
  if (auto made = server->reload(config, identity); !made) return tl::unexpected(made.error());
  if (auto listening = server->listen(config); !listening) return tl::unexpected(listening.error());
  return server;
}

}  // namespace netrouse
