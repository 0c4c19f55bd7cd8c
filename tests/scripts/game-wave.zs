# The blaster stays at its home cell and fires with Caps Lock held until the twelfth segment of
# the first wave is down (in pass 3010); the next wave starts with two heads, in colours moved
# on by one, and the field is left as it was.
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
hold capslock
wait 1000 passes
dump
state
wait 2009 passes
dump hex
state
wait 1 passes
dump hex
state
wait 200 passes
dump
state
