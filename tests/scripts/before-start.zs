# Before the first wait the program has not started: the page is all zeros,
# the generator holds its first state and nothing has sounded.
dump
dump hex
state
tones
