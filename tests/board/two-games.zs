# The game of one-game.zs, then a second on a chosen seed with continuous fire (a bot's game),
# whose initials are X.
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
type " ny"
seed 11
wait 1 passes
wait 100000 passes or poll
wait 1 polls
type "X\r"
wait 4 polls
