/*
 * Runs the relay as a process, from its configuration file to its exit code. Configuration, tokens
 * and TLS identity are loaded as one set, then a service and a network server are built on one
 * io_context. From there signals drive it: SIGHUP loads again and passes the result to the server,
 * then to the service, while SIGTERM or SIGINT stops the server and polls until the work has
 * drained. Blocking work runs on detached threads that post their results back, so the service's
 * bookkeeping changes on the loop's thread alone.
 */
#include "relay/relay_serve.h"

#include <atomic>
#include <csignal>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include "relay/relay_files.h"
#include "relay/relay_page.h"
#include "relay/relay_server.h"
#include "sys/clock.h"

namespace netrouse {
namespace {

namespace asio = boost::asio;

struct Loaded {
  std::shared_ptr<const RelaySettings> settings;
  std::optional<TlsIdentity> identity;
  std::vector<std::string> warnings;
};

// Applies nothing itself: a failure returns its text and leaves the caller's settings alone, which
// is why SIGHUP can use it too. A token naming an unknown target is only a warning.
tl::expected<Loaded, std::string> load(const std::string& path, const RelaySystem& system) {
  auto config = loadRelayConfig(path);
  if (!config) return tl::unexpected(config.error());
  auto tokens = loadTokens(*config);
  if (!tokens) return tl::unexpected(tokens.error());
  Loaded out;
  for (const auto& t : *tokens) {
    for (const auto& name : t.targets) {
      if (!config->target(name)) out.warnings.push_back("令牌 " + t.name + " 的目标 " + name + " 不在配置中");
    }
  }
  if (tokens->empty()) out.warnings.push_back("还没有令牌，所有请求都会被拒绝：用 netrouse-relay token add 名称 新建");
  if (config->targets.empty()) out.warnings.push_back("配置中没有目标：加上 [target 名称] 段");
  if (config->tls) {
    auto identity = loadIdentity(*config, system.hostName());
    if (!identity) return tl::unexpected(identity.error());
    out.identity = *identity;
  }
  // Both are moved from here, so the checks and the identity above must come first.
  out.settings = std::make_shared<const RelaySettings>(RelaySettings{std::move(*config), std::move(*tokens)});
  return out;
}

std::string summary(const RelaySettings& s) {
  return std::to_string(s.config.targets.size()) + " 个目标，" + std::to_string(s.tokens.size()) + " 个令牌";
}

}  // namespace

int serveRelay(const std::string& configPath, const RelaySystem& system) {
  auto loaded = load(configPath, system);
  if (!loaded) {
    system.err("netrouse-relay: " + loaded.error() + "\n");
    return RelayExit::Failed;
  }
  for (const auto& w : loaded->warnings) system.err("netrouse-relay: 注意: " + w + "\n");

  asio::io_context io;
  // Threads of blocking work that have not yet returned: the loop's
  // objects outlive every one of them.
  std::atomic<int> working{0};
  RelaySeams seams;
  seams.wake = system.wake;
  seams.answersNow = system.answersNow;
  seams.now = [] { return RelayClock::now(); };
  seams.wallClock = [] { return timePointOf(utcNow()); };
  seams.spawn = [&working](std::function<void()> work) {
    // Counted before the thread starts, so the wait at the end also sees a thread that has not run
    // yet. The count falls only after work has returned, its post to io included.
    ++working;
    std::thread([&working, work = std::move(work)] {
      work();
      --working;
    }).detach();
  };
  seams.post = [&io](std::function<void()> work) { asio::post(io, std::move(work)); };
  seams.audit = system.err;
  RelayService service(loaded->settings, seams, relayPage());

  const RelayConfig& config = loaded->settings->config;
  auto server = RelayServer::start(io, config, loaded->identity ? &*loaded->identity : nullptr, service, system.err);
  if (!server) {
    system.err("netrouse-relay: " + server.error() + "\n");
    return RelayExit::Failed;
  }
  std::string pin;
  if (loaded->identity) pin = publicKeyPin(loaded->identity->certificatePem).value_or("");
  system.err("netrouse-relay: 正在 " + std::string(config.tls ? "https://" : "http://") + (*server)->listening() +
             " 上服务：" + summary(*loaded->settings) + (pin.empty() ? "" : "；公钥指纹 " + pin) + "\n");

  asio::signal_set signals(io, SIGHUP, SIGTERM, SIGINT);
  asio::steady_timer drained(io);
  // As started: SIGHUP neither moves the listening socket nor switches TLS. Each later file is
  // compared with these two, so the notice comes again at each SIGHUP while they differ.
  bool tls = config.tls;
  const std::string listen = config.listenHost + ":" + std::to_string(config.listenPort);
  std::function<void()> waitForDrain = [&] {
    if (service.workRunning() == 0 && (*server)->connections() == 0) {
      io.stop();
      return;
    }
    drained.expires_after(std::chrono::milliseconds(50));
    drained.async_wait([&](const boost::system::error_code&) { waitForDrain(); });
  };
  std::function<void()> waitForSignal = [&] {
    signals.async_wait([&](const boost::system::error_code& ec, int signal) {
      if (ec) return;
      if (signal != SIGHUP) {
        system.err("netrouse-relay: 收到结束信号，完成进行中的请求后退出\n");
        (*server)->stop();
        // No new signal wait is set after this, so a later signal goes unread while the requests
        // finish.
        waitForDrain();
        return;
      }
      auto next = load(configPath, system);
      if (!next) {
        system.err("netrouse-relay: 重新读取失败，继续使用原来的配置与令牌：" + next.error() + "\n");
      } else {
        const RelayConfig& c = next->settings->config;
        if (c.listenHost + ":" + std::to_string(c.listenPort) != listen || c.tls != tls) {
          system.err("netrouse-relay: 注意: listen 与 tls 的改动在重启服务后才生效\n");
        }
        // TLS stays as it was at the start. If the file now turns it off, next has no identity and
        // the one in use is kept; if the start was plain, null keeps it plain.
        const TlsIdentity* identity = tls ? (next->identity ? &*next->identity : &*loaded->identity) : nullptr;
        // The server goes first because it can refuse a certificate: the service is then still
        // untouched, and both go on with the old settings.
        if (auto reloaded = (*server)->reload(c, identity); !reloaded) {
          system.err("netrouse-relay: 重新读取失败，继续使用原来的配置与令牌：" + reloaded.error() + "\n");
        } else {
          for (const auto& w : next->warnings) system.err("netrouse-relay: 注意: " + w + "\n");
          service.reload(next->settings);
          if (next->identity && tls) loaded->identity = next->identity;
          system.err("netrouse-relay: 已重新读取配置与令牌：" + summary(*next->settings) + "\n");
        }
      }
      waitForSignal();
    });
  };
  waitForSignal();
  // Returns once waitForDrain stops the loop. Threads may still be finishing, and they use io and
  // service, so the wait below must end before those locals are destroyed.
  io.run();
  while (working.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return RelayExit::Done;
}

}  // namespace netrouse
