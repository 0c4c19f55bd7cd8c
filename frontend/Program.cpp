#include "frontend/FrontEnd.h"

namespace zorb {

void RunProgram(Game& g, HighScoreStore* scores) { RunScreens(g, StartUp(g, scores), scores); }

void RunScreens(Game& g, Screen first, HighScoreStore* scores) {
  Screen next = first;
  while (next != Screen::Stop) {
    switch (next) {
      case Screen::FrontEndEntry:
        next = FrontEndEntry(g);
        break;
      case Screen::HighScoreInsertion:
        next = HighScoreInsertion(g, scores);
        break;
      case Screen::Attract:
        next = AttractCycle(g);
        break;
      case Screen::Instructions:
        next = InstructionPage(g);
        break;
      case Screen::Options:
        next = OptionsDialogue(g);
        break;
      case Screen::Game:
        // The end of a game, its last blaster lost, leads back to FrontEndEntry with the
        // final score still held.
        next = StartGame(g) == PassResult::GameOver ? Screen::FrontEndEntry : Screen::Stop;
        break;
      case Screen::Stop:
        break;
    }
  }
}

}  // namespace zorb
