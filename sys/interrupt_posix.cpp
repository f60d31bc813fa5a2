#include "sys/interrupt.h"

#include <signal.h>

namespace netrouse {
namespace {

volatile sig_atomic_t caught = 0;

void onSignal(int) { caught = 1; }

}  // namespace

void catchInterrupts() {
  signal(SIGPIPE, SIG_IGN);  // a closed standard output is a write error, not death
  struct sigaction action {};
  action.sa_handler = onSignal;  // no SA_RESTART: a wait returns at once
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool interrupted() { return caught != 0; }

void ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace netrouse
