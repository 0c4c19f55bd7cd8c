# The attract crawl on the built-in field: the letters line up in row 20, columns 11 to 18,
# after 189 passes, rise to row 4 in 16 steps and the legend is shown. Keys other than the
# space bar and I are read and dropped in every phase.
clock 30
type "x"
# poll 1 ends the notice, poll 2 is FrontEndEntry's discard, poll 3 the first crawl pass
wait 3 polls
dump
# one poll per pass of eight moves; a key dropped in the middle of the crawl
wait 60 polls
type "q"
wait 1 polls
dump
# poll 191 is that of pass 189, the last: the letters stand in row 20
wait 127 polls
dump hex
state
# the rise: a pause and a poll per step; a key without a character is dropped too
wait 8 polls
type "\0H"
dump
wait 8 polls
dump
# the first poll of the legend phase: the letters in row 4, the legend below them
wait 1 polls
dump hex
state
# the legend lasts 12000 polls, then RefreshField lays a new field and the crawl begins again
type "Z"
wait 11999 polls
state
wait 1 polls
dump hex
state
