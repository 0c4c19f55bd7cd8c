# The blaster stays at its home cell and fires with Caps Lock held until the twelfth segment of
# the first wave is down; the next wave starts with two heads, in colours moved on by one.
clock 17
hold capslock
wait 1000 passes
dump
state
wait 932 passes
dump hex
state
wait 1 passes
dump hex
state
wait 200 passes
dump
state
