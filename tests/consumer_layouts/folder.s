folder_ship:
	.include "gfx/ship.s"
