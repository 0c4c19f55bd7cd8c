// The four sound effects. Each only plays its tones: the caller decides whether sound is on and,
// for the explosion and the restoration, pauses in place of the effect when it is off.
#include "game/Game.h"

namespace zorb {

namespace {

// A tone of no length cuts off whatever still sounds.
void CutOff(Game& g) { g.con.Tone(37, 0); }

}  // namespace

// Cuts off whatever still sounds, then queues three falling tones in background mode, so the
// pass goes on while the chirp plays.
void FireChirp(Game& g) {
  CutOff(g);
  g.con.PlayTune("MB");
  g.con.Tone(300, 1);
  g.con.Tone(200, 1);
  g.con.Tone(100, 1);
  g.con.PlayTune("MF");
}

// The two tones of an explosion frame, in foreground mode: each waits for the one before.
void BlastToneHigh(Game& g) { g.con.Tone(370, 1); }
void BlastToneLow(Game& g) { g.con.Tone(200, 1); }

void RestoreChirp(Game& g) {
  CutOff(g);
  g.con.Tone(50, 1);
  g.con.Tone(180, 1);
}

}  // namespace zorb
