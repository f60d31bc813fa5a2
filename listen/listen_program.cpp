#include "listen/listen_program.h"

#include "listen/options.h"

namespace netrouse {

int runListen(const std::vector<std::string>& args, const ListenSystem& system) {
  const CommandLine<ListenConfig> parsed = parseListenArgs(args, system.rawRefused);
  switch (parsed.kind) {
    case FlagOutcomeKind::Ok: break;
    case FlagOutcomeKind::Help: system.err(parsed.text); return ListenExit::Arrived;
    case FlagOutcomeKind::Version:
      if (const std::string failed = system.out(parsed.text, std::nullopt); !failed.empty()) {
        system.err("netrouse-listen: 版本信息没有完整写出：" + failed + "\n");
        return ListenExit::ReportNotWritten;
      }
      return ListenExit::Arrived;
    case FlagOutcomeKind::Error: system.err(parsed.text); return ListenExit::UsageError;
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
      // An existing file is said in our words alone (the system's are English).
      system.err("无法写入 " + config.output + "：" +
                 (opened.error().exists ? "文件已存在（请加 --append 追加，或换一个文件名）" : opened.error().text) +
                 "\n");
      return ListenExit::UsageError;
    }
    file = std::move(*opened);
  }

  // Without this machine's cards no packet can be judged: every one would
  // read as "not for this machine".
  auto local = system.interfaces();
  if (!local) {
    system.err("无法列出本机网卡：" + local.error() + "；无法判断收到的魔术包是否发给本机，监听没有开始。\n");
    return ListenExit::CannotListen;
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
  if (system.localOffset) {
    session.setLocalOffset([&system](const TimePoint& t) { return system.localOffset(utcTimeOf(t)); });
  }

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
