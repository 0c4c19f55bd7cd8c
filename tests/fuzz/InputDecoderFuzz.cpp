// Feeds arbitrary terminal input to the decoder and the key mapping behind it. Beyond not
// crashing: the events must not depend on how the bytes were split into reads, nothing may
// wait after the timeout, typed text must be printable UTF-8, and the keyboard bytes and the
// key queue must stay within what the PC has.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/InputDecoder.h"
#include "platform/terminal/TerminalKeys.h"

namespace {

class NullBackend : public zorb::Backend {
 public:
  void PassStarting(zorb::Console&) override {}
  void PollStarting(zorb::Console&) override {}
  std::string TimeOfDay() override { return "00:00:00"; }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

bool PrintableUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (int j = 1; j < len; ++j) {
      auto c = static_cast<unsigned char>(s[i + j]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses how the rest is split into reads.
  std::size_t step = data[0] % 16 + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  zorb::InputDecoder whole;
  std::vector<zorb::InputEvent> a;
  whole.Feed(bytes, a);

  zorb::InputDecoder pieces;
  std::vector<zorb::InputEvent> b;
  for (std::size_t i = 0; i < bytes.size(); i += step) pieces.Feed(bytes.substr(i, step), b);
  Check(a == b);
  Check(whole.Waiting() == pieces.Waiting());

  whole.Timeout(a);
  Check(!whole.Waiting());

  NullBackend backend;
  zorb::Console con(backend);
  for (bool protocol : {true, false}) {
    zorb::HeldKeys held;
    zorb::TerminalKeys keys(held, protocol);
    auto t = zorb::TerminalKeys::Clock::time_point{};
    for (const zorb::InputEvent& e : a) {
      Check(e.action == zorb::KeyAction::Press || e.action == zorb::KeyAction::Repeat ||
            e.action == zorb::KeyAction::Release);
      Check(e.action != zorb::KeyAction::Release || e.text.empty());
      Check(PrintableUtf8(e.text));
      keys.Handle(e, con, t);
      t += std::chrono::milliseconds(7);
      keys.EndStoppedRepeats(t);
      held.Sample(con);
      Check((con.LockKeysDown() & 0x0F) == 0);
      Check(con.Keys().Size() <= zorb::KeyQueue::kCapacity);
    }
  }
  return 0;
}
