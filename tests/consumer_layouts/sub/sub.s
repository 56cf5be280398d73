sub_ship:
	.include "ship.s"
