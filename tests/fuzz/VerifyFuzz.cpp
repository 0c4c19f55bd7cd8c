// Feeds arbitrary bytes to the verification a score board runs on every submission: whatever
// comes, it ends within its bound with a replay's status, words for every refusal, and games
// only for a recording that played as recorded, each a game the program could have played.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/Verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::int64_t kBound = 2'000'000;
  zorb::Verification v =
      zorb::VerifyRecording(std::string(reinterpret_cast<const char*>(data), size), kBound);
  if (v.status != 0 && v.status != 2 && v.status != 3 && v.status != 4) std::abort();
  if ((v.status == 0) != v.error.empty()) std::abort();
  if (v.status != 0 && !v.games.empty()) std::abort();
  if (v.steps > kBound + 1) std::abort();
  for (const zorb::VerifiedGame& g : v.games) {
    if (g.passes < 1 || g.score < 0 || g.wave < 1) std::abort();
    // At most three initials, each one UTF-8 character of up to three bytes.
    if (g.initials.size() > 9 || (!g.initials.empty() && g.initials.back() == ' ')) std::abort();
  }
  return 0;
}
