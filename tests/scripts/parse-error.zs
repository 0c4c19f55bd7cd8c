# A broken line: nothing runs, and the line is named.
state

  # a comment
wait 0 polls
