// The Windows program's kit, as the summary and every program of this
// build asks for it.
#include "app/windows_machine.h"

namespace netrouse {

MachineKit programKit() { return windowsKit(); }

}  // namespace netrouse
