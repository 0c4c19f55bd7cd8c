// Feeds arbitrary bytes to the script parser: it must either parse or report a line, never
// crash, and a parsed script must hold only well-formed lines.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "headless/Script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zorb::ScriptError error;
  auto script = zorb::ParseScript(text, error);
  if (!script) {
    if (error.lineNumber < 1 || error.message.empty()) std::abort();
    return 0;
  }
  for (const zorb::ScriptLine& l : script->lines) {
    bool isWait =
        l.kind == zorb::ScriptLine::Kind::WaitPolls || l.kind == zorb::ScriptLine::Kind::WaitPasses;
    if (isWait && l.number < 1) std::abort();
    if (l.kind == zorb::ScriptLine::Kind::Clock && (l.number < 0 || l.number > 59)) std::abort();
  }
  return 0;
}
