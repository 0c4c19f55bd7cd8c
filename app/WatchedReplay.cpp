/*
 * Runs a session once on a live backend and, for a watched replay, runs it again each time a
 * restart is wanted, with two session callbacks linking the script's end to the hold on the last
 * page.
 */
#include "app/WatchedReplay.h"

namespace zorb {

int PlayLive(Session& session, LiveBackend& live, const Pacing& pacing, HeldOutput& out,
             HeldOutput& err, std::chrono::nanoseconds endHold,
             const std::function<void(Console&)>& start) {
  const bool watched = live.KeysOnlyQuit() && !session.replayText.empty();
  if (watched) {
    live.Replay().SetRestartable(!session.WritesFiles());
    session.scriptEnded = [&live](bool asRecorded, std::int64_t line) {
      live.Replay().Ended(asRecorded, line);
    };
    session.ended = [&live, endHold](Console& con) {
      if (live.Replay().HasEnded() && !live.QuitAsked()) live.HoldAtEnd(con, endHold);
    };
  }
  int status = Play(session, &live, pacing, out.File(), err.File(), start);
  // StartReplayOver comes last because it changes the session: the lines are set up again only
  // once a restart is wanted and no quit was asked.
  while (watched && live.Replay().RestartWanted() && !live.QuitAsked() &&
         session.StartReplayOver()) {
    out.Clear();
    err.Clear();
    live.StartOver();
    status = Play(session, &live, pacing, out.File(), err.File());
  }
  // Both callbacks hold a reference to live, which the session may outlive.
  session.scriptEnded = nullptr;
  session.ended = nullptr;
  return status;
}

}  // namespace zorb
