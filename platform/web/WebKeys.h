// The browser's keys (KeyboardEvent.code) as the PC keys of the shared key mapping.
#pragma once

#include <optional>
#include <string_view>

#include "platform/live/KeyMapping.h"

namespace zorb {

// The steering or firing key a physical key is, if any.
std::optional<PcKey> HeldKeyOfCode(std::string_view code);
// The key without text a physical key types, if any.
std::optional<NamedKey> NamedKeyOfCode(std::string_view code);
// The Latin letter of a letter key ("KeyA" to "KeyZ": 'a' to 'z'), 0 for any other key.
char LetterOfCode(std::string_view code);
// P and Pause, which pause a game and play on.
bool IsPauseCode(std::string_view code);

}  // namespace zorb
