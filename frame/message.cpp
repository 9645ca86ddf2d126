// Message boxes from message resources.
#include "frame/message.h"

int show_message(int number, ...) {
  (void)number;
  // Message boxes from message resources are not built yet: the first button
  // is taken, as a learner pressing Enter would.
  return 1;
}
