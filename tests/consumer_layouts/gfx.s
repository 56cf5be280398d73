gfx_ship:
	.include "ship.s"
