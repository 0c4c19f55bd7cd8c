# Shots crack a few blocks while the blaster moves, then it stands still in row 25 and the
# crawler takes all three blasters (in passes 2670, 3420 and 6678). Each loss repairs the damaged
# blocks for 5 points each and takes a spare icon away; the last one ends the game, and the
# score goes into the high-score table.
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
hold capslock scrolllock
wait 120 passes
release scrolllock
hold numlock
wait 240 passes
release all
dump
state
wait 2309 passes
dump
state
wait 1 passes
dump
state
wait 750 passes
state
wait 3257 passes
dump
state
# No poll is made during a game: the next one is the front end's discard of waiting keys.
wait 1 polls
dump
state
# The first poll of the initials entry: Enter at once keeps three blanks.
wait 1 polls
type "\r"
wait 1 polls
dump
