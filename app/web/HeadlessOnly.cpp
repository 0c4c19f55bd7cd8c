// The headless program for Node: the same command line and the same scripted runs as the
// native program, without a window, a terminal or PNG files. Whatever needs one of them says so
// once and ends with the status the native program gives when it has no screen.
#include <cstdio>

#include "app/RunTerminal.h"
#include "app/RunWindow.h"
#include "console/ExitStatus.h"
#include "platform/media/Png.h"

namespace zorb {

namespace {
constexpr const char* kHeadlessOnly =
    "zorbling: this build runs only headless (--headless --script FILE)\n";
}

int RunWindow(const Options&, Session&) {
  std::fputs(kHeadlessOnly, stderr);
  return kExitNoScreen;
}

int RunTerminal(const Options&, Session&) {
  std::fputs(kHeadlessOnly, stderr);
  return kExitNoScreen;
}

bool TerminalIsTheOnlyScreen() { return false; }

std::string TerminalProblem() { return "this build has no terminal"; }

bool WritePng(const std::string&, const Image&, std::string& why) {
  why = "this build writes no PNG files";
  return false;
}

bool EncodePng(const Image&, std::string&, std::string& why) {
  why = "this build writes no PNG files";
  return false;
}

bool ReadPng(const std::string&, Image&, std::string& why) {
  why = "this build reads no PNG files";
  return false;
}

}  // namespace zorb
