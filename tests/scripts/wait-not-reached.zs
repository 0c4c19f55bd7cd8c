# A wait that is never reached within --max-steps ends the run with status 3.
clock 5
state
wait 10 polls
dump
