hud_ship:
	.include "ship.s"
