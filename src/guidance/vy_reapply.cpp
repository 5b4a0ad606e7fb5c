#include "guidance/vy_reapply.h"

namespace corvisk {

// Nothing is armed until flight guidance commands are handled.
void reapply_vy_speed() {}

}  // namespace corvisk
