/*
 * Runs the program as a chain of screens: each one returns the screen to follow it, and the loop
 * calls that one until Screen::Stop comes back.
 */
#include "frontend/FrontEnd.h"

namespace zorb {

// The key is taken before the stop test, so it is overwritten even when the result is false.
bool PollUnlessStopped(Console& con, Key& key) {
  key = con.PollKey();
  return !con.Stopped();
}

void RunProgram(Game& game, HighScoreStore* scores) {
  FrontEnd g(game);
  g.scores = scores;
  RunProgram(g);
}

void RunProgram(FrontEnd& g) {
  g.shown = Shown::Notice;
  RunScreens(g, StartUp(g));
}

void RunScreens(FrontEnd& g, Screen first) {
  Screen next = first;
  while (next != Screen::Stop) {
    switch (next) {
      case Screen::FrontEndEntry:
        // The value of shown is left alone here, so after a game it still reads Game until the
        // next screen sets it.
        next = FrontEndEntry(g);
        break;
      case Screen::HighScoreInsertion:
        g.shown = Shown::Entry;
        next = HighScoreInsertion(g);
        break;
      case Screen::Attract:
        g.shown = Shown::Title;
        next = AttractCycle(g);
        break;
      case Screen::Instructions:
        g.shown = Shown::Instructions;
        next = InstructionPage(g);
        break;
      case Screen::Options:
        g.shown = Shown::Options;
        next = OptionsDialogue(g);
        break;
      case Screen::Game:
        // The end of a game, its last blaster lost, leads back to FrontEndEntry with the
        // final score still held.
        g.shown = Shown::Game;
        g.gameOver = false;
        next = StartGame(g) == PassResult::GameOver ? Screen::FrontEndEntry : Screen::Stop;
        // Stays true through the screens after a lost game, until the next game clears it.
        g.gameOver = next == Screen::FrontEndEntry;
        break;
      case Screen::Stop:
        break;
    }
  }
}

}  // namespace zorb
