clock 17
wait 1 polls
type "x"
wait 2 polls
type " "
wait 1 polls
type "n"
wait 1 polls
type "n"
wait 1 passes
hold capslock
wait 2 polls
type "A"
wait 1 polls
type "B"
wait 1 polls
type "C"
wait 1 polls
type "\r"
wait 1 polls
seed 11
type " "
wait 1 polls
type "n"
wait 1 polls
type "y"
wait 2 polls
type "X"
wait 1 polls
type "\r"
wait 3 polls
expect state {"passes":14300,"polls":19,"Score":5784,"NextBonus":0,"BlastersLeft":0,"Turn":0,"HeadCount":0,"IdleSlotDelay":0,"AntChance":0,"LowBlockCount":0,"SegmentsDown":0,"SoundOn":0,"ContinuousFire":1,"ShotActive":0,"ShotPos":0,"BlasterPos":0,"SnailActive":0,"SnailPos":0,"BatActive":0,"BatPos":0,"BatTimer":0,"AntActive":0,"AntPos":0,"RndState":5291572,"Paused":1379908,"Palette":[2,7,15,6,4,10,8,13,1,14],"SegPos":[-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000]}
expect hex f880e69a
