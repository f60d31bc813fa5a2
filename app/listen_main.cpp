// netrouse-listen: run on the machine to be woken, while it is awake, to
// see whether magic packets reach it, and what they carry. It sends
// nothing and writes nothing but its report (and --output, when asked).
#include <memory>

#include "listen/listener.h"
#include "listen/options.h"
#include "util/utf8.h"
#include "sys/args.h"
#include "sys/console.h"
#include "sys/file.h"
#include "sys/firewall.h"
#include "sys/interrupt.h"
#include "sys/process.h"

int main(int argc, char** argv) {
  using namespace netrouse;
  restrictDllSearch();
  catchInterrupts();
  const ListenParse parsed = parseListenArgs(programArguments(argc, argv), kRawFramesRefused);
  if (parsed.outcome != ListenParse::Outcome::Ok) {
    writeStderr(toValidUtf8(parsed.stderrText));
    return parsed.outcome == ListenParse::Outcome::Help ? 0 : 2;
  }
  const ListenConfig& config = parsed.config;

  std::unique_ptr<OutputFile> file;
  if (!config.output.empty()) {
    auto opened = OutputFile::open(config.output, config.append);
    if (!opened) {
      writeStderr(toValidUtf8("无法写入 " + config.output + "：" + opened.error() +
                              (config.append ? "" : "（文件已存在时请加 --append 追加，或换一个文件名）") +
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
  ListenOutputs outputs{[](std::string_view t) { writeStdout(toValidUtf8(t)); },
                        [](std::string_view t) { writeStderr(toValidUtf8(t)); }, nullptr};
  if (file) outputs.file = [&file](std::string_view t) { file->write(t); };
  ListenSession session(config, std::move(local), outputs);
  session.setFirewall(readFirewallPolicy);

  OpenedSource opened = openPacketSource(config.ports, config.raw);
  std::vector<ListenFailure> failures;
  for (const auto& p : opened.problems) {
    failures.push_back({p, p.kind == ListenProblem::Kind::InUse ? udpPortOwner(p.port, p.v6) : std::nullopt});
  }
  session.start(opened.listening, failures);
  int status = opened.source ? runListenSession(session, *opened.source, config, utcNow, interrupted)
                             : session.finish(ListenSession::Ending::NoSocket);
  if (file && !file->error().empty()) {
    writeStderr(toValidUtf8("写入 " + config.output + " 失败：" + file->error() + "\n"));
  }
  return status;
}
