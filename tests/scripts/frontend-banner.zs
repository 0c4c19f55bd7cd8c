# The banner's cycle of 270 steps: one step per crawl pass, one on every odd rise step, then
# one every 150 polls of the legend phase. Each dump shows the step before the poll.
clock 3
type "x"
# poll 3 is the first crawl pass; step 1 copies the board's blank row and shows it, step 2
# brings in the first letter at column 38
wait 5 polls
dump hex
wait 30 polls
dump
# frame 133, all blanks in colour 12, then the key diagram of step 134
wait 101 polls
dump hex
wait 1 polls
dump hex
# the fire hint from step 173
wait 39 polls
dump hex
# the start prompt from step 212 (legend poll 2250)
wait 2282 polls
dump hex
state
# step 271 starts the next scroll with the prompt in the window; step 272 moves it left
wait 8850 polls
dump
wait 150 polls
dump hex
