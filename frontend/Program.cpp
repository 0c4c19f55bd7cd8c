#include "frontend/FrontEnd.h"

namespace zorb {

void RunProgram(Game& g) {
  Console& con = g.con;
  con.SetColour(7, 0);
  con.ClearScreen();
  con.Locate(1, 1, false);
  while (!con.Stopped()) StartGame(g);
}

}  // namespace zorb
