folder_sub_ship:
	.include "gfx/ship.s"
