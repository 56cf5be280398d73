game_ship:
	.include "ship.s"
