# Shots crack a few blocks while the blaster moves, then it stands still in row 25 and the
# crawler takes all three blasters. Each loss repairs the damaged blocks for 5 points each and
# takes a spare icon away; the last one ends the game, and the next game starts at once.
clock 17
hold capslock scrolllock
wait 120 passes
release scrolllock
hold numlock
wait 240 passes
release all
dump
state
wait 2066 passes
dump
state
wait 1 passes
dump
state
wait 2833 passes
dump
state
wait 4789 passes
dump
state
wait 1 passes
dump
