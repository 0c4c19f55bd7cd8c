# All three creatures in one game with continuous fire. The army ant comes in row 3 while a bat
# is on the field (by pass 741); the bat is shot for 900 and leaves its award (by pass 791);
# the ant crosses the field, marking every cell it leaves, and goes (by pass 1681); a snail
# comes once the bat has eaten enough low blocks (by pass 1971).
clock 32
type "x"
wait 3 polls
type " ny"
wait 1 passes
wait 740 passes
dump
state
wait 50 passes
dump
state
wait 890 passes
dump hex
state
wait 290 passes
dump
state
