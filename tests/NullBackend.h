// A backend that does nothing: for tests of the console and of what the game writes into it.
#pragma once

#include <string>

#include "console/Console.h"

namespace zorb::testing {

class NullBackend : public Backend {
 public:
  void PassStarting(Console&) override {}
  void PollStarting(Console&) override {}
  std::string TimeOfDay() override { return "00:00:00"; }
};

}  // namespace zorb::testing
