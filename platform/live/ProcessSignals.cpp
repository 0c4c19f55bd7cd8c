/*
 * Starts the process without a signal owner until a derived class sets one.
 */
#include "platform/live/ProcessSignals.h"

namespace zorb {

ProcessSignals* ProcessSignals::owner_ = nullptr;

}  // namespace zorb
