#include "listen/listen_program.h"

#include "listen/options.h"

namespace netrouse {

int runListen(const std::vector<std::string>& args, const ListenSystem& system) {
  const ListenParse parsed = parseListenArgs(args, system.rawRefused);
  if (parsed.outcome != ListenParse::Outcome::Ok) {
    system.err(parsed.stderrText);
    return parsed.outcome == ListenParse::Outcome::Help ? 0 : 2;
  }
  const ListenConfig& config = parsed.config;
  const auto started = system.monotonic();

  std::unique_ptr<OutputFile> file;
  if (!config.output.empty()) {
    // A FIFO without a reader is waited for no longer than the run itself.
    const auto giveUp = [&] {
      return system.interrupted() ||
             (config.timeout > 0 && system.monotonic() - started >= std::chrono::seconds(config.timeout));
    };
    auto opened = system.openOutput(config.output, config.append, giveUp);
    if (!opened) {
      system.err("无法写入 " + config.output + "：" + opened.error().text +
                 (opened.error().exists ? "（文件已存在：请加 --append 追加，或换一个文件名）" : "") + "\n");
      return 2;
    }
    file = std::move(*opened);
  }

  // Without this machine's cards no packet can be judged: every one would
  // read as "not for this machine".
  auto local = system.interfaces();
  if (!local) {
    system.err("无法列出本机网卡：" + local.error() + "；无法判断收到的魔术包是否发给本机，监听没有开始。\n");
    return 3;
  }

  // A reader that stalls holds no write past the run's time (one that
  // reads slowly still gets the rest): the run ends, and says so.
  WriteDeadline giveUpAt;
  if (config.timeout > 0) giveUpAt = started + std::chrono::seconds(config.timeout);
  if (file) file->giveUpWritesAt(giveUpAt);
  ListenOutputs outputs{[&](std::string_view t) { return system.out(t, giveUpAt); }, system.err, nullptr};
  if (file) outputs.file = [&file](std::string_view t) { return file->write(t) ? std::string() : file->error(); };
  ListenSession session(config, std::move(*local), outputs);
  session.setFirewall(system.firewall);
  session.setPlatform(system.platform);

  OpenedSource opened = system.openSource(config.ports, config.raw);
  std::vector<ListenFailure> failures;
  for (const auto& p : opened.problems) {
    failures.push_back({p, p.kind == ListenProblem::Kind::InUse ? system.portOwner(p.port, p.v6) : std::nullopt});
  }
  session.start(opened.listening, failures);
  return opened.source ? runListenSession(session, *opened.source, config, system.now, system.interrupted,
                                          system.monotonic)
                       : session.finish(ListenSession::Ending::NoSocket);
}

}  // namespace netrouse
