ship_again:
	.include "ship.s"
