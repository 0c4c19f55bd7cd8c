# The options: the space bar asks about sound; keys that are not Y, y, N or n change nothing
# and are not echoed; the second question covers the first. The run ends just before the
# game would start.
clock 9
type "x"
wait 5 polls
type " "
wait 1 polls
dump hex
type "k"
wait 1 polls
type "\0H"
wait 1 polls
type " "
wait 1 polls
state
type "y"
wait 1 polls
dump hex
state
type "I"
wait 1 polls
type "\r"
wait 1 polls
dump
state
type "N"
