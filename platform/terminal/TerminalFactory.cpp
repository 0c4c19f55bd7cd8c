/*
 * Ties a terminal guard and the backend that draws through it into one object, handed out only
 * once the guard has opened.
 */
#include "platform/terminal/TerminalFactory.h"

#include <optional>

#include "platform/terminal/TerminalBackend.h"
#include "platform/terminal/TerminalGuard.h"

namespace zorb {

namespace {

class OpenedTerminal final : public LiveTerminal {
 public:
  bool Open(int in, int out, const TerminalOptions& options, ToneSink* sink, std::string& why) {
    if (!guard_.Open(in, out, why)) return false;
    backend_.emplace(guard_, options, sink);
    return true;
  }
  LiveBackend& Backend() override { return *backend_; }
  void Start(Console& con) override { backend_->Start(con); }
  bool KittyProtocol() const override { return backend_->KittyProtocol(); }
  // The backend stays alive, so its drain can still run here and KittyProtocol() still answers
  // afterwards.
  void Close() override { guard_.Close(); }

 private:
  TerminalGuard guard_;
  // Declared after guard_ so that it is destroyed first: its destructor still calls
  // guard_.SetDrain().
  std::optional<TerminalBackend> backend_;
};

}  // namespace

std::unique_ptr<LiveTerminal> OpenTerminal(int in, int out, const TerminalOptions& options,
                                           ToneSink* sink, std::string& why) {
  auto terminal = std::make_unique<OpenedTerminal>();
  if (!terminal->Open(in, out, options, sink, why)) return nullptr;
  return terminal;
}

}  // namespace zorb
