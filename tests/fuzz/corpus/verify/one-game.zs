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
expect state {"passes":6652,"polls":11,"Score":3936,"NextBonus":0,"BlastersLeft":0,"Turn":0,"HeadCount":0,"IdleSlotDelay":0,"AntChance":0,"LowBlockCount":0,"SegmentsDown":0,"SoundOn":0,"ContinuousFire":0,"ShotActive":0,"ShotPos":0,"BlasterPos":0,"SnailActive":0,"SnailPos":0,"BatActive":0,"BatPos":0,"BatTimer":0,"AntActive":0,"AntPos":0,"RndState":10940112,"Paused":716178,"Palette":[13,15,4,10,8,11,1,3,12,9],"SegPos":[-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000,-1000]}
expect hex 0817feb8
