# A game from its first pass: the board, then the blaster steered and fired with held keys.
# From the notice screen straight to a game: any key, the space bar on the title board, then
# no sound and no continuous fire.
clock 17
type "x"
wait 3 polls
type " "
wait 1 polls
type "n"
wait 1 polls
type "n"
wait 1 passes
dump
state
# Scroll Lock: right, one cell on the passes with Turn 1 and 7
hold scrolllock
wait 24 passes
state
# with left Shift as well: up and right together
hold lshift
wait 24 passes
dump
state
# Num Lock and Scroll Lock together give no sideways move; left Shift alone still climbs
hold numlock
wait 24 passes
state
release all
# Caps Lock with Num Lock (96): fire while moving left
hold capslock numlock
wait 36 passes
dump
state
release all
# Insert alone (128) fires too
hold insert
wait 60 passes
dump
state
release all
# Alt: down to row 25, where it stops
hold alt
wait 100 passes
dump
state
