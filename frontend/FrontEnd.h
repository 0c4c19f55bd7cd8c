// The program as its player meets it: the notice screen, the title board with its attract
// cycle and banner, the instruction page, the options, the high-score entry, and the games in
// between.
//
// Each screen is a function that runs until the program moves on and returns where it goes
// next; RunProgram follows them. A screen returns Screen::Stop as soon as a key poll finds the
// console stopped, so the end of a script or a closed window ends the run from anywhere.
#pragma once

#include <optional>

#include "frontend/FrontEndState.h"
#include "game/Game.h"

namespace zorb {

class HighScoreStore;

enum class Screen {
  FrontEndEntry,       // prepares the front end after the notice screen and after every game
  HighScoreInsertion,  // a qualifying score enters the table and takes its initials
  Attract,             // the attract cycle, from the start of a crawl
  Instructions,        // the instruction page
  Options,             // the two questions before a game
  Game,                // a game, until its last blaster is lost
  Stop,                // the run is over
};

// Polls the keyboard into key. Returns false when the poll found the run stopped: the screen
// then ends at once.
bool PollUnlessStopped(Console& con, Key& key);

// Runs the program on g's console until the console stops. With a store, the high-score table
// comes from it at start-up and every new entry goes to it; without one the table lives in
// memory only.
void RunProgram(Game& g, HighScoreStore* scores = nullptr);
// The same on a front end made by the caller, who can then watch it (g.scores is the store).
void RunProgram(FrontEnd& g);
// Runs the screens from first on, until the console stops.
void RunScreens(FrontEnd& g, Screen first);

// --- Start-up and FrontEndEntry (frontend/Notice.cpp) ---
// Sets up the page, shows the notice screen until a key comes, loads the built-in tables and
// sets the high-score table to its defaults, or to what the store holds.
Screen StartUp(FrontEnd& g);
Screen FrontEndEntry(FrontEnd& g);

// --- The title board (frontend/TitleBoard.cpp) ---
void DrawBoard(FrontEnd& g);
void RefreshField(FrontEnd& g);
// The bar that runs one column ahead of a wipe: zorb-bodies in the wipe's colour, in rows
// firstRow to lastRow of column col.
void PutWipeBar(Console& con, int col, int firstRow, int lastRow, int colour);

// --- The instruction page (frontend/Instructions.cpp) ---
void SetPageLines(FrontEnd& g);
Screen InstructionPage(FrontEnd& g);

// --- The options (frontend/Options.cpp) ---
Screen OptionsDialogue(FrontEnd& g);

// --- The high-score table (frontend/HighScores.cpp) ---
// Once the initials are in, the entry goes to the store, and the table becomes what the store
// then holds (which may include entries another program has added meanwhile).
Screen HighScoreInsertion(FrontEnd& g);

// --- The attract cycle (frontend/Attract.cpp) ---
// Puts the eight title letters back at the start of a crawl: row 2, columns 2 to 9, moving right.
void SetUpTitleSegments(FrontEnd& g);
Screen AttractCycle(FrontEnd& g);
// The phases of the cycle one by one. Each returns where a key sent the program, or nothing
// when the phase has run to its end.
std::optional<Screen> CrawlPhase(FrontEnd& g);
void ClearForRise(FrontEnd& g);
std::optional<Screen> RisePhase(FrontEnd& g);
void ShowLegend(FrontEnd& g);
std::optional<Screen> LegendPhase(FrontEnd& g);

// --- The message-area banner (frontend/Banner.cpp) ---
// Blanks the end of the scroll strip and gives its cells their colours.
void PrepareScrollStrip(FrontEnd& g);
void BannerStep(FrontEnd& g);
// Blanks rows 22 to 24, columns 2 to 39, in whatever colour was set last.
void ClearMessageArea(Console& con);

}  // namespace zorb
