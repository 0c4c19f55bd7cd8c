// The state of the game and its creatures, in one aggregate. Fields keep the names the game
// knows them by and are grouped by their owner. Widths are the game's own: 16-bit integers,
// with Score and NextBonus in single precision. Tables indexed 1..n keep an unused element 0 so
// that the index reads as it does in the rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/Playfield.h"

namespace zorb {

using i16 = std::int16_t;

// The crawler has twelve segments, in slots 1 to 12; Turn runs through the same twelve.
inline constexpr int kSegments = 12;

// The crawler's twelve segment slots (index 1..12) and its wave-wide counters.
struct CrawlerState {
  std::array<i16, kSegments + 1> SegPos{};
  std::array<i16, kSegments + 1> SegStepX{};
  std::array<i16, kSegments + 1> SegStepY{};
  std::array<i16, kSegments + 1> SegVDir{};
  std::array<i16, kSegments + 1> SegResumeX{};
  std::array<i16, kSegments + 1> SegUnder{};
  std::array<i16, kSegments + 1> SegDead{};
  std::array<i16, kSegments + 1> SegGlyph{};
  std::array<i16, kSegments + 1> SegDiving{};

  i16 HeadCount = 0;
  i16 NextEntry = 0;
  i16 AllEntered = 0;
  i16 EntryWait = 0;
  i16 EntryPos = 0;
  i16 EntryDir = 0;
  i16 IdleSlotDelay = 0;
  i16 ReachedBottom = 0;
  i16 ReinforceGap = 0;
  i16 ReinforceTimer = 0;

  bool operator==(const CrawlerState&) const = default;
};

struct SnailState {
  i16 SnailActive = 0;
  i16 SnailPos = 0;
  i16 SnailUnder = 0;

  bool operator==(const SnailState&) const = default;
};

struct BatState {
  i16 BatActive = 0;
  i16 BatPos = 0;
  i16 BatDir = 0;
  i16 BatStep = 0;
  i16 BatTimer = 0;
  i16 BatLastPos = 0;
  i16 KilledByBat = 0;

  bool operator==(const BatState&) const = default;
};

struct AntState {
  i16 AntActive = 0;
  i16 AntPos = 0;
  i16 AntDir = 0;
  i16 AntUnder1 = 0;
  i16 AntUnder2 = 0;
  i16 AntChance = 0;
  i16 AntPace = 0;

  bool operator==(const AntState&) const = default;
};

struct GameState {
  // Shared by several actors.
  i16 BlasterPos = 0;
  i16 Turn = 0;
  float Score = 0;
  float NextBonus = 0;
  i16 BlastersLeft = 0;
  i16 SpareIconPos = 0;
  i16 SoundOn = 0;
  i16 ContinuousFire = 0;
  i16 ShotActive = 0;
  i16 ShotPos = 0;
  i16 ShotJustFired = 0;
  i16 ShotUnder = 0;
  i16 BatRange = 0;
  i16 LowBlockCount = 0;
  i16 SegmentsDown = 0;
  i16 BatDigitsShown = 0;
  i16 BlasterHit = 0;
  // Not one of the game's own variables: the number of the wave in play (1 for a game's first),
  // kept for the observers of a run (bots, agents), which cannot tell it from the rest.
  i16 Wave = 0;
  std::array<i16, kPaletteSize + 1> Palette{};  // 1..10, indexed by the Pal roles
  std::string ScoreText;

  // The keyboard bytes as sampled at the start of the pass.
  i16 HeldLocks = 0;
  i16 HeldShifts = 0;

  CrawlerState crawler;
  SnailState snail;
  BatState bat;
  AntState ant;

  // The colour of a palette role.
  int Pal(int role) const { return Palette[role]; }

  // Field by field (an agent's snapshot is checked against the state it was taken of).
  bool operator==(const GameState&) const = default;
};

}  // namespace zorb
