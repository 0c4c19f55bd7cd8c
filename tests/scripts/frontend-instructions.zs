# The instruction page: opened with I during the crawl and closed with I, which lays a new
# field; opened with i during the legend, with the banner stepping once every 200 polls, and
# closed with the space bar, which goes on to the options without restoring the frame text.
clock 51
type "x"
wait 20 polls
type "I"
wait 1 polls
dump hex
state
wait 450 polls
dump
state
type "I"
wait 1 polls
dump hex
state
# the crawl starts again from row 2 on the new field
wait 1 polls
dump
# the crawl on this field takes 189 passes, the rise 16: poll 873 is in the legend phase
wait 400 polls
type "i"
wait 1 polls
dump
wait 300 polls
dump
state
type " "
wait 1 polls
dump hex
state
