/*
 * Applies the process-wide setup in a fixed order, then installs the interrupt handling the caller
 * chose; End installs none and keeps the default.
 */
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

}  // namespace netrouse
