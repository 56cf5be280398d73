; Written by hand: a listing must never replace it.
game:
	.include "game.s.inc"
