// Session commands, options and dump fields of this subsystem.
#include "app/session.h"

namespace app {

void RegisterReliabilitySession() {}

}  // namespace app
