ship:
	.include "ship.s"
