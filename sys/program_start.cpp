#include "sys/program_start.h"

#include "sys/console.h"
#include "sys/interrupt.h"
#include "sys/process.h"

namespace netrouse {

void startProgram(OnInterrupt onInterrupt) {
  reserveStandardDescriptors();  // before any file is opened
  restrictDllSearch();
  ignoreBrokenPipe();
  switch (onInterrupt) {
    case OnInterrupt::EndTools: prepareProcess(); break;
    case OnInterrupt::SetFlag: catchInterrupts(); break;
    case OnInterrupt::End: break;
  }
}

int endProgram(int status) {
  if (!interrupted() && consoleOfItsOwn()) {
    writeStderr("\n（本窗口随程序结束而关闭：按任意键关闭窗口。下次可在 PowerShell 或命令提示符中运行，报告会留在窗口里。）\n");
    waitForKey(std::chrono::minutes(10));
  }
  return status;
}

}  // namespace netrouse
