// netrouse-listen: run on the machine to be woken, while it is awake, to
// see whether magic packets reach it, and what they carry. It sends
// nothing and writes nothing but its report (and --output, when asked).
#include <chrono>
#include <memory>

#include "listen/listener.h"
#include "listen/options.h"
#include "util/utf8.h"
#include "sys/args.h"
#include "sys/build_target.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/firewall.h"
#include "sys/interrupt.h"
#include "sys/process.h"

namespace {
constexpr std::chrono::seconds kSummaryGrace{2};
}  // namespace

int main(int argc, char** argv) {
  using namespace netrouse;
  reserveStandardDescriptors();  // before any file is opened
  restrictDllSearch();
  catchInterrupts();
  const ListenParse parsed = parseListenArgs(programArguments(argc, argv), kRawFramesRefused);
  if (parsed.outcome != ListenParse::Outcome::Ok) {
    writeStderr(toValidUtf8(parsed.stderrText));
    return parsed.outcome == ListenParse::Outcome::Help ? 0 : 2;
  }
  const ListenConfig& config = parsed.config;
  const auto started = std::chrono::steady_clock::now();

  std::unique_ptr<OutputFile> file;
  if (!config.output.empty()) {
    // A FIFO without a reader is waited for no longer than the run itself.
    const auto giveUp = [&] {
      return interrupted() ||
             (config.timeout > 0 && std::chrono::steady_clock::now() - started >= std::chrono::seconds(config.timeout));
    };
    auto opened = OutputFile::open(config.output, config.append, giveUp);
    if (!opened) {
      writeStderr(toValidUtf8("无法写入 " + config.output + "：" + opened.error().text +
                              (opened.error().exists ? "（文件已存在：请加 --append 追加，或换一个文件名）" : "") +
                              "\n"));
      return 2;
    }
    file = std::move(*opened);
  }

  std::vector<LocalInterface> local;
  if (auto list = listInterfaces()) {
    for (const auto& ifc : *list) {
      local.push_back({ifc.name, ifc.hardwareAddr, permanentAddress(ifc),
                       interfaceAddresses(ifc).value_or(std::vector<AddressEntry>{})});
    }
  }
  // A reader that stalls holds no write past the run's time (and two
  // seconds for the summary): the run ends, and says so.
  WriteDeadline giveUpAt;
  if (config.timeout > 0) giveUpAt = started + std::chrono::seconds(config.timeout) + kSummaryGrace;
  if (file) file->giveUpWritesAt(giveUpAt);
  ListenOutputs outputs{[giveUpAt](std::string_view t) { return writeStdoutReporting(toValidUtf8(t), giveUpAt); },
                        [](std::string_view t) { writeStderr(toValidUtf8(t)); }, nullptr};
  if (file) outputs.file = [&file](std::string_view t) { return file->write(t) ? std::string() : file->error(); };
  ListenSession session(config, std::move(local), outputs);
  session.setFirewall(readFirewallPolicy);
  session.setPlatform(std::string_view(buildOS()) == "windows" ? ListenPlatform::Windows : ListenPlatform::Other);

  OpenedSource opened = openPacketSource(config.ports, config.raw);
  std::vector<ListenFailure> failures;
  for (const auto& p : opened.problems) {
    failures.push_back({p, p.kind == ListenProblem::Kind::InUse ? udpPortOwner(p.port, p.v6) : std::nullopt});
  }
  session.start(opened.listening, failures);
  return opened.source ? runListenSession(session, *opened.source, config, utcNow, interrupted,
                                          [] { return std::chrono::steady_clock::now(); })
                       : session.finish(ListenSession::Ending::NoSocket);
}
