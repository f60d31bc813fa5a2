// What systemd's generators make again at every boot, in /run (which the
// boot empties first): the units that only they define, and the targets
// that want them. Two generators start writers of Wake-on-LAN:
// rc-local's (/etc/rc.local) and the sysv generator (/etc/init.d).
#pragma once

#include "collect/linux/files.h"
#include "collect/linux/systemd_units.h"

namespace netrouse {

// systemd-rc-local-generator: /etc/rc.local, when executable, is wanted by
// multi-user.target as rc-local.service (whose unit file Debian ships).
//
// systemd-sysv-generator (systemd 252, as Debian 12 ships it): every
// regular file in /etc/init.d whose owner may execute it, not a backup by
// its name, and with no unit file of its name ("wol" or "wol.sh" ->
// wol.service), becomes a forking service running "/etc/init.d/NAME
// start". An S link "SNNname" in /etc/rc1.d wants it from rescue.target,
// rc2.d to rc4.d from multi-user.target, rc5.d from graphical.target. Its
// LSB header orders it; two scripts of which one has no header are ordered
// by the two digits of their S links.
Generated bootGenerated(const RootedFiles& files);

}  // namespace netrouse
