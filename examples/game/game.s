; game.s
sprites:
	.include "sprites.s"
font:
	.include "font.s"
