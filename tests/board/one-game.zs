# One game with fire held from its first pass to its end, then initials ABC.
clock 17
type "x"
wait 3 polls
type " nn"
wait 1 passes
hold capslock
wait 100000 passes or poll
wait 1 polls
type "ABC\r"
wait 4 polls
