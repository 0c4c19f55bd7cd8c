# The notice screen: the prompt's band of colours on its first two passes, then a key that
# ends it and starts nothing else; the board is then wiped in with the default table.
clock 12
wait 1 polls
dump hex
wait 1 polls
dump hex
# poll 3 takes the key; poll 4 is FrontEndEntry's discard, which finds the queue empty
wait 1 polls
type "I"
wait 1 polls
state
# the first pass of the crawl: the whole board, the high-score panel at its defaults
wait 1 polls
dump hex
state
